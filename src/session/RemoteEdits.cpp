/*
 * Carries out a window's edits on the remote directory it shows: remove, make directory, rename
 * and change mode. awakeFromNib has to run before any menu command, because it creates the dialogs
 * those commands open. One rename dialog serves both rename and make directory, and the process a
 * menu sets on it decides what an accepted name does. Each edit first checks that the client is
 * free, then sends one blocking command through the window's client or session. It reports any
 * failure, then lists the directory again so the table matches the server and the cursor lands on
 * the entry concerned.
 */
#include "session/RemoteEdits.h"

#include "model/FileDisplayCollection.h"
#include "session/BusyCursor.h"
#include "session/SessionLog.h"
#include "session/ViewController.h"
#include "ui/ChmodDialog.h"
#include "ui/FileDropTableView.h"
#include "ui/RenameDialog.h"
#include "util/MyUtil.h"

#include <algorithm>

RemoteEdits::RemoteEdits(ViewController& window)
    : m_window(window)
{ }

RemoteEdits::~RemoteEdits() = default;

void RemoteEdits::awakeFromNib(QWidget* window)
{
    m_renameDialog = std::make_unique<RenameDialog>(window);
    m_chmodDialog = std::make_unique<ChmodDialog>(window);
    m_renameDialog->setProcess(0);
    // The dialog is the connection's context, so the handler goes away with the dialog; any
    // process other than kRename makes a directory.
    QObject::connect(m_renameDialog.get(), &RenameDialog::nameAccepted, m_renameDialog.get(),
                     [this](unsigned process, const QString& name) {
                         if (process == RenameDialog::kRename)
                             renameFileTo(name);
                         else
                             mkd(name);
                     });
    QObject::connect(m_chmodDialog.get(), &ChmodDialog::modeAccepted, m_chmodDialog.get(),
                     [this](const QString& mode) { chmodFileTo(mode); });
}

void RemoteEdits::makeDirectoryMenu(QObject* sender)
{
    // While another operation holds the client, the menu commands do nothing.
    if (!m_window.isClientFree())
        return;
    m_renameDialog->setProcess(RenameDialog::kMakeDirectory);
    m_renameDialog->openDialog(sender);
}

void RemoteEdits::renameToMenu(QObject* sender)
{
    if (!m_window.isClientFree())
        return;
    m_renameDialog->setProcess(RenameDialog::kRename);
    m_renameDialog->setCurrentName(currentFileName());
    m_renameDialog->openDialog(sender);
}

void RemoteEdits::chmodToMenu(QObject* sender)
{
    if (!m_window.isClientFree())
        return;
    m_chmodDialog->setMode(currentFileMode());
    m_chmodDialog->openDialog(sender);
}

FileDisplay* RemoteEdits::selectedEntry() const
{
    return m_window.fileView() ? m_window.fileView()->selectedEntry() : nullptr;
}

QString RemoteEdits::currentFileMode() const
{
    const FileDisplay* entry = selectedEntry();
    // Zero-padded to three digits: a mode of 44 gives "044", a mode of 755 gives "755".
    return entry ? QStringLiteral("%1").arg(entry->fileMode(), 3, 10, QLatin1Char('0')) : QString();
}

QString RemoteEdits::currentFileName() const
{
    const FileDisplay* entry = selectedEntry();
    return entry ? entry->fileTitle() : QString();
}

void RemoteEdits::setCursor(int row)
{
    if (FileDropTableView* view = m_window.fileView())
        view->selectRows({ row });
}

void RemoteEdits::removeSelection()
{
    if (!m_window.isClientFree())
        return;
    // askYesNo returns 1 for yes; any other answer removes nothing.
    if (MyUtil::askYesNo(MyUtil::localized("are you remove")) != 1)
        return;
    FileDisplayCollection* listing = m_window.shownListing();
    FileDropTableView* view = m_window.fileView();
    if (!listing || !view)
        return;
    // keep holds the listing alive while its entries are removed and it is shown anew.
    const auto keep = listing->sharedListing();
    const QList<int> rows = view->selectedRows();
    int removed = 0;
    for (const int row : rows) {
        // Each removal moves the later rows up one: with rows 2 and 5 selected, once row 2 is gone
        // the former row 5 is read at index 4.
        FileDisplay* entry = listing->displayObjectAtIndex(row - removed);
        if (!entry)
            break;
        // keepEntry keeps the entry alive through removeObjectOfName, since its name is still read
        // inside that call.
        const auto keepEntry = entry->shared_from_this();
        m_window.tree().setCurrentDirectory(listing->fullPath());
        // rm and rmd take a bare name, so the client is moved into the listing's folder before
        // each one.
        m_window.client().setCurrentDirectory(listing->fullPath());
        // The server gets the title (no link target), while the local listing drops the entry by
        // its full name.
        if (!rmvFile(entry->fileTitle(), entry->isDirectory())) {
            m_window.showFailure(MyUtil::internationalFormat("remove failed", entry->fileName()));
            break;
        }
        m_window.changeListing(*listing, [&] { listing->removeObjectOfName(entry->fileName()); });
        ++removed;
    }
    m_window.directorySelectionHasChanged(*listing);
    const int rowCount = m_window.tableModel().rowCount();
    // The cursor goes to the first selected row, clamped to the last row: with the selection
    // starting at row 3 and two rows left, it lands on row 1.
    if (!rows.isEmpty() && rowCount > 0)
        setCursor(std::min(rows.first(), rowCount - 1));
}

bool RemoteEdits::rmvFile(const QString& name, bool isDirectory)
{
    // The busy cursor lasts only as long as the blocking command.
    BusyCursor busy;
    return isDirectory ? m_window.client().rmd(name) : m_window.client().rm(name);
}

bool RemoteEdits::mkd(const QString& name)
{
    if (!m_window.isClientFree())
        return false;
    if (!m_window.client().mkd(name)) {
        m_window.showFailure(MyUtil::localized("MKD failed"));
        return false;
    }
    // The new folder is found by its plain name; stateChanged lets the window refresh what depends
    // on it.
    showChanged(name, false);
    emit m_window.stateChanged();
    return true;
}

bool RemoteEdits::selection(FileDisplayCollection*& listing, FileDisplay*& entry) const
{
    listing = m_window.shownListing();
    entry = selectedEntry();
    return m_window.isClientFree() && listing && entry;
}

bool RemoteEdits::chmodFileTo(const QString& mode)
{
    FileDisplayCollection* listing = nullptr;
    FileDisplay* entry = nullptr;
    if (!selection(listing, entry))
        return false;
    // Text without a leading number, or a negative one, becomes 0; "755" gives 755, the same
    // number fileMode holds.
    const uint value = uint(std::max<qint64>(0, MyUtil::leadingInteger(mode)));
    // An unchanged mode counts as success without sending anything.
    if (entry->fileMode() == value)
        return true;
    const auto keep = entry->shared_from_this();
    if (!chmod(*listing, entry->fileName(), mode))
        return false;
    // The cell is updated locally after the server accepts the mode, instead of listing the folder
    // again.
    entry->setFileMode(value);
    m_window.tableModel().refreshCells();
    return true;
}

bool RemoteEdits::chmod(FileDisplayCollection& listing, const QString& fileName, const QString& mode)
{
    if (!m_window.isConnected() || !m_window.isClientFree())
        return false;
    qCDebug(lcSession, "chmod:%s to:%s", qUtf8Printable(fileName), qUtf8Printable(mode));
    BusyCursor busy;
    const bool changed = m_window.session().changeMode(listing, fileName, mode);
    // The failure is shown when either changeMode or the command's reply says no, while the return
    // value follows changeMode alone.
    if (!changed || !m_window.client().commandResult())
        m_window.showFailure(MyUtil::localized("CHMOD failed"));
    return changed;
}

bool RemoteEdits::renameFileTo(const QString& name)
{
    FileDisplayCollection* listing = nullptr;
    FileDisplay* entry = nullptr;
    if (!selection(listing, entry))
        return false;
    if (entry->fileName() == name)
        return true;
    return renameFile(*listing, entry->fileTitle(), name);
}

bool RemoteEdits::renameFile(FileDisplayCollection& listing, const QString& from, const QString& to)
{
    if (!m_window.isConnected() || !m_window.isClientFree())
        return false;
    bool renamed = false;
    {
        BusyCursor busy;
        renamed = m_window.session().rename(listing, from, to);
    }
    if (!renamed || !m_window.client().commandResult()) {
        m_window.showFailure(MyUtil::localized("REN failed"));
        return renamed;
    }
    // A new name carries no link target, so the entry is matched by its title.
    showChanged(to, true);
    return renamed;
}

void RemoteEdits::showChanged(const QString& name, bool byTitle)
{
    FileDisplayCollection* shown = m_window.shownListing();
    if (!shown)
        return;
    if (!m_window.fullpathListFileDisplay(*shown) || !m_window.client().commandResult()) {
        m_window.showFailure(MyUtil::localized("LIST failed"));
        // With the listing failed, the table is cleared rather than left showing a stale folder.
        m_window.setDataSource(nullptr);
        return;
    }
    // The first entry whose name matches gets the cursor; when none matches, the cursor is left
    // where it was.
    for (qsizetype row = 0; row < shown->displayCount(); ++row) {
        const FileDisplay* entry = shown->displayObjectAtIndex(row);
        if ((byTitle ? entry->fileTitle() : entry->fileName()) == name) {
            setCursor(int(row));
            return;
        }
    }
}
