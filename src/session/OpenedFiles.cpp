#include "session/OpenedFiles.h"

#include "engine/Downloader.h"
#include "engine/SkipOverwrite.h"
#include "model/FileDisplayCollection.h"
#include "session/SessionLog.h"
#include "session/ViewController.h"
#include "ui/FileDropTableView.h"
#include "util/MyUtil.h"
#include "util/OnThread.h"
#include "util/PlumoException.h"
#include "util/Prompter.h"
#include "util/RemotePath.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// An editor writes a file in several steps (truncate, write, rename): the copy is looked at once
// it has been quiet this long.
constexpr int kSettleMilliseconds = 300;

// What the server lists for a file: whether it is there, its date and its size.
struct Listed
{
    bool present = false;
    QString date;
    quint64 size = 0;
};

Listed listedFile(FileDisplayCollection& listing, const QString& name)
{
    const FileDisplay* entry = listing.fileDisplay(name);
    if (!entry || entry->isDirectory())
        return {};
    return { true, entry->fileDate(), entry->fileSize() };
}

} // namespace

OpenedFiles::OpenedFiles(ViewController& controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_folder(QDir::tempPath() + QStringLiteral("/plumoxa-XXXXXX"))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &OpenedFiles::checkEdits);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &OpenedFiles::copyTouched);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &OpenedFiles::copyTouched);
    // An upload agreed to while the client was busy goes when it is free again: once the window
    // has been given back whole, after the step that freed it (which may still use the client).
    connect(&m_controller, &ViewController::stateChanged, this, &OpenedFiles::uploadPending, Qt::QueuedConnection);
}

OpenedFiles::~OpenedFiles() = default;

void OpenedFiles::openFile()
{
    fetch(false);
}

void OpenedFiles::editFile()
{
    fetch(true);
}

void OpenedFiles::fetch(bool watch)
{
    if (!m_controller.isConnected() || !m_controller.isClientFree() || !m_folder.isValid())
        return;
    FileDisplayCollection* shown = m_controller.shownListing();
    FileDisplay* selected = m_controller.fileView() ? m_controller.fileView()->selectedEntry() : nullptr;
    if (!shown || !selected || selected->isDirectory())
        return;
    const QString name = selected->fileTitle();
    if (!Downloader::isSafeLocalName(name)) {
        MyUtil::messageBox(MyUtil::internationalFormat("unsafe name refused: %@", MyUtil::printable(name)));
        return;
    }
    const QString remotePath = RemotePath(shown->fullPath()).child(name).toString();
    // A file being edited is opened again as it is here: fetching it anew would lose the changes.
    if (watch && m_edits.contains(remotePath)) {
        open(m_edits.value(remotePath).localPath);
        return;
    }
    // Each copy has a folder of its own, so that it keeps the file's name.
    const QString folder = m_folder.filePath(QString::number(++m_copies));
    if (!QDir().mkpath(folder)) {
        MyUtil::messageBox(MyUtil::localized("file save failed"));
        return;
    }
    Edit edit {
        shown->fullPath(), name, QDir(folder).filePath(name), selected->fileDate(), selected->fileSize(), {}, {}, false
    };
    const std::shared_ptr<FileDisplayCollection> listing = shown->sharedListing();
    const std::shared_ptr<FileDisplay> entry = selected->shared_from_this();
    m_controller.transfers().start([this, listing, entry, watch, edit] {
        WindowTransfers& host = m_controller.transfers();
        // The fetch goes to the private folder: the folder of the user's next file choice stays.
        const QString lastDirectory = host.lastDirectory();
        host.session().client().setCurrentDirectory(listing->fullPath());
        SkipOverwrite conflicts;
        try {
            Downloader(host, *listing, conflicts).retrieveFileContents(*entry, edit.localPath);
        } catch (const PlumoException& error) {
            MyUtil::failureBox(MyUtil::localized(error.reason()), error.cause());
        }
        host.setLastDirectory(lastDirectory);
        if (QFileInfo(edit.localPath).isFile())
            QMetaObject::invokeMethod(
                this, [this, watch, edit] { fetched(watch, edit); }, Qt::QueuedConnection);
    });
}

void OpenedFiles::fetched(bool watch, Edit edit)
{
    if (watch) {
        edit.uploadedHash = contentHash(edit.localPath);
        const QString remotePath = RemotePath(edit.directory).child(edit.name).toString();
        m_edits.insert(remotePath, edit);
        this->watch(edit);
    }
    open(edit.localPath);
}

void OpenedFiles::open(const QString& localPath)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(localPath)))
        MyUtil::messageBox(MyUtil::internationalFormat("No application could open %@",
                                                       MyUtil::printable(QFileInfo(localPath).fileName())));
}

void OpenedFiles::watch(const Edit& edit)
{
    // The folder too: an editor that renames a new file over the copy replaces the file watched.
    m_watcher.addPath(edit.localPath);
    m_watcher.addPath(QFileInfo(edit.localPath).path());
}

void OpenedFiles::copyTouched()
{
    // A copy replaced by a rename is a new file: watched again.
    for (const Edit& edit : std::as_const(m_edits)) {
        if (QFileInfo::exists(edit.localPath) && !m_watcher.files().contains(edit.localPath))
            m_watcher.addPath(edit.localPath);
    }
    m_settle.start();
}

void OpenedFiles::checkEdits()
{
    // A question is open: the check runs again once it is answered.
    if (m_asking)
        return;
    for (auto it = m_edits.begin(); it != m_edits.end(); ++it) {
        const QString remotePath = it.key();
        if (m_pending.contains(remotePath) || !QFileInfo(it->localPath).isFile())
            continue;
        const QByteArray hash = contentHash(it->localPath);
        if (hash.isEmpty() || hash == it->uploadedHash || hash == it->declinedHash)
            continue;
        if (!it->always) {
            m_asking = true;
            const Prompter::UploadChoice choice = Prompter::instance().askUploadChange(
                MyUtil::internationalFormat("Upload the changed file %@?", MyUtil::printable(it->name)));
            m_asking = false;
            // The question ran an event loop: the edits are looked at afresh.
            Edit& edit = m_edits[remotePath];
            if (choice == Prompter::UploadChoice::No) {
                edit.declinedHash = hash;
                m_settle.start();
                return;
            }
            edit.always = choice == Prompter::UploadChoice::Always;
            m_pending.append(remotePath);
            m_settle.start();
            uploadPending();
            return;
        }
        m_pending.append(remotePath);
    }
    uploadPending();
}

void OpenedFiles::uploadPending()
{
    if (m_pending.isEmpty() || m_asking || !m_controller.isConnected() || !m_controller.isClientFree())
        return;
    const QString remotePath = m_pending.takeFirst();
    upload(remotePath, contentHash(m_edits.value(remotePath).localPath));
}

void OpenedFiles::upload(const QString& remotePath, const QByteArray& hash)
{
    const Edit edit = m_edits.value(remotePath);
    const bool started = m_controller.transfers().start([this, remotePath, hash, edit] {
        WindowTransfers& host = m_controller.transfers();
        PlumoClient& client = host.session().client();
        const std::shared_ptr<FileDisplayCollection> listing
            = onThreadOf(host, [this, &edit] { return m_controller.session().knownListing(edit.directory); });
        // The server's present listing decides whether the file there is still the one opened.
        if (!listing || !host.fullpathListFileDisplay(*listing) || !client.commandResult()) {
            MyUtil::failureBox(MyUtil::localized("LIST failed"), client.lastFailure());
            return;
        }
        const Listed now = onThreadOf(host, [&listing, &edit] { return listedFile(*listing, edit.name); });
        QString question;
        if (!now.present)
            question = MyUtil::internationalFormat("%@ is no longer on the server. Upload your copy?",
                                                   MyUtil::printable(edit.name));
        else if (now.date != edit.remoteDate || now.size != edit.remoteSize)
            question = MyUtil::format(
                MyUtil::localized("%@ changed on the server since it was opened (then %@, %@ bytes; now %@, %@ "
                                  "bytes). Upload your copy over it?"),
                { MyUtil::printable(edit.name), edit.remoteDate, QString::number(edit.remoteSize), now.date,
                  QString::number(now.size) });
        if (!question.isNull() && MyUtil::askYesNo(question) != 1) {
            QMetaObject::invokeMethod(
                this, [this, remotePath, hash] { m_edits[remotePath].declinedHash = hash; }, Qt::QueuedConnection);
            return;
        }
        client.setCurrentDirectory(edit.directory);
        host.updateProgressTitle(edit.name, edit.directory, "Storing:");
        if (!client.storFile(edit.name, edit.localPath)) {
            MyUtil::failureBox(MyUtil::localized("STOR failed"), client.lastFailure());
            return;
        }
        // What the server lists now is what the next upload compares with.
        Listed stored;
        if (host.fullpathListFileDisplay(*listing))
            stored = onThreadOf(host, [&listing, &edit] { return listedFile(*listing, edit.name); });
        QMetaObject::invokeMethod(
            this, [this, remotePath, hash, stored] { uploaded(remotePath, hash, stored.date, stored.size); },
            Qt::QueuedConnection);
    });
    if (!started)
        m_pending.prepend(remotePath);
}

void OpenedFiles::uploaded(const QString& remotePath, const QByteArray& hash, const QString& date, quint64 size)
{
    const auto it = m_edits.find(remotePath);
    if (it == m_edits.end())
        return;
    it->uploadedHash = hash;
    it->remoteDate = date;
    it->remoteSize = size;
    qCDebug(lcSession) << "Uploaded the edited copy of" << remotePath;
    // A change made while the upload ran is looked at now.
    m_settle.start();
}

bool OpenedFiles::mayClose()
{
    QStringList unsent;
    for (const Edit& edit : std::as_const(m_edits)) {
        const QByteArray hash = contentHash(edit.localPath);
        if (!hash.isEmpty() && hash != edit.uploadedHash)
            unsent.append(MyUtil::printable(edit.name));
    }
    if (unsent.isEmpty())
        return true;
    return MyUtil::askYesNo(MyUtil::internationalFormat("The changes to %@ were not uploaded. Close anyway?",
                                                        unsent.join(QStringLiteral(", "))))
        == 1;
}

QString OpenedFiles::editedCopy(const QString& remotePath) const
{
    return m_edits.value(remotePath).localPath;
}

QByteArray OpenedFiles::contentHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}
