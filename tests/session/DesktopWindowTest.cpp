/*
 * Exercises the document window's desktop behaviour through a SessionWindow and its start and
 * connect, or through a DocumentController for the reopening test. Each test builds its own
 * session and ScriptedPrompter. initTestCase first points QSettings at a temporary folder, so
 * remembered layouts are written and read back only within this run. The helpers collect a menu's
 * action names with separators, every leaf action of the menu bar, and the accessible tree. The
 * tests compare toolbar and context-menu actions with the menu bar's actions by identity.
 */
#include "SessionWindow.h"

#include "app/ContextMenus.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/HelpMenu.h"
#include "app/MyDocument.h"
#include "app/PlumoAppDelegate.h"
#include "model/FileDisplayCollection.h"
#include "session/ViewController.h"
#include "support/ScriptedPrompter.h"
#include "support/TestRegistry.h"
#include "ui/FileDropTableView.h"
#include "ui/FileFilterField.h"
#include "ui/FileTableModel.h"

#include "ui_MyDocument.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

namespace {

// Separators come out as "|", so a comparison also checks where the menu's groups break. Other
// actions are named by objectName, not by their text.
QStringList actionNames(const QMenu& menu)
{
    QStringList names;
    for (const QAction* action : menu.actions())
        names.append(action->isSeparator() ? QStringLiteral("|") : action->objectName());
    return names;
}

// Every action reachable from the menu bar, the way a keyboard reaches it.
QList<QAction*> menuBarActions(const QMenuBar& bar)
{
    QList<QAction*> actions;
    // Held in a std::function so the lambda can call itself. A submenu is descended without
    // collecting its own entry action, and separators are dropped.
    std::function<void(const QMenu&)> walk = [&](const QMenu& menu) {
        for (QAction* action : menu.actions()) {
            if (QMenu* sub = action->menu())
                walk(*sub);
            else if (!action->isSeparator())
                actions.append(action);
        }
    };
    // Only top-level entries that open a menu are walked; a bare action on the bar itself is not
    // collected.
    for (QAction* top : bar.actions()) {
        if (QMenu* menu = top->menu())
            walk(*menu);
    }
    return actions;
}

// The interfaces of the accessible tree below one, depth first.
void walkAccessible(QAccessibleInterface* node, QList<QAccessibleInterface*>& all)
{
    // A parent goes in before its children; a null child is skipped, along with anything below it.
    all.append(node);
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* child = node->child(i))
            walkAccessible(child, all);
    }
}

} // namespace

// The window's desktop comforts: the name filter over the table, the context menus and the
// toolbar on the menu's own commands, the layout remembered per document, and the names the
// desktop's assistive tools read.
class DesktopWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;

private slots:
    void initTestCase()
    {
        // The remembered layouts go to a folder of the test's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        // The organization and application names pick the settings file inside that folder.
        // initTestCase runs once, before any test.
        QCoreApplication::setOrganizationName(QStringLiteral("PlumoxaTest"));
        QCoreApplication::setApplicationName(QStringLiteral("DesktopWindowTest"));
    }

    // The connected session's table holds the names "empty", "a" and "x.txt". Each row gives the
    // filter text and which of those names stay.
    void filterShowsMatchingNamesOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("no text") << QString() << QStringList { "empty", "a", "x.txt" };
        // Matching ignores case: "X.T" finds "x.txt".
        QTest::newRow("ignores case") << QStringLiteral("X.T") << QStringList { "x.txt" };
        // A match inside a name counts: "mp" occurs in "empty" only.
        QTest::newRow("inside a name") << QStringLiteral("mp") << QStringList { "empty" };
        QTest::newRow("no match") << QStringLiteral("zzz") << QStringList {};
    }

    void filterShowsMatchingNamesOnly()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        Ui::MyDocument& ui = session.window().ui();
        // Sorted by name, descending: the filter keeps the order.
        ui.fileView->horizontalHeader()->sectionClicked(FileTableModel::column(FileTableModel::Column::Name));
        const QStringList sorted = session.tableNames();
        QCOMPARE(sorted, (QStringList { "x.txt", "empty", "a" }));
        // The status line and request count are taken before typing, so the checks below show that
        // filtering happens in the window alone.
        const QString status = ui.statusField->text();
        const int sent = session.requestCount();

        ui.filterField->setText(text);
        // The expected rows are the sorted names, kept only where listed in shown, so the test
        // asserts that the filter preserves the sort order.
        QStringList expected;
        for (const QString& name : sorted) {
            if (shown.contains(name))
                expected.append(name);
        }
        QCOMPARE(session.tableNames(), expected);
        // The listing, the status line and the server are untouched.
        QCOMPARE(ui.statusField->text(), status);
        // The listing still holds all three entries; only the view hides rows.
        QCOMPARE(session.controller().shownListing()->displayCount(), qsizetype(3));
        QCOMPARE(session.requestCount(), sent);

        // The selection and the commands work on the rows shown: selecting everything never takes
        // in a hidden entry, which a removal would otherwise reach.
        ui.fileView->selectAll();
        QCOMPARE(session.controller().fileView()->selectedRows().size(), int(expected.size()));
        if (!expected.isEmpty()) {
            // The row passed is the name's position in the unfiltered sorted list: for "mp",
            // "empty" is row 1, though it is the only row shown. The current file must then come
            // out as that name.
            ui.fileView->selectRows({ int(sorted.indexOf(expected.last())) });
            QCOMPARE(session.controller().edits().currentFileName(), expected.last());
        }

        // Escape in the field clears it: every row is back, in the same order.
        ui.filterField->setFocus();
        QTest::keyClick(ui.filterField, Qt::Key_Escape);
        QVERIFY(ui.filterField->text().isEmpty());
        QCOMPARE(session.tableNames(), sorted);
    }

    // With "t" typed, "a" is hidden, and typing "x" in the table still moves to x.txt among the
    // rows left.
    void filterKeepsTypeToSelectAndFindFocusesIt()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        Ui::MyDocument& ui = session.window().ui();
        ui.filterField->setText(QStringLiteral("t"));
        QCOMPARE(session.tableNames(), (QStringList { "empty", "x.txt" }));
        ui.fileView->setFocus();
        QTest::keyClicks(ui.fileView, QStringLiteral("x"));
        QCOMPARE(session.controller().edits().currentFileName(), QStringLiteral("x.txt"));

        // The window is activated first, since the focus checks are made right after the trigger,
        // with no wait.
        session.window().activateWindow();
        session.window().action(QStringLiteral("filterAction"))->trigger();
        QVERIFY(ui.filterField->hasFocus());
        // Triggering the action also selects the field's text, so typing replaces the filter.
        QCOMPARE(ui.filterField->selectedText(), QStringLiteral("t"));
        // A second Escape, on an empty field, goes back to the table.
        QTest::keyClick(ui.filterField, Qt::Key_Escape);
        // The first press only clears the text and focus stays in the field; the second moves it.
        QTest::keyClick(ui.filterField, Qt::Key_Escape);
        QVERIFY(ui.fileView->hasFocus());
    }

    // What a right click offers, beside the main menu: each item is the menu bar's own action, so
    // it is enabled exactly when the main menu's command is.
    void contextMenuFollowsTheMenuRules_data()
    {
        // items lists object names in menu order, with "|" for separators. enabled lists the items
        // that must be enabled; every other item must be disabled.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("enabled");
        // On a file, with an empty clipboard, Paste is shown but disabled.
        QTest::newRow("a file") << QStringLiteral("x.txt")
                                << QStringList { "openFileAction",      "editFileAction", "retrieveFileAction", "|",
                                                 "renameAction",        "chmodAction",    "removeAction",       "|",
                                                 "copyAction",          "cutAction",      "pasteAction",        "|",
                                                 "makeDirectoryAction", "reloadAction" }
                                << QStringList { "openFileAction", "editFileAction", "retrieveFileAction",
                                                 "renameAction",   "chmodAction",    "removeAction",
                                                 "copyAction",     "cutAction",      "makeDirectoryAction",
                                                 "reloadAction" };
        // On a directory, the open and edit items are left out and Paste is still disabled.
        QTest::newRow("a directory") << QStringLiteral("a")
                                     << QStringList { "retrieveFileAction", "|", "renameAction",        "chmodAction",
                                                      "removeAction",       "|", "copyAction",          "cutAction",
                                                      "pasteAction",        "|", "makeDirectoryAction", "reloadAction" }
                                     << QStringList { "retrieveFileAction",  "renameAction", "chmodAction",
                                                      "removeAction",        "copyAction",   "cutAction",
                                                      "makeDirectoryAction", "reloadAction" };
        // An empty target means a press below the last row: nothing is selected, both paste items
        // are disabled, and only adding a file, making a directory and reloading stay enabled.
        QTest::newRow("below the rows") << QString()
                                        << QStringList { "pasteAction", "pasteFromFinderAction", "addFileAction",
                                                         "|",           "makeDirectoryAction",   "reloadAction" }
                                        << QStringList { "addFileAction", "makeDirectoryAction", "reloadAction" };
        // "tree:" plus a name targets that child of the tree's first top-level node. Going up is
        // enabled there because the press opens /a.
        QTest::newRow("the tree") << QStringLiteral("tree:a")
                                  << QStringList { "addFileAction",       "pasteAction",  "pasteFromFinderAction", "|",
                                                   "makeDirectoryAction", "reloadAction", "parentDirectoryAction" }
                                  << QStringList { "addFileAction", "makeDirectoryAction", "reloadAction",
                                                   "parentDirectoryAction" };
    }

    void contextMenuFollowsTheMenuRules()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, items);
        QFETCH(QStringList, enabled);
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        // The clipboard is emptied, so the paste items are disabled in every row.
        QApplication::clipboard()->clear();
        DocumentWindow& window = session.window();
        Ui::MyDocument& ui = window.ui();
        // Another row is selected first: the press selects what it is on.
        session.selectNames({ "empty" });
        std::unique_ptr<QMenu> menu;
        // For a tree target, the node is found by display text among the children of the model's
        // first row; mid(5) drops the "tree:" prefix.
        if (target.startsWith(u"tree:")) {
            const QModelIndex root = ui.directoryView->model()->index(0, 0);
            QModelIndex node;
            for (int row = 0; row < ui.directoryView->model()->rowCount(root); ++row) {
                if (ui.directoryView->model()->index(row, 0, root).data().toString() == target.mid(5))
                    node = ui.directoryView->model()->index(row, 0, root);
            }
            QVERIFY(node.isValid());
            menu = window.contextMenus().treeMenu(ui.directoryView->visualRect(node).center(), true);
            // The press on the tree node makes /a the shown listing.
            QCOMPARE(session.controller().shownListing()->fullPath(), QStringLiteral("/a"));
        } else {
            // For an empty target indexOf gives -1, which goes unused, because the point then sits
            // 10 pixels in from the left and 2 above the viewport's bottom.
            const int row = int(session.tableNames().indexOf(target));
            const QPoint point = target.isEmpty()
                ? QPoint(10, ui.fileView->viewport()->height() - 2)
                : ui.fileView->visualRect(ui.fileView->model()->index(row, 1)).center();
            menu = window.contextMenus().tableMenu(point, true);
            // The press selects the row it lands on, replacing "empty". Below the rows the
            // selection is cleared and the current name is empty.
            QCOMPARE(session.controller().edits().currentFileName(), target);
            QCOMPARE(session.controller().fileView()->selectedRows().size(), target.isEmpty() ? 0 : 1);
        }
        QCOMPARE(actionNames(*menu), items);
        const QList<QAction*> main = menuBarActions(*window.menuBar());
        // Each item must be the menu bar's very QAction, compared by pointer, and its enabled
        // state must match the row's list.
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            QVERIFY2(main.contains(action), qPrintable(action->objectName()));
            QVERIFY2(action->isEnabled() == enabled.contains(action->objectName()), qPrintable(action->objectName()));
        }
    }

    void toolbarCarriesTheMenuCommands()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        auto* toolbar = session.window().findChild<QToolBar*>(QStringLiteral("mainToolBar"));
        QVERIFY(toolbar);
        QStringList names;
        const QList<QAction*> main = menuBarActions(*session.window().menuBar());
        // Separators are skipped; every other item must be the menu bar's action and carry an
        // icon.
        for (QAction* action : toolbar->actions()) {
            if (action->isSeparator())
                continue;
            names.append(action->objectName());
            QVERIFY(main.contains(action));
            QVERIFY2(!action->icon().isNull(), qPrintable(action->objectName()));
        }
        QCOMPARE(names,
                 (QStringList { "connectAction", "parentDirectoryAction", "reloadAction", "addFileAction",
                                "retrieveFileAction", "makeDirectoryAction", "removeAction" }));
        // The connect action's text follows the session state: Connect before connecting,
        // Disconnect after.
        QAction* connect = session.window().action(QStringLiteral("connectAction"));
        QCOMPARE(connect->text(), QStringLiteral("Connect"));
        QVERIFY(session.connect());
        QCOMPARE(connect->text(), QStringLiteral("Disconnect"));
        QVERIFY(session.window().action(QStringLiteral("reloadAction"))->isEnabled());
    }

    void helpNamesShortcutsAndVersions()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        // Each command and key sequence must appear as an exact pair in the help's list.
        const QList<std::pair<QString, QString>> shortcuts = HelpMenu::shortcuts(session.window());
        for (const auto& [command, keys] : { std::pair<QString, QString> { "Edit", "Ctrl+E" },
                                             { "Filter by name", "Ctrl+F" },
                                             { "Rename", "F2" },
                                             { "Keyboard Shortcuts", "F1" } })
            QVERIFY2(shortcuts.contains(std::pair { command, keys }), qPrintable(command));
        const QString about = HelpMenu::aboutText();
        // qVersion gives the Qt version loaded at run time, so the about text must name that one.
        QVERIFY(about.contains(QString::fromLatin1(qVersion())));
        QVERIFY(about.contains(u"OpenSSL"));
    }

    void firstWindowShowsEveryColumnWhole()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        const FileDropTableView* table = session.window().ui().fileView;
        // The widths of all the columns together must fit the viewport, so the first window shows
        // every column without scrolling.
        int total = 0;
        for (int column = 0; column < table->horizontalHeader()->count(); ++column)
            total += table->columnWidth(column);
        QVERIFY2(total <= table->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(total).arg(table->viewport()->width())));
        // The date column must be wider than the first row's date text, measured in the table's
        // font, so the date is not cut short.
        const int date = FileTableModel::column(FileTableModel::Column::Date);
        const QString shown = table->model()->index(0, date).data().toString();
        QVERIFY(table->columnWidth(date) > table->fontMetrics().horizontalAdvance(shown));
    }

    void layoutIsRestoredAfterReopening()
    {
        ScriptedPrompter prompter;
        ServerFixture server;
        QVERIFY(server.start());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("account.plumoxa"));
        PlumoAppDelegate delegate;
        const int owner = FileTableModel::column(FileTableModel::Column::Owner);
        const int size = FileTableModel::column(FileTableModel::Column::Size);
        QList<int> split;
        QSize windowSize;
        {
            // The first controller and its window live only in this block, so they are gone before
            // the document is reopened below.
            DocumentController framework(delegate);
            DocumentWindow* window = framework.newDocument();
            ConnectSettings setting;
            setting.setUrl(server.url());
            setting.setUserId(server.user());
            setting.setPassword(server.password());
            window->document().applyConnectionSetting(setting);
            // The document is saved and given its file name, so the reopening below finds it by
            // path.
            QVERIFY(window->document().writeToFile(path));
            window->document().setFileName(path);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            window->controller().connectButton();
            QVERIFY(window->controller().isConnected());
            window->resize(1100, 640);
            // The owner column is set to 131 pixels, which is read back after reopening.
            window->ui().fileView->setColumnWidth(owner, 131);
            // Size, descending: a click sorts ascending, the next one flips it.
            window->ui().fileView->horizontalHeader()->sectionClicked(size);
            window->ui().fileView->horizontalHeader()->sectionClicked(size);
            window->ui().splitView->setSizes({ 260, 800 });
            // The sizes are read back instead of taking {260, 800}, since the splitter can adjust
            // requested sizes to fit its space.
            split = window->ui().splitView->sizes();
            windowSize = window->size();
            QVERIFY(window->close());
        }
        DocumentController framework(delegate);
        DocumentWindow* window = framework.openDocument(path);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Window size, column width and splitter sizes must be back before connecting; the sort
        // order is checked only after connecting.
        QCOMPARE(window->size(), windowSize);
        QCOMPARE(window->ui().fileView->columnWidth(owner), 131);
        QCOMPARE(window->ui().splitView->sizes(), split);
        window->controller().connectButton();
        // QTRY_COMPARE keeps processing events until the listing reports the Size key or the
        // timeout passes.
        QTRY_COMPARE(window->controller().shownListing()->sortKey(), QStringLiteral("Size"));
        QVERIFY(!window->controller().shownListing()->isAscending());
        QCOMPARE(window->ui().fileView->horizontalHeader()->sortIndicatorSection(), size);
        window->close();
    }

    // Every control of the window carries a name for the desktop's assistive tools, and every
    // command of the toolbar and the context menus is also in the menu bar, which the keyboard
    // reaches (Alt and the menus' marked letters).
    void accessibleTreeNamesEveryControl()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        DocumentWindow& window = session.window();
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
        QVERIFY(root);
        QList<QAccessibleInterface*> all;
        walkAccessible(root, all);
        // Only these roles are checked for a name; nodes with any other role are passed over.
        const QList<QAccessible::Role> controls
            = { QAccessible::PushButton, QAccessible::EditableText, QAccessible::Table,   QAccessible::Tree,
                QAccessible::ToolBar,    QAccessible::ProgressBar,  QAccessible::MenuBar, QAccessible::StaticText };
        QSet<QAccessible::Role> seen;
        for (QAccessibleInterface* node : all) {
            // Invisible nodes are skipped, so hidden controls need no name.
            if (!controls.contains(node->role()) || node->state().invisible)
                continue;
            seen.insert(node->role());
            const QObject* object = node->object();
            // The failure message gives the role's number and the class of the object behind the
            // node, if there is one.
            const QString what = QStringLiteral("role %1 of %2")
                                     .arg(int(node->role()))
                                     .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QString());
            QVERIFY2(!node->text(QAccessible::Name).isEmpty(), qPrintable(what));
        }
        // A progress bar and static text are checked when visible but need not be present; each of
        // the other six roles must be seen at least once.
        for (const QAccessible::Role role : { QAccessible::PushButton, QAccessible::EditableText, QAccessible::Table,
                                              QAccessible::Tree, QAccessible::ToolBar, QAccessible::MenuBar })
            QVERIFY2(seen.contains(role), qPrintable(QString::number(int(role))));

        const QList<QAction*> main = menuBarActions(*window.menuBar());
        // Each top-level menu title carries an "&" that marks its Alt letter.
        for (QAction* top : window.menuBar()->actions())
            QVERIFY2(top->text().contains(u'&'), qPrintable(top->text()));
        // Toolbar actions and a file's table menu are gathered together, and each must be one of
        // the menu bar's own actions.
        QList<QAction*> elsewhere = window.findChild<QToolBar*>(QStringLiteral("mainToolBar"))->actions();
        // x.txt is selected first so that the table menu offers the file items.
        session.selectNames({ "x.txt" });
        const std::unique_ptr<QMenu> menu = window.contextMenus().tableMenu(QPoint(), false);
        elsewhere += menu->actions();
        for (QAction* action : std::as_const(elsewhere))
            QVERIFY2(action->isSeparator() || main.contains(action), qPrintable(action->objectName()));
    }
};

PLUMOXA_TEST(DesktopWindowTest);
#include "DesktopWindowTest.moc"
