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

#include <QTemporaryFile>
#include <QUrl>

namespace {

// The failed command's client, when there is one, says why.
[[noreturn]] void fail(const QString& message, const PlumoClient* client = nullptr)
{
    throw PlumoException(QStringLiteral("copyTo"), message, client ? client->lastFailure() : QString());
}

} // namespace

CopySource::CopySource(const QString& fullPath, bool isCut, CopyWindow* source)
    : m_cut(isCut)
    , m_source(source)
    , m_alive(source ? &source->context() : nullptr)
{
    const RemotePath path(fullPath);
    m_directory = path.parent().toString();
    m_fileName = path.name();
}

namespace {

// The account a window works on: one server script and one user on it.
std::pair<QUrl, QString> accountOf(CopyWindow& window)
{
    const ConnectSettings settings
        = onThreadOf(window.context(), [&window] { return window.session().connectionSetting(); });
    return { QUrl(settings.urlString()).adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments),
             settings.userId() };
}

} // namespace

QString CopySource::pasteRefusal(CopyWindow& destination, const QString& targetDirectory) const
{
    CopyWindow* source = sourceWindow();
    if (!source || accountOf(*source) != accountOf(destination))
        return {};
    const RemotePath target(targetDirectory);
    if (target == RemotePath(m_directory))
        return MyUtil::internationalFormat("%@ is already in this folder", m_fileName);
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
    const bool otherWindow = source != &destination.destination();
    PlumoClient& client = source->session().client();
    const QString clientDirectory = client.currentDirectory();
    QObject& context = source->context();
    const QString treeDirectory = onThreadOf(context, [source] { return source->session().tree().currentDirectory(); });
    // The paste drives the source window's client: that window starts nothing meanwhile.
    if (otherWindow && !onThreadOf(context, [source] { return source->lendClient(true); }))
        fail(MyUtil::localized("the source window is busy"));
    const auto restore = [&] {
        client.setCurrentDirectory(clientDirectory);
        if (!otherWindow)
            return;
        onThreadOf(context, [source, &treeDirectory] {
            if (const auto listing = source->session().knownListing(treeDirectory))
                source->followDirectory(*listing);
            source->lendClient(false);
        });
    };
    try {
        copyEntry(destination, *source);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void CopySource::copyEntry(ServerCopy& destination, CopyWindow& source) const
{
    TransferHost& host = destination.host();
    RemoteSession& session = source.session();
    PlumoClient& client = session.client();
    // Looked up anew: the entry may have gone since it was copied.
    const std::shared_ptr<FileDisplay> entry = onThreadOf(source.context(), [this, &session] {
        FileDisplayCollection* directory = session.listedDirectory(m_directory);
        if (!directory || !session.fullpathListFileDisplay(*directory))
            return std::shared_ptr<FileDisplay>();
        FileDisplay* found = directory->fileDisplay(m_fileName);
        return found && found != directory ? found->shared_from_this() : std::shared_ptr<FileDisplay>();
    });
    if (!entry)
        fail(MyUtil::localized("source file not found"));

    bool whole = false;
    if (FileDisplayCollection* directory = entry->isDirectory() ? entry->asCollection() : nullptr) {
        whole = destination.copyDirectory(*directory, source);
        // What under it arrived goes now that the walk is over, never while it still runs.
        destination.removeMovedSources(source);
    } else {
        host.updateProgressTitle(m_fileName, m_directory, "Fetching:");
        client.setCurrentDirectory(m_directory);
        const std::unique_ptr<QTemporaryFile> content = ServerCopy::fetch(client, m_fileName);
        if (!content)
            fail(MyUtil::localized("RETR failed"), &client);
        if (!host.isCanceled())
            whole = destination.storeFile(m_fileName, content->fileName()) == ServerCopy::Stored::Copied;
    }
    // A cut entry goes only when all of it arrived: a skipped one would otherwise exist nowhere.
    if (m_cut && whole && !host.isCanceled()) {
        client.setCurrentDirectory(m_directory);
        const bool removed = entry->isDirectory() ? client.rmd(m_fileName) : client.rm(m_fileName);
        if (!removed)
            fail(MyUtil::internationalFormat("remove failed", m_fileName), &client);
    }
}
