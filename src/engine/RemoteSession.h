#pragma once

#include "document/ConnectSettings.h"
#include "engine/SessionObserver.h"
#include "model/FileDisplayController.h"
#include "model/SessionController.h"
#include "protocol/Endpoint.h"
#include "protocol/ListingReceiver.h"
#include "protocol/PlumoClient.h"
#include "protocol/ResultTarget.h"

#include <QHash>

#include <functional>
#include <memory>

// One logged-in account: the protocol client and the tree of remote directories it has listed,
// kept in step with each other. The command-line client uses it as it is; a desktop window owns
// one and observes it (SessionObserver): the window's views are told of every change of a
// listing, and the window answers what the remote model asks of it. Used on the thread that owns
// the model.
class RemoteSession final : public ResultTarget, public SessionController, public ListingReceiver
{
public:
    using SettingsSource = std::function<ConnectSettings()>;

    explicit RemoteSession(SettingsSource settings);
    ~RemoteSession() override;
    Q_DISABLE_COPY_MOVE(RemoteSession)

    // The window that shows this session, or none (the command line).
    void setObserver(SessionObserver* observer) { m_observer = observer; }

    PlumoClient& client() { return m_client; }
    FileDisplayController& tree() { return m_tree; }
    bool isConnected() const { return m_client.isConnect(); }

    // Logs in ("CONN"); the reply's listings fill the tree down to the starting directory, which
    // becomes the tree's current directory. They count as received, as does every listing a
    // reply fills until the session ends.
    bool connectSession();
    // Forgets the session locally (nothing is sent): an empty tree whose current directory is "/".
    void disconnectSession();
    // Lists one directory from the server into its listing, keeping entries that did not change.
    // The server's own verdict is the client's commandResult afterwards. The observer's views are
    // told of the change.
    bool fullpathListFileDisplay(FileDisplayCollection& listing);
    // Makes a directory known to its parent listing without listing either; the observer's views
    // are told of the change.
    void addDummyDirectory(FileDisplayCollection& listing, const QString& name);
    // The remote edits of an entry of a listing, as commands and nothing more (the observer's
    // versions of chmod and renameFile add what a window shows).
    bool changeMode(FileDisplayCollection& listing, const QString& fileName, const QString& mode);
    bool rename(FileDisplayCollection& listing, const QString& from, const QString& to);
    // The listing of an absolute directory path. One received since the login is taken as it is;
    // any other is listed from the server by itself, after its path has been made known in the
    // tree: a step the tree does not know becomes a placeholder, and no directory on the way is
    // listed. Null when a received listing on the way holds no directory of that name, or when
    // the listing fails. Received listings age: a caller that needs the server's present state
    // lists again.
    FileDisplayCollection* listedDirectory(const QString& absolutePath);
    // The listing of a directory the tree knows, kept alive for the caller; null when unknown.
    std::shared_ptr<FileDisplayCollection> knownListing(const QString& absolutePath) const;

    // The account of the session, as its source gives it now.
    ConnectSettings connectionSetting() const;
    // What the client needs of an account to log in.
    static Endpoint endpointOf(const ConnectSettings& settings);

    // ResultTarget
    Endpoint endpoint() const override;
    // The directory the server reports, and the tree's current directory (one and the same).
    void setCurrentDirectory(const QString& path) override;
    ListingReceiver* fileDisplayController() override { return this; }
    // The server ended the session: the local state follows (the observer decides when).
    void disconnected() override;

    // SessionController
    void clientSetCurrentDirectory(const QString& path) override;
    bool clientList(const QString& path) override;
    bool chmod(FileDisplayCollection& listing, const QString& fileName, const QString& mode) override;
    bool renameFile(FileDisplayCollection& listing, const QString& from, const QString& to) override;
    void directorySelectionHasChanged(FileDisplayCollection& listing) override;
    bool droppedFromFinder(const QMimeData& drop, FileDisplayCollection& listing) override;

    // ListingReceiver: the tree takes the lines; the session notes the listing they fill, once the
    // reply has ended well.
    void setProcessPath(const QString& path) override;
    void addFileDisplay(QStringView line) override;
    void addFileDisplayEnd() override;
    void keepListings() override;
    void discardListings() override;

private:
    // Whether this listing, and not an earlier one of its path, is one a reply filled since the login.
    bool isReceived(const FileDisplayCollection& listing) const;

    // Runs a change of a listing, between the observer's announcements when there is one.
    void changeListing(FileDisplayCollection& listing, const std::function<void()>& change);

    SettingsSource m_settings;
    SessionObserver* m_observer = nullptr;
    PlumoClient m_client;
    FileDisplayController m_tree;
    QHash<QString, std::weak_ptr<FileDisplayCollection>> m_received;
    // The listings the reply under way fills, by path.
    QList<std::pair<QString, std::weak_ptr<FileDisplayCollection>>> m_receiving;
};
