/*
 * Checks which menu commands are disabled for each window state, plus how clipboard contents and
 * the exit flag feed that state. A data table pairs each rule with a MenuState and the expected
 * answer, and rules() sends every row through disabled(), which calls the matching MenuEnabler
 * predicate. Most states come from window(), which opens a document and then sets the connection,
 * the busy flag and the current directory. The clipboard test puts URLs on the real clipboard and
 * reads them back through MenuEnabler::stateOf.
 */
#include "app/MenuEnabler.h"
#include "app/MyDocument.h"
#include "support/TestRegistry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace {

// One value per predicate under test; the data table stores it as an int and rules() casts it
// back.
enum Rule {
    Close,
    ParentDirectory,
    PasteFromFinder,
    Paste,
    Mkdir,
    AddFile,
    RetrieveFile,
    Remove,
    Rename,
    Redo,
    Undo,
    OpenFile
};

// Returns the answer of the predicate that matches the rule; a value outside the enum falls
// through to true and counts as disabled.
bool disabled(Rule rule, const MenuState& state)
{
    switch (rule) {
    case Close:
        return MenuEnabler::cannotClose(state);
    case ParentDirectory:
        return MenuEnabler::cannotParentDirectory(state);
    case PasteFromFinder:
        return MenuEnabler::cannotPasteFromFinder(state);
    case Paste:
        return MenuEnabler::cannotPaste(state);
    case Mkdir:
        return MenuEnabler::cannotMkdir(state);
    case AddFile:
        return MenuEnabler::cannotAddFile(state);
    case RetrieveFile:
        return MenuEnabler::cannotRetrieveFile(state);
    case Remove:
        return MenuEnabler::cannotRemove(state);
    case Rename:
        return MenuEnabler::cannotRename(state);
    case Redo:
        return MenuEnabler::cannotRedo(state);
    case Undo:
        return MenuEnabler::cannotUndo(state);
    case OpenFile:
        return MenuEnabler::cannotOpenFile(state);
    }
    return true;
}

// The default directory "/a" is not the root, so ParentDirectory stays enabled unless the
// connection or the busy flag blocks it.
MenuState window(bool connected, bool busy, const QString& directory = QStringLiteral("/a"))
{
    MenuState state;
    state.hasDocument = true;
    state.connected = connected;
    state.busy = busy;
    state.currentDirectory = directory;
    return state;
}

} // namespace

// Lets MenuState be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(MenuState)

class MenuEnablerTest : public QObject
{
    Q_OBJECT

private slots:
    void rules_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<MenuState>("state");
        QTest::addColumn<bool>("disabled");

        // A default MenuState has no document, and every rule must be disabled; addRow puts the
        // rule number in each row name, e.g. Paste gives "no document, rule 3".
        const MenuState none;
        for (const Rule rule : { Close, ParentDirectory, PasteFromFinder, Paste, Mkdir, AddFile, RetrieveFile, Remove,
                                 Rename, Redo, Undo, OpenFile })
            QTest::addRow("no document, rule %d", int(rule)) << int(rule) << none << true;

        QTest::newRow("close when idle") << int(Close) << window(true, false) << false;
        QTest::newRow("close when busy") << int(Close) << window(false, true) << true;
        // "/" has no parent, so the command is off even when connected and idle.
        QTest::newRow("parent at the root") << int(ParentDirectory) << window(true, false, "/") << true;
        QTest::newRow("parent in /a") << int(ParentDirectory) << window(true, false) << false;
        QTest::newRow("parent when busy") << int(ParentDirectory) << window(true, true) << true;
        QTest::newRow("parent when disconnected") << int(ParentDirectory) << window(false, false) << true;

        // Each row holds its own copy of the state, so clearing busy afterwards changes only the
        // rows added later.
        MenuState namesBusy = window(true, true);
        namesBusy.fileNamesOnClipboard = true;
        // A second operation would drive the window's client from two threads at once.
        QTest::newRow("desktop paste, connected and busy, names") << int(PasteFromFinder) << namesBusy << true;
        namesBusy.busy = false;
        QTest::newRow("desktop paste, connected, names") << int(PasteFromFinder) << namesBusy << false;
        QTest::newRow("desktop paste, connected, no names") << int(PasteFromFinder) << window(true, false) << true;
        // With no connection and no busy flag, the rule is expected to be enabled even with no
        // file names on the clipboard.
        QTest::newRow("desktop paste, disconnected, idle") << int(PasteFromFinder) << window(false, false) << false;
        QTest::newRow("desktop paste, disconnected, busy") << int(PasteFromFinder) << window(false, true) << true;

        // A copyCount of 2 marks a filled buffer; the window() state stands for an empty one.
        MenuState copied = window(true, true);
        copied.copyCount = 2;
        QTest::newRow("paste, connected, empty buffer") << int(Paste) << window(true, false) << true;
        QTest::newRow("paste, connected and busy, a buffer") << int(Paste) << copied << true;
        copied.busy = false;
        QTest::newRow("paste, connected, a buffer") << int(Paste) << copied << false;
        QTest::newRow("paste, disconnected, idle") << int(Paste) << window(false, false) << false;

        QTest::newRow("mkdir, disconnected") << int(Mkdir) << window(false, false) << true;
        QTest::newRow("mkdir, connected") << int(Mkdir) << window(true, false) << false;
        QTest::newRow("mkdir, busy") << int(Mkdir) << window(true, true) << true;

        QTest::newRow("upload, disconnected") << int(AddFile) << window(false, false) << true;
        QTest::newRow("upload, connected") << int(AddFile) << window(true, false) << false;
        QTest::newRow("upload, busy") << int(AddFile) << window(true, true) << true;

        MenuState two = window(true, false);
        two.selectionCount = 2;
        // Remove and download accept any number of selected rows above zero, while rename needs
        // exactly one.
        QTest::newRow("remove, nothing selected") << int(Remove) << window(true, false) << true;
        QTest::newRow("remove, two rows") << int(Remove) << two << false;
        QTest::newRow("rename, two rows") << int(Rename) << two << true;
        QTest::newRow("download, nothing selected") << int(RetrieveFile) << window(true, false) << true;
        QTest::newRow("download, two rows") << int(RetrieveFile) << two << false;
        two.busy = true;
        QTest::newRow("download, two rows, busy") << int(RetrieveFile) << two << true;
        two.busy = false;
        MenuState one = two;
        one.selectionCount = 1;
        QTest::newRow("rename, one row") << int(Rename) << one << false;
        one.busy = true;
        QTest::newRow("rename, one row, busy") << int(Rename) << one << true;

        // Open needs exactly one selected row that is a file; a directory, two files, a busy
        // window or a lost connection each turn it off.
        MenuState oneFile = window(true, false);
        oneFile.selectionCount = 1;
        oneFile.selectedFileCount = 1;
        QTest::newRow("open, one file") << int(OpenFile) << oneFile << false;
        MenuState oneDirectory = oneFile;
        oneDirectory.selectedFileCount = 0;
        QTest::newRow("open, one directory") << int(OpenFile) << oneDirectory << true;
        MenuState twoFiles = oneFile;
        twoFiles.selectionCount = twoFiles.selectedFileCount = 2;
        QTest::newRow("open, two files") << int(OpenFile) << twoFiles << true;
        oneFile.busy = true;
        QTest::newRow("open, one file, busy") << int(OpenFile) << oneFile << true;
        oneFile.busy = false;
        oneFile.connected = false;
        QTest::newRow("open, one file, disconnected") << int(OpenFile) << oneFile << true;

        // Undo and redo are expected to be enabled only while disconnected: canRedoCnt 1 gives
        // something to redo and modified something to undo, and connecting turns both off.
        MenuState undone = window(false, false);
        undone.canRedoCnt = 1;
        undone.modified = true;
        QTest::newRow("redo, nothing undone") << int(Redo) << window(false, false) << true;
        QTest::newRow("redo, disconnected") << int(Redo) << undone << false;
        QTest::newRow("undo, changed, disconnected") << int(Undo) << undone << false;
        undone.connected = true;
        QTest::newRow("redo, connected") << int(Redo) << undone << true;
        QTest::newRow("undo, changed, connected") << int(Undo) << undone << true;
        QTest::newRow("undo, unchanged") << int(Undo) << window(false, false) << true;
    }

    void rules()
    {
        QFETCH(int, rule);
        QFETCH(MenuState, state);
        QFETCH(bool, disabled);
        // The leading :: is needed because the local `disabled` made by QFETCH hides the free
        // function.
        QCOMPARE(::disabled(Rule(rule), state), disabled);
    }

    // Paste from the file manager counts only local files on the clipboard: a web address alone
    // is nothing to upload.
    void fileNamesOnTheClipboard_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<bool>("fileNames");
        QTest::newRow("a local file") << QList<QUrl> { QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")) } << true;
        QTest::newRow("a web address") << QList<QUrl> { QUrl(QStringLiteral("https://example.com/a.txt")) } << false;
        QTest::newRow("a web address and a local file") << QList<QUrl> { QUrl(QStringLiteral("https://example.com/")),
                                                                         QUrl::fromLocalFile(QStringLiteral("/tmp/b")) }
                                                        << true;
        QTest::newRow("nothing") << QList<QUrl> {} << false;
    }
    void fileNamesOnTheClipboard()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(bool, fileNames);
        // The clipboard takes ownership of the QMimeData, so it is not deleted here; the document
        // reads the application's real clipboard.
        auto* data = new QMimeData;
        data->setUrls(urls);
        QGuiApplication::clipboard()->setMimeData(data);
        MyDocument document;
        QCOMPARE(MenuEnabler::stateOf(&document).fileNamesOnClipboard, fileNames);
    }

    void quitFollowsCanExit()
    {
        MenuEnabler enabler;
        // A fresh enabler allows exit until setCanExit(false) is called.
        QVERIFY(!enabler.cannotExit());
        enabler.setCanExit(false);
        QVERIFY(enabler.cannotExit());
    }
};

PLUMOXA_TEST(MenuEnablerTest);
#include "MenuEnablerTest.moc"
