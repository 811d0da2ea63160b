/*
 * Turns a copy-buffer entry back into its source window and remote entry, and copies it through a
 * ServerCopy. The constructor splits the path into directory and name. pasteRefusal compares
 * accounts and paths to stop an entry from landing on itself. copyTo holds the source window and
 * looks the entry up again on that window's thread. It then copies a single file or a whole
 * directory, and for a cut it marks the source as moved only after a whole copy.
 */
#include "engine/CopySource.h"

#include "engine/CopyWindow.h"
#include "engine/RemoteSession.h"
#include "engine/ServerCopy.h"
#include "engine/TransferHost.h"
#include "model/FileDisplayCollection.h"
#include "util/MyUtil.h"
#include "util/OnThread.h"
#include "util/PlumoException.h"
#include "util/RemotePath.h"

#include <QUrl>

namespace {

// The failed command's client, when there is one, says why.
[[noreturn]] void fail(const QString& message, const PlumoClient* client = nullptr)
{
    // The client's last failure becomes the exception's detail; without a client that detail is an
    // empty string.
    throw PlumoException(QStringLiteral("copyTo"), message, client ? client->lastFailure() : QString());
}

} // namespace

CopySource::CopySource(const QString& fullPath, bool isCut, CopyWindow* source)
    : m_cut(isCut)
    , m_source(source)
    , m_alive(source ? &source->context() : nullptr)
{
    // The parent's text becomes m_directory and the last component becomes m_fileName; fullPath
    // joins the two back together.
    const RemotePath path(fullPath);
    m_directory = path.parent().toString();
    m_fileName = path.name();
}

namespace {

// The account a window works on: one server script and one user on it.
std::pair<QUrl, QString> accountOf(CopyWindow& window)
{
    // The settings are read on the window's own thread, where its model lives. The URL is
    // normalized so that a trailing slash or a ".." segment does not make one account look like
    // two.
    const ConnectSettings settings
        = onThreadOf(window.context(), [&window] { return window.session().connectionSetting(); });
    return { QUrl(settings.urlString()).adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments),
             settings.userId() };
}

} // namespace

QString CopySource::pasteRefusal(CopyWindow& destination, const QString& targetDirectory) const
{
    CopyWindow* source = sourceWindow();
    // When the source window is gone, or the two windows use different accounts, there is nothing
    // to compare, so nothing is refused.
    if (!source || accountOf(*source) != accountOf(destination))
        return {};
    const RemotePath target(targetDirectory);
    if (target == RemotePath(m_directory))
        return MyUtil::internationalFormat("%@ is already in this folder", m_fileName);
    // A target equal to the entry's own path or below it would copy a folder into its own tree.
    if (target.isSameOrBelow(RemotePath(fullPath())))
        return MyUtil::localized("cannot paste a folder into itself");
    return {};
}

QString CopySource::fullPath() const
{
    return RemotePath(m_directory).child(m_fileName).toString();
}

void CopySource::copyTo(ServerCopy& destination) const
{
    CopyWindow* source = sourceWindow();
    if (!source)
        fail(MyUtil::localized("source file not found"));
    destination.holdSource(*source);
    RemoteSession& session = source->session();
    // Looked up anew: the entry may have gone since it was copied.
    const std::shared_ptr<FileDisplay> entry = onThreadOf(source->context(), [this, &session] {
        // No listing, or a listing that fails to refresh, means the entry cannot be found and a
        // null pointer goes back to the worker.
        FileDisplayCollection* directory = session.listedDirectory(m_directory);
        if (!directory || !session.fullpathListFileDisplay(*directory))
            return std::shared_ptr<FileDisplay>();
        FileDisplay* found = directory->fileDisplay(m_fileName);
        // A match that is the directory itself is not taken. The shared pointer keeps the entry
        // alive after the lambda returns to the worker thread.
        return found && found != directory ? found->shared_from_this() : std::shared_ptr<FileDisplay>();
    });
    if (!entry)
        fail(MyUtil::localized("source file not found"));

    // whole stays false for a file when the paste was canceled before it started, or when the file
    // was not stored in full.
    bool whole = false;
    if (FileDisplayCollection* directory = entry->isDirectory() ? entry->asCollection() : nullptr)
        whole = destination.copyDirectory(*directory);
    else if (!destination.host().isCanceled())
        whole = destination.copyFile(m_directory, m_fileName, entry->fileSize()) == ServerCopy::Stored::Copied;
    // A cut entry goes only when all of it arrived: a skipped one would otherwise exist nowhere.
    if (m_cut && whole)
        destination.movedAtSource(m_directory, m_fileName, entry->isDirectory());
}
