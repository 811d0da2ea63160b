#pragma once

#include "engine/RemoteSession.h"
#include "session/RemoteEdits.h"
#include "session/WindowTransfers.h"
#include "session/WindowTree.h"
#include "ui/FileTableModel.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ChangeDirectoryDialog;
class CopyBuffer;
class FileDropTableView;
class SessionDocument;
class QLabel;
class QPushButton;
class QSplitter;
class QTreeView;
class SettingDialog;

namespace Ui {
class MyDocument;
}

// The session of one document window: it connects and disconnects, lists remote directories into
// the file table, follows the user through the directory tree, keeps the status line, and answers
// what the menus and the dialogs ask about the selection. It owns the window's RemoteSession (the
// engine the command line runs as well) and observes it: every change of the listings that the
// views show is announced through their models. Lives on the GUI thread.
class ViewController final : public QObject, public SessionObserver
{
    Q_OBJECT

public:
    ViewController(SessionDocument& owner, CopyBuffer& copyBuffer, QObject* parent = nullptr);
    // Disconnects first when still connected.
    ~ViewController() override;

    // Completes the controller once the window's controls exist.
    void awakeFromNib(Ui::MyDocument& ui, QWidget* mainWindow);

    RemoteSession& session() { return m_session; }
    FileDisplayController& tree() { return m_session.tree(); }
    PlumoClient& client() { return m_session.client(); }
    bool isConnected() const { return m_session.isConnected(); }
    ConnectSettings connectionSetting() const { return m_session.connectionSetting(); }

    SessionDocument& owner() const { return m_owner; }
    CopyBuffer& copyBuffer() const { return m_copyBuffer; }
    // The icons of folders and documents in the table and the tree.
    void setIcons(const QIcon& folder, const QIcon& document);
    QWidget* mainWindow() const { return m_mainWindow; }
    FileDropTableView* fileView() const { return m_fileView; }
    QTreeView* directoryView() const { return m_tree.view(); }
    FileTableModel& tableModel() { return m_tableModel; }
    DirectoryTreeModel& treeModel() { return m_tree.model(); }
    SettingDialog* settingDialog() const { return m_settingDialog.get(); }
    ChangeDirectoryDialog* cdDialog() const { return m_cdDialogController.get(); }
    // The listing the file table shows, or null.
    FileDisplayCollection* shownListing() const { return m_tableModel.dataSource(); }
    QString statusText() const;

    // NO while a long operation runs in the window.
    bool canClose() const;
    // The client is the window's own: no operation of the window runs and no other window's paste
    // holds it. Nothing the user does sends a command otherwise.
    bool isClientFree() const;
    void setCanClose(bool canClose);
    WindowTransfers& transfers() { return m_transfers; }

    // The copy buffer takes the selection's full paths, copied or cut; its paste is one of the
    // window's long operations (transfers()).
    void copy();
    void cut();
    // The end of a long operation (or of a paste that held the client), after the window was
    // restored: the tree and the client go back to the directory shown, or to startDirectory
    // when none is shown.
    void longProcessEnded(const QString& startDirectory);
    void reloadViews();
    void addDummyDirectory(FileDisplayCollection& listing, const QString& name);

    // Connects when disconnected, disconnects when connected.
    void connectButton();

    // Lists a directory anew; the views follow.
    bool fullpathListFileDisplay(FileDisplayCollection& listing);
    void silentDirectorySelectionHasChanged(FileDisplayCollection& listing);
    void directoryDoubleClicked(FileDisplayCollection& listing);
    void changeDirectory(QObject* sender = nullptr);
    void parentDirectory();
    void reloadMenu();
    // The directory tree view shows the session's current directory.
    void resetDirectoryView() { m_tree.expandToCurrent(); }
    // The setting dialog, on the document's setting.
    void openSettingDialog(QObject* sender = nullptr);

    // The remote edits of the shown directory and their dialogs.
    RemoteEdits& edits() { return m_edits; }

    // SessionObserver. A change of a listing runs between the views' announcements of it: the
    // tree's, and the table's when it shows that listing; a selection it causes is not the user's.
    void changeListing(FileDisplayCollection& listing, const std::function<void()>& change) override;
    void directorySelectionHasChanged(FileDisplayCollection& listing) override;
    bool droppedFromFinder(const QMimeData& drop, FileDisplayCollection& listing) override;
    bool chmod(FileDisplayCollection& listing, const QString& fileName, const QString& mode) override;
    bool renameFile(FileDisplayCollection& listing, const QString& from, const QString& to) override;
    // The reply showed that the login no longer holds (also queued by the client).
    void disconnected() override;

signals:
    // Connection, selection or busy state changed: menus recompute their rules.
    void stateChanged();

private:
    // The password of an account kept in the keyring: from the keyring, or typed when it gives
    // none; false when the user gave none (nothing is sent).
    bool keyringPasswordAtHand();

    friend class RemoteEdits;

    // The message of a failed command, with what the client knows of why it failed.
    void showFailure(const QString& message);
    void setDataSource(std::shared_ptr<FileDisplayCollection> listing);
    void showStatus(const FileDisplayCollection& listing);
    // Lists a node's children when the tree view opens it; the window stays where it is.
    void listChildren(FileDisplayCollection& node);

    SessionDocument& m_owner;
    RemoteSession m_session;
    CopyBuffer& m_copyBuffer;
    QPointer<QWidget> m_mainWindow;
    QPushButton* m_connectButton = nullptr;
    QPushButton* m_settingButton = nullptr;
    QSplitter* m_splitView = nullptr;
    FileDropTableView* m_fileView = nullptr;
    QLabel* m_statusField = nullptr;
    std::unique_ptr<SettingDialog> m_settingDialog;
    std::unique_ptr<ChangeDirectoryDialog> m_cdDialogController;
    FileTableModel m_tableModel;
    WindowTree m_tree;
    WindowTransfers m_transfers;
    RemoteEdits m_edits;
    // The server ended the session while an operation ran: the window disconnects at its end.
    bool m_disconnectPending = false;
    // The password travels unencrypted: the window has said so once.
    bool m_plainHttpWarned = false;
};
