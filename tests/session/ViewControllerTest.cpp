/*
 * Qt Test suite that drives a started SessionWindow, whose document window is connected to a test
 * server, through its ViewController and checks what the user would see: button and action states,
 * tree rows, table names, the status line, prompter messages, the count of server requests and the
 * files under the server root. Each test declares a ScriptedPrompter before its SessionWindow,
 * calls start() and usually connect(), and then acts either through controller methods or through
 * simulated mouse and key events on the real widgets. Answers for questions and path prompts are
 * queued on the prompter before the step that asks. Tree and table lookups go through the two
 * helpers below, which map a server path to a tree index and a listed name to a table row.
 */
#include "SessionWindow.h"

#include "app/DocumentWindow.h"
#include "app/MyDocument.h"
#include "session/ViewController.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"
#include "ui/ChangeDirectoryDialog.h"
#include "ui/FileDropTableView.h"

#include "ui_MyDocument.h"

#include <QAbstractItemModelTester>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

// Resolves a server path such as "/a" to its index in the tree model; a path the tree has not yet
// seen, or one naming a file rather than a collection, yields an invalid QModelIndex.
QModelIndex treeIndex(const SessionWindow& session, const QString& path)
{
    // retrieveFileDisplay can return null for an unknown path, so the node is checked before
    // asCollection() is called.
    FileDisplay* node = session.controller().tree().retrieveFileDisplay(path);
    return node && node->asCollection() ? session.controller().treeModel().indexOf(node->asCollection())
                                        : QModelIndex();
}

// Row of a name in the table as the session currently lists and sorts it; indexOf gives -1 when
// the name is absent, and the qsizetype result is narrowed to int for the view APIs.
int tableRow(const SessionWindow& session, const QString& name)
{
    return int(session.tableNames().indexOf(name));
}

} // namespace

// The assertions assume a server tree where the root holds a, empty, x.txt and .hidden, /a holds
// the directories b and c plus y.txt, and /a/b holds z.txt.
class ViewControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void connectShowsTheStartDirectory()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        // start() is checked before any UI is read, because every later assertion depends on the
        // window existing.
        QVERIFY(session.start());
        Ui::MyDocument& ui = session.window().ui();
        QCOMPARE(ui.connectButton->text(), QStringLiteral("Connect"));
        QVERIFY(ui.settingButton->isEnabled());
        QVERIFY(session.connect());

        QCOMPARE(ui.connectButton->text(), QStringLiteral("Disconnect"));
        QVERIFY(!ui.settingButton->isEnabled());
        // The table lists three names while the tree below also shows .hidden, so hidden entries
        // reach the tree but not this listing.
        QCOMPARE(session.tableNames(), QStringList({ "a", "empty", "x.txt" }));
        // The status text is the current path followed by the number of listed entries in
        // brackets.
        QCOMPARE(ui.statusField->text(), QStringLiteral("/ [3 files]"));
        QCOMPARE(session.controller().tree().currentDirectory(), QStringLiteral("/"));
        // The tree shows the root open, hidden directories included.
        const QStringList rows = session.visibleTreeRows();
        QCOMPARE(rows.first(), QStringLiteral("/"));
        QVERIFY(rows.contains(QStringLiteral("a")));
        QVERIFY(rows.contains(QStringLiteral(".hidden")));
        QVERIFY(prompter.messages().isEmpty());
    }

    void disconnectSendsNothing()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        // Requests are counted after connecting so that any request sent by the disconnect itself
        // would show up as a difference.
        const int requests = session.requestCount();

        // connectButton toggles, so calling it on a connected session disconnects.
        session.controller().connectButton();
        Ui::MyDocument& ui = session.window().ui();
        QVERIFY(!session.controller().isConnected());
        QCOMPARE(session.requestCount(), requests);
        QCOMPARE(ui.connectButton->text(), QStringLiteral("Connect"));
        QVERIFY(ui.settingButton->isEnabled());
        // After a disconnect no listing is held, the table is empty, the tree is cut back to its
        // root row and the status line is cleared.
        QVERIFY(!session.controller().shownListing());
        QCOMPARE(ui.fileView->model()->rowCount(), 0);
        QCOMPARE(session.controller().tree().currentDirectory(), QStringLiteral("/"));
        QCOMPARE(session.visibleTreeRows(), QStringList({ "/" }));
        QCOMPARE(ui.statusField->text(), QString());
    }

    void emptyUrlSendsNothing()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        // Empty settings are applied before the button is pressed, so the controller refuses with
        // a message and sends no request at all.
        session.window().document().applyConnectionSetting(ConnectSettings());
        session.controller().connectButton();
        QCOMPARE(prompter.messages(), QStringList({ "No connect settings" }));
        QCOMPARE(session.requestCount(), 0);
        QCOMPARE(session.window().ui().connectButton->text(), QStringLiteral("Connect"));
        QVERIFY(!session.controller().isConnected());
    }

    void failedLoginStaysDisconnected()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        ConnectSettings setting = session.window().document().connectionSetting();
        // Only the password is changed, so the login itself is reached and fails on the server
        // side.
        setting.setPassword(QStringLiteral("wrong"));
        session.window().document().applyConnectionSetting(setting);
        session.controller().connectButton();
        QCOMPARE(prompter.messages(), QStringList({ "connect failed" }));
        QVERIFY(!session.controller().isConnected());
        QVERIFY(!session.controller().shownListing());
        QCOMPARE(session.window().ui().connectButton->text(), QStringLiteral("Connect"));
        QCOMPARE(session.visibleTreeRows(), QStringList({ "/" }));
    }

    void failedListingLeavesNoDataSource()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        // The directory is renamed on disk after connecting, so the tree still holds a node for /a
        // while a LIST of it now fails.
        QVERIFY(QDir(session.server().rootPath()).rename(QStringLiteral("a"), QStringLiteral("gone")));
        FileDisplay* a = session.controller().tree().retrieveFileDisplay(QStringLiteral("/a"));
        QVERIFY(a);
        session.controller().directorySelectionHasChanged(*a->asCollection());
        QCOMPARE(prompter.messages(), QStringList({ "LIST failed" }));
        // A failed listing leaves no shown listing and an empty table but keeps the connection;
        // the status still names /a with 0 files.
        QVERIFY(!session.controller().shownListing());
        QCOMPARE(session.window().ui().fileView->model()->rowCount(), 0);
        QVERIFY(session.controller().isConnected());
        QCOMPARE(session.window().ui().statusField->text(), QStringLiteral("/a [0 files]"));
    }

    void treeClickShowsTheDirectory()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        QTreeView* tree = session.window().ui().directoryView;
        const QModelIndex a = treeIndex(session, QStringLiteral("/a"));
        QVERIFY(a.isValid());
        // The click lands at the centre of /a's visual rectangle, so the real view-to-controller
        // selection path is exercised rather than a direct controller call.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(a).center());
        QCOMPARE(session.controller().tree().currentDirectory(), QStringLiteral("/a"));
        QCOMPARE(session.tableNames(), QStringList({ "b", "c", "y.txt" }));
        QCOMPARE(session.window().ui().statusField->text(), QStringLiteral("/a [3 files]"));
        // Showing a directory selects exactly one row in the table.
        QCOMPARE(session.controller().fileView()->selectedRows().size(), 1);
    }

    void doubleClickOpensDirectoriesOnly()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        FileDropTableView* table = session.window().ui().fileView;
        const auto rowCenter = [&](const QString& name) {
            // Any cell of the row works for a double click; column 1 just gives a point inside it.
            return table->visualRect(table->model()->index(tableRow(session, name), 1)).center();
        };
        const int requests = session.requestCount();
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rowCenter(QStringLiteral("x.txt")));
        // Double-clicking a file sends no request and leaves the current directory unchanged.
        QCOMPARE(session.requestCount(), requests);
        QCOMPARE(session.controller().tree().currentDirectory(), QStringLiteral("/"));

        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rowCenter(QStringLiteral("a")));
        QCOMPARE(session.controller().tree().currentDirectory(), QStringLiteral("/a"));
        QCOMPARE(session.tableNames(), QStringList({ "b", "c", "y.txt" }));
        // The tree follows: /a is open and selected.
        const QModelIndex a = treeIndex(session, QStringLiteral("/a"));
        QVERIFY(session.window().ui().directoryView->isExpanded(a));
        // The tree follows the table: /a becomes expanded and is the only selected index.
        QCOMPARE(session.window().ui().directoryView->selectionModel()->selectedIndexes(), QModelIndexList({ a }));
    }

    void parentDirectory_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two levels") << "/a/b"
                                    << "/a";
        QTest::newRow("one level") << "/a"
                                   << "/";
        // At the root, parentDirectory leaves the current directory at "/".
        QTest::newRow("root") << "/"
                              << "/";
    }

    void parentDirectory()
    {
        QFETCH(QString, from);
        QFETCH(QString, expected);
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        ViewController& controller = session.controller();
        FileDisplayCollection* node = controller.tree().collection();
        // SkipEmptyParts turns "/a/b" into ["a","b"] and "/" into nothing, so the loop
        // double-clicks each level from the root down and does nothing for the root row.
        for (const QString& name : from.split(u'/', Qt::SkipEmptyParts)) {
            node = node->fileDisplay(name)->asCollection();
            // Each level must be opened before the next one can be looked up, because fileDisplay
            // only finds children of a listed node.
            controller.directoryDoubleClicked(*node);
        }
        QCOMPARE(controller.tree().currentDirectory(), from);
        controller.parentDirectory();
        QCOMPARE(controller.tree().currentDirectory(), expected);
        // The listing is reloaded for the parent, not only the path changed.
        QCOMPARE(controller.shownListing()->fullPath(), expected);
        QVERIFY(prompter.messages().isEmpty());
    }

    void changeDirectoryDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("known directory") << "/a"
                                         << "/a";
        // A trailing slash is accepted and resolves to the same directory.
        QTest::newRow("trailing slash") << "/a/"
                                        << "/a";
        QTest::newRow("root") << "/"
                              << "/";
        // /a/b exists on the server but has not been listed yet, so the dialog refuses it just
        // like a missing path or a file.
        QTest::newRow("never listed") << "/a/b"
                                      << "";
        QTest::newRow("a file") << "/x.txt"
                                << "";
        QTest::newRow("missing") << "/nope"
                                 << "";
    }

    void changeDirectoryDialog()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        ViewController& controller = session.controller();
        // Starting in /empty gives the dialog a non-root default that the field must show.
        controller.directoryDoubleClicked(
            *controller.tree().retrieveFileDisplay(QStringLiteral("/empty"))->asCollection());
        controller.changeDirectory();
        ChangeDirectoryDialog* dialog = controller.cdDialog();
        QVERIFY(dialog->isOpen());
        QCOMPARE(dialog->directoryField()->text(), QStringLiteral("/empty"));
        dialog->directoryField()->setText(typed);
        dialog->sheetOk();
        // An empty expected path marks a refused entry.
        if (expected.isEmpty()) {
            QCOMPARE(prompter.messages(), QStringList({ "dir not found" }));
            QVERIFY(dialog->isOpen());
            // On refusal the dialog stays open, focus returns to the field and the typed text is
            // selected so it can be retyped; the directory stays /empty.
            QCOMPARE(dialog->panel()->focusWidget(), dialog->directoryField());
            QCOMPARE(dialog->directoryField()->selectedText(), typed);
            QCOMPARE(controller.tree().currentDirectory(), QStringLiteral("/empty"));
            // Cancelling here lets both branches end with the dialog closed.
            dialog->sheetCancel();
        } else {
            QVERIFY(prompter.messages().isEmpty());
            QCOMPARE(controller.tree().currentDirectory(), expected);
            QCOMPARE(controller.shownListing()->fullPath(), expected);
        }
        QVERIFY(!dialog->isOpen());
    }

    void treeListsUnknownNodesWhenOpened()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        QTreeView* tree = session.window().ui().directoryView;
        const auto listings = [&](const char* dir) {
            // Counts server log entries for a LIST of exactly this directory, so listings of other
            // paths are ignored.
            return int(session.server().log().count(u"cmd=\"LIST\" dir=\"" + QLatin1String(dir) + u'"'));
        };
        // Counting the children of an unknown node lists nothing.
        const QModelIndex a = treeIndex(session, QStringLiteral("/a"));
        // Asking an unexpanded, unlisted node for its row count answers 0 without sending a LIST.
        QCOMPARE(tree->model()->rowCount(a), 0);
        QCOMPARE(listings("/a"), 0);

        tree->expand(a);
        // Expanding starts the listing asynchronously, so the count is polled for up to ten
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(listings("/a"), 1, 10000);
        // After listing, /a shows two rows, its subdirectories b and c; y.txt stays out of the
        // tree.
        QCOMPARE(tree->model()->rowCount(a), 2);
        QVERIFY(session.visibleTreeRows().contains(QStringLiteral("b")));
        // Known subdirectories: opened again, not listed again.
        tree->collapse(a);
        tree->expand(a);
        // Events are processed so that any relisting from the second expand would already be
        // logged.
        QCoreApplication::processEvents();
        QCOMPARE(listings("/a"), 1);
        // The window still works in the shown directory.
        QCOMPARE(session.controller().tree().currentDirectory(), QStringLiteral("/"));
        // Listing tree nodes does not move the client's working directory or change the table.
        QCOMPARE(session.controller().client().currentDirectory(), QStringLiteral("/"));
        QCOMPARE(session.tableNames(), QStringList({ "a", "empty", "x.txt" }));

        // A node without subdirectories is listed again each time it is opened.
        const QModelIndex empty = treeIndex(session, QStringLiteral("/empty"));
        tree->expand(empty);
        QTRY_COMPARE_WITH_TIMEOUT(listings("/empty"), 1, 10000);
        tree->collapse(empty);
        tree->expand(empty);
        // With no known subdirectories, /empty is listed anew on every expand, so the count goes
        // from 1 to 2.
        QTRY_COMPARE_WITH_TIMEOUT(listings("/empty"), 2, 10000);
    }

    void modelsStayConsistentThroughASession()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        ViewController& controller = session.controller();
        // The testers are attached before connecting so they check every model change of the whole
        // session; QtTest mode reports violations as test failures.
        QAbstractItemModelTester tableTester(&controller.tableModel(),
                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester treeTester(&controller.treeModel(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(session.connect());
        QTreeView* tree = session.window().ui().directoryView;
        tree->expandAll();
        // expandAll lists /a asynchronously; /a/b can be opened only once that listing has added
        // its node.
        QTRY_VERIFY_WITH_TIMEOUT(controller.tree().retrieveFileDisplay(QStringLiteral("/a/b")), 10000);
        controller.directoryDoubleClicked(
            *controller.tree().retrieveFileDisplay(QStringLiteral("/a/b"))->asCollection());
        QCOMPARE(session.tableNames(), QStringList({ "z.txt" }));
        controller.parentDirectory();
        controller.reloadMenu();
        controller.tableModel().sortByColumn(FileTableModel::column(FileTableModel::Column::Size));
        controller.connectButton();
        QVERIFY(!controller.isConnected());
        // Tester failures are not returned to this function, so the final check reads the test's
        // failure state.
        QVERIFY(!QTest::currentTestFailed());
    }

    void statusAndModeOfTheSelection()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        // Permissions are set before the session starts, so the first listing already carries
        // them; group and other read alone shows as mode "044".
        QVERIFY(QFile::setPermissions(session.server().rootPath() + QStringLiteral("/x.txt"),
                                      QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(session.start());
        QVERIFY(session.connect());
        ViewController& controller = session.controller();
        controller.fileView()->selectRows({ tableRow(session, QStringLiteral("x.txt")) });
        QCOMPARE(controller.edits().currentFileMode(), QStringLiteral("044"));
        QCOMPARE(controller.edits().currentFileName(), QStringLiteral("x.txt"));
        QCOMPARE(controller.fileView()->selectedRows().size(), 1);
    }

    void headerClicksSortWithTheIndicator()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        FileDropTableView* table = session.window().ui().fileView;
        QHeaderView* header = table->horizontalHeader();
        // A fresh listing sorts by name in ascending order, and the header indicator shows it.
        QCOMPARE(header->sortIndicatorSection(), int(FileTableModel::column(FileTableModel::Column::Name)));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

        const auto click = [&](int column) {
            // The point lies 5 pixels inside the section's left edge at mid-height, which lands on
            // the section without hitting its border.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        };
        click(FileTableModel::column(FileTableModel::Column::Name));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(session.tableNames(), QStringList({ "x.txt", "empty", "a" }));
        // Clicking the icon column leaves the sort and the indicator unchanged.
        click(FileTableModel::column(FileTableModel::Column::Icon));
        QCOMPARE(header->sortIndicatorSection(), int(FileTableModel::column(FileTableModel::Column::Name)));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

        // Each directory keeps its own sort; the indicator follows the table.
        ViewController& controller = session.controller();
        controller.directoryDoubleClicked(*controller.tree().retrieveFileDisplay(QStringLiteral("/a"))->asCollection());
        // /a opens with its own default name-ascending sort, not the descending one set at the
        // root.
        QCOMPARE(header->sortIndicatorSection(), int(FileTableModel::column(FileTableModel::Column::Name)));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        click(FileTableModel::column(FileTableModel::Column::Size));
        QCOMPARE(header->sortIndicatorSection(), int(FileTableModel::column(FileTableModel::Column::Size)));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        controller.parentDirectory();
        QCOMPARE(header->sortIndicatorSection(), int(FileTableModel::column(FileTableModel::Column::Name)));
        // Going back to the root restores the root's name-descending sort in the indicator.
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    void removeAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("declined") << false;
        QTest::newRow("accepted") << true;
    }

    void removeAsksFirst()
    {
        QFETCH(bool, yes);
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        ViewController& controller = session.controller();
        session.window().ui().fileView->selectRows(
            { tableRow(session, QStringLiteral("empty")), tableRow(session, QStringLiteral("x.txt")) });
        QCOMPARE(controller.fileView()->selectedRows().size(), 2);
        const int requests = session.requestCount();
        // The yes/no answer is queued before removeSelection asks.
        prompter.answerYesNo(yes);
        controller.edits().removeSelection();
        QCOMPARE(prompter.questions(), QStringList({ "are you remove" }));
        const QDir root(session.server().rootPath());
        if (!yes) {
            // Declining sends nothing and leaves the listing as it was.
            QCOMPARE(session.requestCount(), requests);
            QCOMPARE(session.tableNames(), QStringList({ "a", "empty", "x.txt" }));
            return;
        }
        QVERIFY(prompter.messages().isEmpty());
        QCOMPARE(session.tableNames(), QStringList({ "a" }));
        QVERIFY(!root.exists(QStringLiteral("empty")));
        QVERIFY(!root.exists(QStringLiteral("x.txt")));
        // After removal only "a" is left, and it becomes the current file.
        QCOMPARE(controller.edits().currentFileName(), QStringLiteral("a"));
    }

    void selectAddedFiles_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("selected");
        // Only the last path component is matched against the listing; "/tmp/none" has no entry,
        // so two of the three paths select rows.
        QTest::newRow("two of three") << QStringList { "/home/u/x.txt", "/tmp/a", "/tmp/none" }
                                      << QStringList { "a", "x.txt" };
        QTest::newRow("none in the listing") << QStringList { "/tmp/none" } << QStringList {};
    }

    void selectAddedFiles()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, selected);
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        session.controller().fileView()->selectNamed(paths);
        QStringList names;
        for (const int row : session.window().ui().fileView->selectedRows())
            names.append(session.tableNames().at(row));
        // Names are gathered in the order of selectedRows, which here matches the table order a,
        // x.txt.
        QCOMPARE(names, selected);
    }

    void modeCellEdit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("sent");
        QTest::newRow("new mode") << "600"
                                  << "600"
                                  << "" << true;
        // A two-digit mode is rejected with a message, the cell keeps 644 and no request is sent.
        QTest::newRow("two digits") << "75"
                                    << "644"
                                    << "Invalid mode format" << false;
        // Retyping the current mode sends nothing.
        QTest::newRow("unchanged") << "644"
                                   << "644"
                                   << "" << false;
    }

    void modeCellEdit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        QFETCH(bool, sent);
        ScriptedPrompter prompter;
        SessionWindow session;
        const QString path = session.server().rootPath() + QStringLiteral("/x.txt");
        // Owner read/write with group and other read gives x.txt mode 644, which the editor must
        // show first.
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(session.start());
        QVERIFY(session.connect());
        FileDropTableView* table = session.window().ui().fileView;
        const QModelIndex mode = table->model()->index(tableRow(session, QStringLiteral("x.txt")),
                                                       FileTableModel::column(FileTableModel::Column::Mode));
        const int requests = session.requestCount();
        table->setCurrentIndex(mode);
        table->edit(mode);
        auto* editor = table->findChild<QLineEdit*>();
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("644"));
        editor->setText(typed);
        // The editor hands its text over from the event loop.
        QSignalSpy closed(table->itemDelegate(), &QAbstractItemDelegate::closeEditor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(mode.data().toString(), shown);
        QCOMPARE(prompter.messages(), message.isEmpty() ? QStringList() : QStringList({ message }));
        QCOMPARE(session.requestCount(), sent ? requests + 1 : requests);
        // A sent mode of 600 clears group read on disk, so the flag is set exactly when nothing
        // was sent.
        QCOMPARE(QFileInfo(path).permissions().testFlag(QFile::ReadGroup), !sent);
    }

    void menusFollowTheWindow()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        DocumentWindow& window = session.window();
        const auto enabled = [&](const char* name) { return window.action(QString::fromLatin1(name))->isEnabled(); };
        // Before connecting, the directory actions are disabled and the settings action is
        // enabled.
        QVERIFY(!enabled("parentDirectoryAction"));
        QVERIFY(!enabled("makeDirectoryAction"));
        QVERIFY(enabled("settingAction"));
        QVERIFY(session.connect());
        // At the root there is no parent to go to, so parentDirectoryAction stays disabled after
        // connecting.
        QVERIFY(!enabled("parentDirectoryAction"));
        QVERIFY(enabled("makeDirectoryAction"));
        QVERIFY(!enabled("settingAction"));
        QVERIFY(!enabled("removeAction"));
        ViewController& controller = session.controller();
        controller.directoryDoubleClicked(*controller.tree().retrieveFileDisplay(QStringLiteral("/a"))->asCollection());
        QVERIFY(enabled("parentDirectoryAction"));
        // Opening a directory selects its first row.
        QVERIFY(enabled("removeAction"));
        QVERIFY(enabled("renameAction"));
        // With two rows selected, remove stays enabled while rename needs a single row.
        window.ui().fileView->selectRows({ 0, 1 });
        QVERIFY(enabled("removeAction"));
        QVERIFY(!enabled("renameAction"));
        QCOMPARE(window.action(QStringLiteral("connectAction"))->text(), QStringLiteral("Disconnect"));
        // The commands reach the session through the document.
        window.action(QStringLiteral("changeDirectoryAction"))->trigger();
        QVERIFY(controller.cdDialog()->isOpen());
        // The dialog records the action that opened it.
        QCOMPARE(controller.cdDialog()->invoker(), window.action(QStringLiteral("changeDirectoryAction")));
        controller.cdDialog()->sheetCancel();
        window.action(QStringLiteral("parentDirectoryAction"))->trigger();
        QCOMPARE(controller.tree().currentDirectory(), QStringLiteral("/"));
        // Back at the root, the parent action is disabled again.
        QVERIFY(!enabled("parentDirectoryAction"));
    }

    void linkNamesAreEditedWithoutTheirTarget()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        // The link target is relative, so the link points at x.txt beside it in the server root.
        QVERIFY(QFile::link(QStringLiteral("x.txt"), session.server().rootPath() + QStringLiteral("/link")));
        QVERIFY(session.start());
        QVERIFY(session.connect());
        FileDropTableView* table = session.window().ui().fileView;
        int row = -1;
        // The link's name cell carries its target as "link -> ...", so the row is found by that
        // prefix rather than by tableRow.
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            if (table->model()
                    ->index(r, FileTableModel::column(FileTableModel::Column::Name))
                    .data()
                    .toString()
                    .startsWith(QStringLiteral("link -> ")))
                row = r;
        }
        QVERIFY(row >= 0);
        const QModelIndex name = table->model()->index(row, FileTableModel::column(FileTableModel::Column::Name));
        table->setCurrentIndex(name);
        table->edit(name);
        auto* editor = table->findChild<QLineEdit*>();
        QVERIFY(editor);
        // The editor offers only the link's own name, without the " -> target" part.
        QCOMPARE(editor->text(), QStringLiteral("link"));
        QTest::keyClick(editor, Qt::Key_Escape);
    }

    void escapeAbandonsACellEdit()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        FileDropTableView* table = session.window().ui().fileView;
        const QModelIndex name = table->model()->index(tableRow(session, QStringLiteral("x.txt")),
                                                       FileTableModel::column(FileTableModel::Column::Name));
        const int requests = session.requestCount();
        table->setCurrentIndex(name);
        table->edit(name);
        auto* editor = table->findChild<QLineEdit*>();
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("x.txt"));
        editor->setText(QStringLiteral("renamed.txt"));
        QTest::keyClick(editor, Qt::Key_Escape);
        // The editor may be hidden rather than destroyed after Escape, so either state counts as
        // closed.
        QTRY_VERIFY(!table->findChild<QLineEdit*>() || !table->findChild<QLineEdit*>()->isVisible());
        QCOMPARE(session.requestCount(), requests);
        // Escape discards the typed name: no request is sent and the table is unchanged.
        QCOMPARE(session.tableNames(), QStringList({ "a", "empty", "x.txt" }));
    }

    void cellEditRenames()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        FileDropTableView* table = session.window().ui().fileView;
        const QModelIndex name = table->model()->index(tableRow(session, QStringLiteral("x.txt")),
                                                       FileTableModel::column(FileTableModel::Column::Name));
        table->setCurrentIndex(name);
        table->edit(name);
        auto* editor = table->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText(QStringLiteral("b.txt"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The rename arrives asynchronously; the table is then re-sorted, with b.txt between a and
        // empty.
        QTRY_COMPARE(session.tableNames(), QStringList({ "a", "b.txt", "empty" }));
        QVERIFY(QFile::exists(session.server().rootPath() + QStringLiteral("/b.txt")));
        QCOMPARE(session.controller().edits().currentFileName(), QStringLiteral("b.txt"));
        QVERIFY(prompter.messages().isEmpty());
    }

    // The server closes a connection idle for a second; after each pause longer than that the
    // window goes on as if none had been: a folder clicked in the tree, an upload, a download,
    // Disconnect and Connect.
    void theSessionSurvivesPausesLongerThanTheIdleTimeOut()
    {
        ScriptedPrompter prompter;
        // The server is started with a one-second idle timeout so that each waitForIdleClose below
        // sees it drop the connection.
        SessionWindow session({ "--idle-timeout", "1" });
        QVERIFY(session.start());
        QVERIFY(session.connect());
        ViewController& controller = session.controller();

        QVERIFY(session.server().waitForIdleClose());
        QTreeView& tree = *session.window().ui().directoryView;
        // Row 0 at the top level is the "/" node, so /a is looked up among its children.
        const QModelIndex root = tree.model()->index(0, 0);
        QModelIndex a;
        for (int row = 0; row < tree.model()->rowCount(root); ++row) {
            if (tree.model()->index(row, 0, root).data().toString() == u"a")
                a = tree.model()->index(row, 0, root);
        }
        QVERIFY(a.isValid());
        // Selecting through the selection model drives the same path as a user click, after the
        // idle close.
        tree.selectionModel()->setCurrentIndex(a, QItemSelectionModel::ClearAndSelect);
        QCOMPARE(controller.shownListing()->fullPath(), QStringLiteral("/a"));
        QCOMPARE(session.tableNames(), QStringList({ "b", "c", "y.txt" }));

        QVERIFY(session.server().waitForIdleClose());
        QTemporaryDir local;
        TestFiles::writeFile(local.filePath("up.txt"), "up");
        // The path prompt answer is queued so that addFile uploads this local file into the shown
        // directory /a.
        prompter.answerPath(local.filePath("up.txt"));
        controller.transfers().addFile();
        QVERIFY(session.waitIdle());
        // The upload ends up as a/up.txt under the server root.
        QCOMPARE(TestFiles::readFile(QDir(session.server().rootPath()).filePath("a/up.txt")), QByteArray("up"));

        QVERIFY(session.server().waitForIdleClose());
        session.selectNames({ "y.txt" });
        // The selected y.txt is downloaded into the local temporary directory.
        controller.transfers().retrieveDroppedFile(local.path());
        QVERIFY(session.waitIdle());
        QCOMPARE(TestFiles::readFile(local.filePath("y.txt")), QByteArray("yy"));

        session.verifyRestored();

        QVERIFY(session.server().waitForIdleClose());
        // A final idle close, then Disconnect and Connect must still work without any message.
        controller.connectButton();
        QVERIFY(!controller.isConnected());
        QVERIFY(session.connect());
        QVERIFY(prompter.messages().isEmpty());
    }
};

PLUMOXA_TEST(ViewControllerTest);
#include "ViewControllerTest.moc"
