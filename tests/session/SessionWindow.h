#pragma once

#include "app/DocumentController.h"
#include "app/PlumoAppDelegate.h"
#include "document/ConnectSettings.h"
#include "support/ServerFixture.h"

#include <QString>

#include <memory>

class DocumentWindow;
class ViewController;

// A document window on screen (offscreen platform) whose setting points at a real server over a
// temporary root with this tree:
//   /      a/  empty/  .hidden/  x.txt  .profile
//   /a     b/  c/  y.txt
//   /a/b   z.txt
class SessionWindow
{
public:
    explicit SessionWindow(QStringList serverArgs = {});
    ~SessionWindow();

    // Starts the server, then the window on it.
    bool start();
    // The window alone, on another server (the fixture's server is not started).
    bool startOn(const QString& url, const QString& user, const QString& password, int timeout);
    // The window of an account document on disk, opened as the user opens it.
    bool startFromDocument(const QString& documentPath);
    // How many files the window's transfers move at once; set before start. The account's
    // default unless set.
    void setConnections(int connections) { m_connections = connections; }
    ViewController& controller() const;
    DocumentWindow& window() const { return *m_window; }
    ServerFixture& server() { return m_server; }
    // The number of requests the server logged so far.
    int requestCount() const;
    // Connects and waits for the listing of the start directory.
    bool connect();
    // Opens a directory by its absolute path, one double click per step from "/"; false when a
    // step is not a directory the window knows.
    bool open(const QString& path);
    // Waits for the window's long operation to end.
    bool waitIdle() const;
    // Verifies that the window is back as it was before an operation (fails the calling test).
    void verifyRestored() const;
    // Selects the table's rows of these names.
    void selectNames(const QStringList& names);
    // The entry names of the file table, in row order.
    QStringList tableNames() const;
    // The names of the tree view's expanded, visible rows, depth-first ("/", "a", ...).
    QStringList visibleTreeRows() const;

private:
    // Windows alive at the same time share one application delegate (its copy buffer and menu
    // rules), as the windows of one running application do.
    std::shared_ptr<PlumoAppDelegate> m_delegate;
    ServerFixture m_server;
    DocumentController m_framework;
    DocumentWindow* m_window = nullptr;
    int m_connections = ConnectSettings::kDefaultConnections;
};
