/*
 * Implements the SessionWindow fixture. The constructor fills the server's temporary root with the
 * fixed tree. start(), startOn() or startFromDocument() creates the document window, and the other
 * methods drive or read that window through its controller and UI. m_window stays null until one
 * of those start methods succeeds, so every method that goes through it must come after one.
 * Windows alive at the same time share one application delegate through a weak reference, and
 * requestCount() reads the server's log.
 */
#include "SessionWindow.h"

#include "app/DocumentWindow.h"
#include "app/MyDocument.h"
#include "model/FileDisplayCollection.h"
#include "session/ViewController.h"
#include "support/EventLoopWait.h"
#include "support/TestFiles.h"
#include "ui/FileDropTableView.h"

#include "ui_MyDocument.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

namespace {

// Walks column 0 depth-first, appending each row's text and descending only into expanded rows. A
// collapsed directory therefore adds its own row but none of its children; for example, "/"
// expanded over a collapsed "a" gives "/", "a", ....
void visit(const QTreeView& view, const QModelIndex& parent, QStringList& rows)
{
    const QAbstractItemModel* model = view.model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        rows.append(index.data().toString());
        if (view.isExpanded(index))
            visit(view, index, rows);
    }
}

// Holds the delegate only weakly, so it lives while some SessionWindow owns it. Two windows alive
// together get the same instance, and a fresh one is made after all have been destroyed.
std::shared_ptr<PlumoAppDelegate> sharedDelegate()
{
    static std::weak_ptr<PlumoAppDelegate> alive;
    std::shared_ptr<PlumoAppDelegate> delegate = alive.lock();
    if (!delegate) {
        delegate = std::make_shared<PlumoAppDelegate>();
        alive = delegate;
    }
    return delegate;
}

} // namespace

// m_delegate is declared before m_framework, so it is initialised first and *m_delegate is valid
// when m_framework is built from it.
SessionWindow::SessionWindow(QStringList serverArgs)
    : m_delegate(sharedDelegate())
    , m_server(std::move(serverArgs))
    , m_framework(*m_delegate)
{
    const QDir root(m_server.rootPath());
    // mkpath creates missing parents, so "a/b" also creates "a"; together with the files below
    // this builds the tree drawn in the header.
    for (const char* directory : { "a/b", "a/c", "empty", ".hidden" })
        root.mkpath(QString::fromLatin1(directory));
    TestFiles::writeFile(root.filePath(QStringLiteral("x.txt")), "x");
    TestFiles::writeFile(root.filePath(QStringLiteral(".profile")), "p");
    TestFiles::writeFile(root.filePath(QStringLiteral("a/y.txt")), "yy");
    TestFiles::writeFile(root.filePath(QStringLiteral("a/b/z.txt")), "zzz");
}

// m_window is null when no start method ran or opening the document failed, and deleting null does
// nothing.
SessionWindow::~SessionWindow()
{
    delete m_window;
}

bool SessionWindow::start()
{
    // The && short-circuits, so no window is created when the server fails to start; 20 is the
    // timeout handed to the setting.
    return m_server.start() && startOn(m_server.url(), m_server.user(), m_server.password(), 20);
}

bool SessionWindow::startOn(const QString& url, const QString& user, const QString& password, int timeout)
{
    m_window = m_framework.newDocument();
    ConnectSettings setting;
    setting.setUrl(url);
    setting.setUserId(user);
    setting.setPassword(password);
    setting.setTimeout(timeout);
    // The connection count is read here, which is why setConnections() must be called before
    // start.
    setting.setConnections(m_connections);
    m_window->document().applyConnectionSetting(setting);
    // Success only means the window was exposed on screen; no connection is made until connect()
    // presses the button.
    return QTest::qWaitForWindowExposed(m_window);
}

bool SessionWindow::startFromDocument(const QString& documentPath)
{
    m_window = m_framework.openDocument(documentPath);
    return m_window && QTest::qWaitForWindowExposed(m_window);
}

ViewController& SessionWindow::controller() const
{
    return m_window->controller();
}

int SessionWindow::requestCount() const
{
    // Each logged request carries " cmd=", so the count of that text equals the number of requests
    // the server logged.
    return int(m_server.log().count(QStringLiteral(" cmd=")));
}

bool SessionWindow::connect()
{
    // No waiting happens in this method, so the listing must already be shown when connectButton()
    // returns for this to report success.
    controller().connectButton();
    return controller().isConnected() && controller().shownListing();
}

bool SessionWindow::open(const QString& path)
{
    QString step;
    // Builds the path one prefix at a time and double-clicks each one. For example, "/a/b" opens
    // "/a" and then "/a/b". It returns false at the first prefix the tree lacks or that is not a
    // directory collection.
    for (const QString& component : path.split(u'/', Qt::SkipEmptyParts)) {
        step += u'/' + component;
        FileDisplay* node = controller().tree().retrieveFileDisplay(step);
        if (!node || !node->isDirectory() || !node->asCollection())
            return false;
        controller().directoryDoubleClicked(*node->asCollection());
    }
    // "" and "/" have no components, so the root node is opened instead and the expected path
    // becomes "/".
    if (step.isEmpty()) {
        FileDisplay* root = controller().tree().retrieveFileDisplay(QStringLiteral("/"));
        if (!root || !root->asCollection())
            return false;
        controller().directoryDoubleClicked(*root->asCollection());
        step = QStringLiteral("/");
    }
    return controller().shownListing() && controller().shownListing()->fullPath() == step;
}

QStringList SessionWindow::tableNames() const
{
    QStringList names;
    const QAbstractItemModel* model = m_window->ui().fileView->model();
    // Column 1 of the file view holds the entry name.
    for (int row = 0; row < model->rowCount(); ++row)
        names.append(model->index(row, 1).data().toString());
    return names;
}

QStringList SessionWindow::visibleTreeRows() const
{
    QStringList rows;
    visit(*m_window->ui().directoryView, QModelIndex(), rows);
    return rows;
}

bool SessionWindow::waitIdle() const
{
    // The window counts as idle once canClose() holds; 30000 is the wait's limit.
    return waitInEventLoop([this] { return controller().canClose(); }, 30000);
}

// QVERIFY and QCOMPARE return from this function on failure, so the first mismatch ends the check
// and fails the calling test.
void SessionWindow::verifyRestored() const
{
    Ui::MyDocument& ui = m_window->ui();
    QVERIFY(controller().canClose());
    QVERIFY(ui.connectButton->isEnabled());
    QVERIFY(!ui.cancelButton->isEnabled());
    QVERIFY(ui.fileView->isEnabled());
    QVERIFY(ui.directoryView->isEnabled());
    QVERIFY(ui.progress->text().isEmpty());
    QVERIFY(!ui.progressBar->isVisible());
    const Qt::WindowFlags flags = m_window->windowFlags();
    // The close button counts as present unless CustomizeWindowHint is on without
    // WindowCloseButtonHint.
    QVERIFY(!flags.testFlag(Qt::CustomizeWindowHint) || flags.testFlag(Qt::WindowCloseButtonHint));
    // The tree and the client are in the directory shown, not where the operation's walk ended.
    if (controller().isConnected() && controller().shownListing()) {
        const QString shown = controller().shownListing()->fullPath();
        QCOMPARE(controller().tree().currentDirectory(), shown);
        QCOMPARE(controller().client().currentDirectory(), shown);
    }
}

void SessionWindow::selectNames(const QStringList& names)
{
    const QStringList table = tableNames();
    QList<int> rows;
    for (const QString& name : names)
        rows.append(int(table.indexOf(name)));
    // Sorting makes the argument order irrelevant; a name missing from the table adds a row of -1.
    std::sort(rows.begin(), rows.end());
    m_window->ui().fileView->selectRows(rows);
}
