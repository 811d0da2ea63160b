/*
 * Runs the window's long operations on a worker thread one at a time: uploads from a file chooser,
 * a drop or the clipboard, downloads of the selection, and server-side pastes from the copy
 * buffer. start refuses while an operation runs; otherwise longProcessStart holds the window
 * (controls, views, close button, progress hook) and a new SendRecvThread runs the body. The body
 * reaches the controller, the document and the views only through onThreadOf, whose result it
 * uses, and it posts progress and its end to the GUI thread with queued calls. The progress title,
 * file name and tally are shared between the threads under m_titleLock. mainThreadEndSubProcess
 * gives the window back and lets the controller restore its directory; lendClient holds and gives
 * back the window in the same way for another window's paste, with no worker.
 */
#include "session/WindowTransfers.h"

#include "engine/CopySource.h"
#include "engine/Downloader.h"
#include "engine/ServerCopy.h"
#include "engine/Uploader.h"
#include "model/FileDisplayCollection.h"
#include "session/CopyBuffer.h"
#include "session/SessionDocument.h"
#include "session/ViewController.h"
#include "ui/FileDropTableView.h"
#include "util/MyUtil.h"
#include "util/PlumoException.h"
#include "util/Prompter.h"

#include "ui_MyDocument.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>

#include <optional>

QStringList WindowTransfers::localPaths(const QList<QUrl>& urls)
{
    // Non-file URLs are dropped without notice; a list of only remote URLs gives an empty result.
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

// Every time the disabler disables or restores controls, the controller's menus recompute.
WindowTransfers::WindowTransfers(ViewController& controller)
    : m_controller(controller)
    , m_controlDisabler([&controller] { emit controller.stateChanged(); })
{ }

WindowTransfers::~WindowTransfers() = default;

void WindowTransfers::awakeFromNib(Ui::MyDocument& ui, QWidget* window)
{
    m_window = window;
    m_connectButton = ui.connectButton;
    m_settingButton = ui.settingButton;
    m_cancelButton = ui.cancelButton;
    m_progress = ui.progress;
    m_progressBar = ui.progressBar;
    // No operation runs yet: cancel stays off and the progress bar stays hidden until progress
    // arrives.
    m_cancelButton->setText(MyUtil::localized("Cancel"));
    m_cancelButton->setEnabled(false);
    m_progress->clear();
    m_progressBar->setVisible(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &WindowTransfers::cancelButton);
}

bool WindowTransfers::start(std::function<void()> body)
{
    // One operation at a time: a second one would drive the same client from two threads.
    if (isRunning())
        return false;
    // The window is held before the thread exists, so the body never runs against an enabled
    // window.
    longProcessStart();
    // Replacing the previous launcher waits for its worker, which has finished by the time
    // isRunning is false.
    m_progressThread = std::make_unique<SendRecvThread>();
    m_progressThread->startThread(std::move(body), m_controller);
    return true;
}

bool WindowTransfers::addFile()
{
    return start([this] { addFileSubThread(); });
}

bool WindowTransfers::uploadDropped(const QStringList& paths, FileDisplayCollection& listing)
{
    // The paths are copied and the target is held by a shared pointer, so both stay valid on the
    // worker after the drop handler returns.
    return start([this, paths, target = listing.sharedListing()] { droppedFromFinderSubThread(paths, target); });
}

bool WindowTransfers::pasteFromFinder()
{
    return start([this] { pasteFromFinderSubThread(); });
}

bool WindowTransfers::retrieveFile()
{
    return start([this] { retrieveFileSubThread(); });
}

bool WindowTransfers::retrieveDroppedFile(const QString& destination)
{
    // Captured by value because the worker runs after the caller's string may be gone.
    return start([this, destination] { retrieveDroppedFileSubThread(destination); });
}

bool WindowTransfers::paste()
{
    return start([this] { pasteSubThread(); });
}

void WindowTransfers::longProcessStart()
{
    // A fresh conflict record for each operation, so answers given to one operation's conflicts
    // never apply to the next.
    m_conflicts = std::make_unique<SkipOverwrite>();
    m_cancel = false;
    // The number of connections is fixed from the document's setting at start; a later change of
    // the setting does not reach a running operation.
    m_connections = m_controller.owner().connectionSetting().connections();
    {
        QMutexLocker lock(&m_titleLock);
        // Reset under the lock because the GUI thread copies the tally under the same lock.
        m_tally.reset();
    }
    holdSession();
    if (m_window)
        m_controlDisabler.disableWindowCloseStyle(m_window);
    // The client reports bytes through this hook until mainThreadEndSubProcess removes it.
    m_controller.client().setTransferProgress([this](qint64 done, qint64 total) { transferProgress(done, total); });
    setCanClose(false);
}

void WindowTransfers::holdSession()
{
    // Recorded so that longProcessEnded can return the tree and client here when no listing is
    // shown.
    m_startDirectory = m_controller.tree().currentDirectory();
    // A button that is already disabled is not recorded, so resetAll does not enable it: while
    // connected, the setting button stays off after the operation.
    for (QPushButton* button : { m_connectButton, m_settingButton }) {
        // Only what is enabled now is given back at the end.
        if (button && button->isEnabled())
            m_controlDisabler.disableButton(button);
    }
}

bool WindowTransfers::lendClient(bool lent)
{
    // Lending fails only while this window's own operation runs; giving back always returns true.
    if (lent) {
        if (isRunning())
            return false;
        holdSession();
        setCanClose(false);
        // Its own cancel would stop nothing: the paste belongs to the other window.
        if (m_cancelButton)
            m_cancelButton->setEnabled(false);
        return true;
    }
    // The same give-back as mainThreadEndSubProcess, minus the progress cleanup, since a lent
    // client never started any progress here.
    m_controlDisabler.resetAll();
    m_controller.reloadViews();
    setCanClose(true);
    m_controller.longProcessEnded(m_startDirectory);
    return true;
}

void WindowTransfers::followDirectory(FileDisplayCollection& listing)
{
    // Lists the target without moving the table's selection; storePaths runs it through onThreadOf
    // before uploading.
    m_controller.silentDirectorySelectionHasChanged(listing);
}

void WindowTransfers::setCanClose(bool canClose)
{
    // canClose false enables cancel and disables the table and the tree, which stops the user from
    // changing the listings the worker reads; true reverses all of this.
    if (m_cancelButton)
        m_cancelButton->setEnabled(!canClose);
    m_controlDisabler.setCanClose(canClose);
    if (FileDropTableView* table = m_controller.fileView())
        table->setEnabled(canClose);
    if (QTreeView* tree = m_controller.directoryView())
        tree->setEnabled(canClose);
}

void WindowTransfers::cancelButton()
{
    // Only a flag; the worker checks isCanceled between entries, so a transfer already under way
    // runs on.
    m_cancel = true;
}

void WindowTransfers::endSubProcess()
{
    // Called from the worker; the queued call runs mainThreadEndSubProcess on this object's thread
    // after the body.
    QMetaObject::invokeMethod(this, &WindowTransfers::mainThreadEndSubProcess, Qt::QueuedConnection);
}

void WindowTransfers::mainThreadEndSubProcess()
{
    // The progress hook goes first, so no figures arrive after the window is given back.
    m_controller.client().setTransferProgress({});
    {
        QMutexLocker lock(&m_titleLock);
        m_progressTitle.clear();
    }
    if (m_progress)
        m_progress->clear();
    if (m_progressBar)
        m_progressBar->setVisible(false);
    m_controlDisabler.resetAll();
    m_controller.reloadViews();
    setCanClose(true);
    // Last, because it may run a disconnect that was deferred during the operation, and that needs
    // the views enabled and the operation over.
    m_controller.longProcessEnded(m_startDirectory);
}

void WindowTransfers::updateProgressTitle(const QString& fileName, const QString& directory, const char* formatKey)
{
    // Names come from the server or the disk: control characters are shown escaped.
    const QString text = fileName.isNull()
        ? MyUtil::localized(formatKey)
        : MyUtil::format(MyUtil::localized(formatKey), { MyUtil::printable(fileName), MyUtil::printable(directory) });
    {
        QMutexLocker lock(&m_titleLock);
        m_progressTitle = text;
        m_progressName = MyUtil::printable(fileName);
    }
    // Each new file's bytes start from zero until the client reports progress for it.
    m_bytesDone = 0;
    m_bytesTotal = 0;
    QMetaObject::invokeMethod(this, &WindowTransfers::mainThreadUpdateProgressTitle, Qt::QueuedConnection);
}

QString WindowTransfers::progressTitle() const
{
    QMutexLocker lock(&m_titleLock);
    return m_progressTitle;
}

void WindowTransfers::mainThreadUpdateProgressTitle()
{
    // A title that arrives after the operation ended is dropped.
    if (m_progress && isRunning())
        m_progress->setText(progressTitle());
}

void WindowTransfers::transferProgress(qint64 done, qint64 total)
{
    m_bytesDone = done;
    m_bytesTotal = total;
    // One update waits in the GUI thread's queue at most; it shows the latest figures.
    if (!m_progressPosted.exchange(true))
        QMetaObject::invokeMethod(this, &WindowTransfers::mainThreadShowTransferProgress, Qt::QueuedConnection);
}

void WindowTransfers::transferTally(const TransferTally& tally)
{
    {
        QMutexLocker lock(&m_titleLock);
        m_tally = tally;
    }
    // Shares the single-post flag with byte progress, so a tally and byte figures arriving close
    // together cost one update.
    if (!m_progressPosted.exchange(true))
        QMetaObject::invokeMethod(this, &WindowTransfers::mainThreadShowTransferProgress, Qt::QueuedConnection);
}

Endpoint WindowTransfers::transferEndpoint()
{
    return onThreadOf(*this, [this] { return session().endpoint(); });
}

void WindowTransfers::mainThreadShowTransferProgress()
{
    // Cleared before reading, so figures that arrive while this runs post a fresh update instead
    // of being lost.
    m_progressPosted = false;
    if (!m_progressBar || !isRunning())
        return;
    qint64 done = m_bytesDone;
    qint64 total = m_bytesTotal;
    QString name;
    std::optional<TransferTally> tally;
    {
        QMutexLocker lock(&m_titleLock);
        name = m_progressName;
        tally = m_tally;
    }
    const QLocale locale;
    // An upload or a download counts over all its files; a paste file by file.
    QString files;
    // A tally, when one was set, replaces the per-file bytes with the totals over all files.
    if (tally) {
        done = tally->bytesDone;
        total = tally->bytesTotal;
        files = MyUtil::format(MyUtil::localized(", %@ of %@ files, %@/s"),
                               { QString::number(tally->filesDone), QString::number(tally->filesTotal),
                                 locale.formattedDataSize(done * 1000 / std::max<qint64>(tally->milliseconds, 1)) });
    }
    // The bar names the file itself: the progress line's text may be a bare key.
    if (total > 0) {
        // In per-mille steps: 250 of 1,000 bytes gives 250, and a count that runs past the total
        // is held at 1,000.
        m_progressBar->setRange(0, 1000);
        m_progressBar->setValue(int(std::min<qint64>(1000, done * 1000 / total)));
        m_progressBar->setFormat(
            MyUtil::format(MyUtil::localized("%@: %@ of %@"),
                           { name, locale.formattedDataSize(done), locale.formattedDataSize(total) })
            + files);
    } else {
        // The size is not known yet: a busy bar with the bytes so far.
        m_progressBar->setRange(0, 0);
        m_progressBar->setFormat(MyUtil::format(MyUtil::localized("%@: %@"), { name, locale.formattedDataSize(done) })
                                 + files);
    }
    m_progressBar->setVisible(true);
}

RemoteSession& WindowTransfers::session()
{
    return m_controller.session();
}

QString WindowTransfers::lastDirectory() const
{
    // The document is read through onThreadOf, not directly from the worker.
    return onThreadOf(*this, [this] { return m_controller.owner().lastDirectory(); });
}

void WindowTransfers::setLastDirectory(const QString& directory)
{
    onThreadOf(*this, [this, &directory] { m_controller.owner().setLastDirectory(directory); });
}

bool WindowTransfers::fullpathListFileDisplay(FileDisplayCollection& listing)
{
    return onThreadOf(*this, [this, &listing] { return m_controller.fullpathListFileDisplay(listing); });
}

void WindowTransfers::addDummyDirectory(FileDisplayCollection& listing, const QString& name)
{
    onThreadOf(*this, [this, &listing, &name] { m_controller.addDummyDirectory(listing, name); });
}

WindowTransfers::Selection WindowTransfers::selection() const
{
    // Holds shared pointers to the listing and the chosen entries, so they stay alive on the
    // worker even if the table moves on. With no shown listing or no view the selection is empty;
    // rows with no entry are skipped.
    return onThreadOf(*this, [this] {
        Selection selection;
        FileDisplayCollection* shown = m_controller.shownListing();
        if (!shown || !m_controller.fileView())
            return selection;
        selection.listing = shown->sharedListing();
        for (const int row : m_controller.fileView()->selectedRows()) {
            if (FileDisplay* entry = shown->displayObjectAtIndex(row))
                selection.entries.append(entry->shared_from_this());
        }
        return selection;
    });
}

bool WindowTransfers::storePaths(const QStringList& paths, FileDisplayCollection& listing, bool report,
                                 QStringList* added)
{
    // The names are tested against the server's present listing of the target, which may be a
    // folder the files were dropped on and never opened.
    onThreadOf(*this, [this, &listing] { followDirectory(listing); });
    Uploader uploader(*this, listing, *m_conflicts);
    bool stored = true;
    for (const QString& path : paths) {
        // Added before the checks, so paths that are passed over or never reached are still
        // selected by name afterwards.
        if (added)
            added->append(path);
        // A missing path, a link to nothing, a pipe or a device is passed over: there is
        // nothing to send.
        if (!MyUtil::isDirectory(path) && !QFileInfo(path).isFile())
            continue;
        stored = MyUtil::isDirectory(path) ? uploader.storeDirectory(path) : uploader.storeFile(path);
        // Stops at the first failure or after a cancel; the uploads already started are still
        // finished below.
        if (!stored || isCanceled())
            break;
    }
    // The files still going up finish first; one of them may fail yet.
    if (uploader.finish() && stored)
        return true;
    // With report false the caller stays silent, and the step that failed has already reported.
    if (report)
        MyUtil::failureBox(MyUtil::localized("STOR failed"), uploader.failureCause());
    return false;
}

void WindowTransfers::showUploaded(const std::shared_ptr<FileDisplayCollection>& listing, const QStringList& added)
{
    onThreadOf(*this, [this, &listing, &added] {
        // A disconnect during the operation leaves nothing to show.
        if (!m_controller.isConnected())
            return;
        m_controller.directorySelectionHasChanged(*listing);
        m_controller.resetDirectoryView();
        if (FileDropTableView* table = m_controller.fileView())
            table->selectNamed(added);
    });
}

void WindowTransfers::addFileSubThread()
{
    // An empty path means the chooser was cancelled, and nothing is uploaded.
    const QString path = Prompter::instance().chooseOpenPath(lastDirectory());
    if (path.isEmpty())
        return;
    // The target is the listing shown when the chooser closes; with none shown nothing is sent.
    const std::shared_ptr<FileDisplayCollection> listing = onThreadOf(*this, [this] {
        FileDisplayCollection* current = m_controller.shownListing();
        return current ? current->sharedListing() : std::shared_ptr<FileDisplayCollection>();
    });
    if (!listing)
        return;
    storePaths({ path }, *listing, true, nullptr);
    showUploaded(listing, { path });
}

void WindowTransfers::droppedFromFinderSubThread(const QStringList& paths,
                                                 const std::shared_ptr<FileDisplayCollection>& listing)
{
    QStringList added;
    storePaths(paths, *listing, true, &added);
    showUploaded(listing, added);
}

void WindowTransfers::pasteFromFinderSubThread()
{
    // The target and the clipboard's local paths are read together through onThreadOf.
    const auto [listing, paths] = onThreadOf(*this, [this] {
        std::pair<std::shared_ptr<FileDisplayCollection>, QStringList> taken;
        if (FileDisplayCollection* shown = m_controller.shownListing())
            taken.first = shown->sharedListing();
        if (const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData())
            taken.second = localPaths(clipboard->urls());
        return taken;
    });
    if (!listing)
        return;
    // A failure has been reported by the step that failed; the paste adds no message of its own.
    storePaths(paths, *listing, false, nullptr);
    showUploaded(listing, paths);
}

QList<FileDisplay*> WindowTransfers::Selection::entryList() const
{
    // The raw pointers stay valid only as long as this Selection holds its shared pointers.
    QList<FileDisplay*> list;
    for (const auto& entry : entries)
        list.append(entry.get());
    return list;
}

void WindowTransfers::retrieveFileSubThread()
{
    const Selection selected = selection();
    // Nothing is downloaded when no listing was shown.
    if (selected.listing)
        Downloader(*this, *selected.listing, *m_conflicts).retrieveFiles(selected.entryList());
}

void WindowTransfers::retrieveDroppedFileSubThread(const QString& destination)
{
    const Selection selected = selection();
    if (selected.listing)
        Downloader(*this, *selected.listing, *m_conflicts).retrieveDroppedFile(selected.entryList(), destination);
}

void WindowTransfers::pasteSubThread()
{
    const auto [listing, sources] = onThreadOf(*this, [this] {
        std::pair<std::shared_ptr<FileDisplayCollection>, QList<CopySource>> taken;
        if (FileDisplayCollection* shown = m_controller.shownListing())
            taken.first = shown->sharedListing();
        // The buffer's entries as they stand when the paste starts.
        taken.second = m_controller.copyBuffer().copyFileArray();
        return taken;
    });
    if (!listing)
        return;
    // Nothing is pasted when any entry would land on itself: the user learns why before anything
    // is transferred or removed.
    for (const CopySource& source : sources) {
        // A null string means the entry may go; any refusal stops the paste before the first
        // transfer.
        const QString refusal = source.pasteRefusal(*this, listing->fullPath());
        if (!refusal.isNull()) {
            MyUtil::messageBox(refusal);
            return;
        }
    }
    // One record holds copies or cuts, never both.
    const bool isCut = !sources.isEmpty() && sources.first().isCut();
    QStringList pasted;
    std::optional<PlumoException> failure;
    int kept = 0;
    {
        // Over before anything is shown: the source window is given back first.
        ServerCopy copy(*this, *this, *m_conflicts, listing->fullPath(), isCut);
        try {
            for (const CopySource& source : sources) {
                // Each entry is recorded before its copy, so an entry that throws is still in the
                // list.
                pasted.append(source.fullPath());
                source.copyTo(copy);
                // What was cut is no longer the buffer's to paste.
                if (isCut)
                    onThreadOf(*this, [this] { m_controller.copyBuffer().emptyCopy(); });
                if (isCanceled())
                    break;
            }
            // Inside the try, so a failure of copies still pending is caught like any other.
            copy.finish();
        } catch (const PlumoException& error) {
            failure = error;
        }
        // Read after the try, so a paste that failed partway still reports its count here; the
        // failure returns before the count is shown.
        kept = copy.keptCount();
    }
    if (failure) {
        // Shown with the exception's own reason and cause; nothing is reselected after a failure.
        MyUtil::failureBox(failure->reason(), failure->cause());
        return;
    }
    // Only a cut moves entries away, so only a cut reports the skipped entries left at the source.
    if (isCut && kept > 0)
        MyUtil::messageBox(
            MyUtil::format(MyUtil::localized("%d skipped entries were kept at the source"), { QString::number(kept) }));
    showUploaded(listing, pasted);
}
