/*
 * Tests the window's transfers end to end against the fixture server. It covers uploads through
 * the open panel, drops and pastes, downloads through save panels or into a dropped-on folder,
 * conflict questions, cancel, and the window's state during and after an operation. Each
 * ScriptedPrompter is primed before the operation with the paths and skip-or-overwrite answers it
 * will hand out. Its onConflict hook runs off the GUI thread while a question is pending, so it
 * reaches the window through BlockingQueuedConnection. Every test waits with waitIdle() before
 * comparing files and calling verifyRestored().
 */
#include "SessionWindow.h"

#include "app/DocumentWindow.h"
#include "app/MyDocument.h"
#include "session/ViewController.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"
#include "ui/FileDropTableView.h"

#include "ui_MyDocument.h"

#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <atomic>
#include <stdexcept>

namespace {

// Scripts the conflict answers: 's' skip, 'o' overwrite; capitals apply to the rest.
void answerConflicts(ScriptedPrompter& prompter, const QString& answers)
{
    // A lowercase or uppercase 's' scripts skip and any other letter scripts overwrite. An
    // uppercase letter also applies the answer to the rest, so "S" answers every later conflict
    // with a single question.
    for (const QChar answer : answers)
        prompter.answerSkipOrOverwrite(answer.toLower() == u's', answer.isUpper());
}

QStringList conflicts(const ScriptedPrompter& prompter)
{
    // filter keeps panels containing the text, for example "conflict:z.txt"; the result lists the
    // conflict questions in the order asked.
    return prompter.panels().filter(QStringLiteral("conflict:"));
}

QString remote(SessionWindow& session, const QString& path)
{
    // Maps a server path such as "a/y.txt" to its file under the fixture's temporary root, so the
    // server side can be read directly on disk.
    return QDir(session.server().rootPath()).filePath(path);
}

// The names in a local folder, hidden ones included, sorted.
QStringList namesIn(const QString& folder)
{
    // NoDotAndDotDot drops "." and "..", and QDir::Name sorts the result, so comparisons do not
    // depend on the file system's order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// What the window looks like while its operation waits for an answer, read on the GUI thread.
struct BusyLook
{
    // Set to true only inside lookAt's queued call, so a test can tell whether the hook ran at
    // all.
    bool read = false;
    // Every other default is the opposite of what a busy window shows, so a look that was never
    // read fails each of those checks.
    bool connectEnabled = true;
    bool cancelEnabled = false;
    bool tableEnabled = true;
    bool closeButton = true;
    bool quitEnabled = true;
    bool closed = true;
    QString progress;
    QString bar;
};

BusyLook lookAt(SessionWindow& session)
{
    BusyLook look;
    // Blocks the calling thread until the GUI thread has run the lambda. It must therefore be
    // called from a thread other than the window's, or the call would never return.
    QMetaObject::invokeMethod(
        &session.window(),
        [&] {
            Ui::MyDocument& ui = session.window().ui();
            look.read = true;
            look.connectEnabled = ui.connectButton->isEnabled();
            look.cancelEnabled = ui.cancelButton->isEnabled();
            look.tableEnabled = ui.fileView->isEnabled();
            look.closeButton = session.window().windowFlags().testFlag(Qt::WindowCloseButtonHint);
            // Menus are refreshed first so quitAction's enabled state reflects the running
            // operation rather than a stale one.
            session.window().updateMenus();
            look.quitEnabled = session.window().action(QStringLiteral("quitAction"))->isEnabled();
            // The result of close() is recorded; a busy window must refuse it, leaving closed
            // false and the window open.
            look.closed = session.window().close();
            look.progress = ui.progress->text();
            // The format is read only while the bar is visible, so a hidden bar gives an empty
            // string.
            look.bar = ui.progressBar->isVisible() ? ui.progressBar->format() : QString();
        },
        Qt::BlockingQueuedConnection);
    return look;
}

// A drag of local files entering the table, as the file manager's would; true when it is taken.
bool dragEnter(FileDropTableView& table, QMimeData& drag)
{
    // Sends a copy drag with the left button to the viewport's center; whether the event ends up
    // accepted tells if the table took the drag.
    QDragEnterEvent enter(table.viewport()->rect().center(), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table.viewport(), &enter);
    return enter.isAccepted();
}

void clickCancel(SessionWindow& session)
{
    // Clicks Cancel on the GUI thread and waits for the click to finish before the hook returns to
    // the operation.
    QMetaObject::invokeMethod(session.window().ui().cancelButton, &QPushButton::click, Qt::BlockingQueuedConnection);
}

} // namespace

class TransferTest : public QObject
{
    Q_OBJECT

private slots:
    void uploadMergesATreeAndAsksAtConflicts_data()
    {
        QTest::addColumn<QString>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QByteArray>("z");
        QTest::addColumn<QByteArray>("y");

        // The local tree meets the remote a/b/z.txt first, then a/y.txt.
        QTest::newRow("skip, then overwrite") << "so" << 2 << QByteArray("zzz") << QByteArray("new y");
        QTest::newRow("overwrite, then skip") << "os" << 2 << QByteArray("new z") << QByteArray("yy");
        // A single skip-all at z.txt also covers y.txt, so only one question is asked and both
        // files keep their old bytes.
        QTest::newRow("skip all") << "S" << 1 << QByteArray("zzz") << QByteArray("yy");
        QTest::newRow("overwrite all") << "O" << 1 << QByteArray("new z") << QByteArray("new y");
    }
    // Uploads a local "a" that clashes with the remote a/b/z.txt and a/y.txt, adds new files and a
    // new folder, and adds hidden items at two depths. It then checks the answers, the hidden
    // items and the new selection.
    void uploadMergesATreeAndAsksAtConflicts()
    {
        QFETCH(QString, answers);
        QFETCH(int, questions);
        QFETCH(QByteArray, z);
        QFETCH(QByteArray, y);

        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        QTemporaryDir local;
        const QString tree = local.filePath("a");
        TestFiles::writeFile(tree + "/y.txt", "new y");
        TestFiles::writeFile(tree + "/new.txt", "n");
        TestFiles::writeFile(tree + "/.secret", "s");
        TestFiles::writeFile(tree + "/b/z.txt", "new z");
        TestFiles::writeFile(tree + "/b/.cache/deep.txt", "h");
        TestFiles::writeFile(tree + "/sub/deep.txt", "d");
        // The open panel hands back the folder itself, so the whole tree is uploaded into the
        // shown directory "/".
        prompter.answerPath(tree);
        answerConflicts(prompter, answers);

        session.controller().transfers().addFile();
        // addFile() returns while the upload still runs, so the window cannot close until
        // waitIdle() succeeds.
        QVERIFY(!session.controller().canClose());
        QVERIFY(session.waitIdle());

        session.verifyRestored();
        QCOMPARE(conflicts(prompter).size(), questions);
        // z.txt is asked about first, which shows the walk enters b/ before it reaches y.txt.
        QCOMPARE(conflicts(prompter).first(), QStringLiteral("conflict:z.txt"));
        QCOMPARE(TestFiles::readFile(remote(session, "a/b/z.txt")), z);
        QCOMPARE(TestFiles::readFile(remote(session, "a/y.txt")), y);
        QCOMPARE(TestFiles::readFile(remote(session, "a/new.txt")), QByteArray("n"));
        QCOMPARE(TestFiles::readFile(remote(session, "a/sub/deep.txt")), QByteArray("d"));
        // Hidden items stay home, at any depth.
        QVERIFY(!QFileInfo::exists(remote(session, "a/.secret")));
        QVERIFY(!QFileInfo::exists(remote(session, "a/b/.cache")));
        QVERIFY(prompter.messages().isEmpty());
        // The shown directory is listed again with the upload selected.
        QCOMPARE(session.controller().shownListing()->fullPath(), QStringLiteral("/"));
        const QList<int> selected = session.window().ui().fileView->selectedRows();
        // Only the uploaded "a" is selected after the listing is refreshed.
        QCOMPARE(selected, QList<int> { int(session.tableNames().indexOf("a")) });
    }

    // A folder holding doc/ beside doc.txt, uploaded by the window with the whole tree expanded:
    // doc.txt goes beside doc/, never into it, and only a name of its own is asked about.
    void uploadOfPrefixNamedSiblings_data()
    {
        // "fileExists" puts an old proj/doc.txt on the server; "answers" and "fileAfter" are its
        // conflict answer and its expected bytes.
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QByteArray>("fileAfter");
        QTest::newRow("nothing in the way") << false << "" << QByteArray("top");
        QTest::newRow("doc.txt exists, skipped") << true << "s" << QByteArray("old");
        QTest::newRow("doc.txt exists, overwritten") << true << "o" << QByteArray("top");
    }
    // Opening /proj and /proj/doc, returning to "/" and expanding everything means the tree
    // already knows /proj/doc when doc.txt, whose name starts with "doc", goes up.
    void uploadOfPrefixNamedSiblings()
    {
        QFETCH(bool, fileExists);
        QFETCH(QString, answers);
        QFETCH(QByteArray, fileAfter);
        ScriptedPrompter prompter;
        SessionWindow session;
        // A remote doc.txt inside doc/ must keep "keep", so an upload that wrongly went into doc/
        // would show up here.
        TestFiles::writeFile(remote(session, "proj/doc/doc.txt"), "keep");
        if (fileExists)
            TestFiles::writeFile(remote(session, "proj/doc.txt"), "old");
        QVERIFY(session.start());
        QVERIFY(session.connect());
        QVERIFY(session.open(QStringLiteral("/proj")));
        QVERIFY(session.open(QStringLiteral("/proj/doc")));
        QVERIFY(session.open(QStringLiteral("/")));
        session.window().ui().directoryView->expandAll();
        QTemporaryDir local;
        TestFiles::writeFile(local.filePath("proj/doc/inner.txt"), "inner");
        TestFiles::writeFile(local.filePath("proj/doc.txt"), "top");
        prompter.answerPath(local.filePath("proj"));
        answerConflicts(prompter, answers);

        session.controller().transfers().addFile();
        QVERIFY(session.waitIdle());

        // The existing folders proj and doc are merged without a question; only a clashing doc.txt
        // is asked about.
        QCOMPARE(conflicts(prompter), answers.isEmpty() ? QStringList() : QStringList { "conflict:doc.txt" });
        QCOMPARE(TestFiles::readFile(remote(session, "proj/doc/doc.txt")), QByteArray("keep"));
        QCOMPARE(TestFiles::readFile(remote(session, "proj/doc/inner.txt")), QByteArray("inner"));
        QCOMPARE(TestFiles::readFile(remote(session, "proj/doc.txt")), fileAfter);
        QVERIFY(prompter.messages().isEmpty());
        session.verifyRestored();
    }

    // The same layout downloaded by the window: each file lands in its own folder.
    void downloadOfPrefixNamedSiblings()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        TestFiles::writeFile(remote(session, "proj/doc/inner.txt"), "inner");
        TestFiles::writeFile(remote(session, "proj/doc.txt"), "top");
        QVERIFY(session.start());
        QVERIFY(session.connect());
        session.window().ui().directoryView->expandAll();
        QTemporaryDir local;
        TestFiles::writeFile(local.filePath("proj/doc/doc.txt"), "keep");
        session.selectNames({ "proj" });

        // Downloads the selected "proj" into the local folder as if it had been dropped there,
        // with no save panel.
        session.controller().transfers().retrieveDroppedFile(local.path());
        QVERIFY(session.waitIdle());

        QCOMPARE(TestFiles::readFile(local.filePath("proj/doc.txt")), QByteArray("top"));
        QCOMPARE(TestFiles::readFile(local.filePath("proj/doc/doc.txt")), QByteArray("keep"));
        QCOMPARE(TestFiles::readFile(local.filePath("proj/doc/inner.txt")), QByteArray("inner"));
        QVERIFY(conflicts(prompter).isEmpty());
        QVERIFY(prompter.messages().isEmpty());
        session.verifyRestored();
    }

    // A dropped link to nothing is passed over like a missing path, not sent as an empty file.
    void aDanglingLinkIsNotUploaded()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        QTemporaryDir local;
        // QFile::link(target, name) makes dangling.txt point at "nowhere", which never exists; the
        // same is done one level down inside "up".
        QVERIFY(QFile::link(local.filePath("nowhere"), local.filePath("dangling.txt")));
        TestFiles::writeFile(local.filePath("up/real.txt"), "r");
        QVERIFY(QFile::link(local.filePath("nowhere"), local.filePath("up/dangling.txt")));
        QMimeData drop;
        drop.setUrls(
            { QUrl::fromLocalFile(local.filePath("dangling.txt")), QUrl::fromLocalFile(local.filePath("up")) });
        FileDisplayCollection* shown = session.controller().shownListing();
        // The drop is accepted even though one of its entries is a dangling link.
        QVERIFY(session.controller().droppedFromFinder(drop, *shown));
        QVERIFY(session.waitIdle());

        QVERIFY(!QFileInfo(remote(session, "dangling.txt")).exists());
        QVERIFY(!QFileInfo(remote(session, "up/dangling.txt")).exists());
        QCOMPARE(TestFiles::readFile(remote(session, "up/real.txt")), QByteArray("r"));
        QVERIFY(prompter.messages().isEmpty());
        session.verifyRestored();
    }

    // Uploads x.txt twice over the remote x.txt. The first run answers skip-all, but the second
    // must still ask, so an answer for the rest lasts only one operation. Its overwrite leaves
    // "new x".
    void firstConflictOfEachOperationIsAsked()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        QTemporaryDir local;
        TestFiles::writeFile(local.filePath("x.txt"), "new x");

        for (const QString& answer : { QStringLiteral("S"), QStringLiteral("o") }) {
            // Clears the previous run's record so each comparison sees only that operation's
            // conflicts.
            prompter.clear();
            prompter.answerPath(local.filePath("x.txt"));
            answerConflicts(prompter, answer);
            session.controller().transfers().addFile();
            QVERIFY(session.waitIdle());
            QCOMPARE(conflicts(prompter), QStringList { "conflict:x.txt" });
        }
        QCOMPARE(TestFiles::readFile(remote(session, "x.txt")), QByteArray("new x"));
    }

    void folderOverARemoteFile_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("skip sends nothing for the tree") << "s";
        QTest::newRow("overwrite removes the file") << "o";
    }
    // A local folder named x.txt meets the remote file x.txt. Skip leaves the file and sends no
    // MKD; overwrite replaces it with a directory holding inner.txt.
    void folderOverARemoteFile()
    {
        QFETCH(QString, answer);
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        QTemporaryDir local;
        TestFiles::writeFile(local.filePath("x.txt/inner.txt"), "i");
        prompter.answerPath(local.filePath("x.txt"));
        answerConflicts(prompter, answer);

        session.controller().transfers().addFile();
        QVERIFY(session.waitIdle());

        QCOMPARE(conflicts(prompter), QStringList { "conflict:x.txt" });
        if (answer == u"s") {
            QCOMPARE(TestFiles::readFile(remote(session, "x.txt")), QByteArray("x"));
            QVERIFY(!session.server().log().contains(QStringLiteral("cmd=MKD")));
        } else {
            QVERIFY(QFileInfo(remote(session, "x.txt")).isDir());
            QCOMPARE(TestFiles::readFile(remote(session, "x.txt/inner.txt")), QByteArray("i"));
        }
        session.verifyRestored();
    }

    // Overwrites the one clashing file, a/0.txt, and presses Cancel while its question is pending.
    // It checks how the window looked then, that 0.txt still goes up, and that 1.txt and 2.txt
    // never do.
    void cancelStopsAfterTheCurrentFileAndTheWindowIsBusyMeanwhile()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        TestFiles::writeFile(remote(session, "a/0.txt"), "old");
        QVERIFY(session.start());
        QVERIFY(session.connect());
        QTemporaryDir local;
        for (const char* name : { "0.txt", "1.txt", "2.txt" })
            TestFiles::writeFile(local.filePath(QStringLiteral("a/") + name), "new");
        prompter.answerPath(local.filePath("a"));
        // false scripts overwrite for this single question, with no rest-of-operation answer.
        prompter.answerSkipOrOverwrite(false);
        BusyLook look;
        // The snapshot and the Cancel click both happen while the question holds the operation, so
        // they see the busy window.
        prompter.onConflict([&](const QString&) {
            look = lookAt(session);
            clickCancel(session);
        });

        session.controller().transfers().addFile();
        QVERIFY(session.waitIdle());

        QVERIFY(look.read);
        QVERIFY(!look.connectEnabled);
        QVERIFY(look.cancelEnabled);
        QVERIFY(!look.tableEnabled);
        QVERIFY(!look.closeButton);
        QVERIFY(!look.quitEnabled);
        QVERIFY(!look.closed);
        // The answered file goes up; the cancel is honoured right after it.
        QCOMPARE(TestFiles::readFile(remote(session, "a/0.txt")), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(remote(session, "a/1.txt")));
        QVERIFY(!QFileInfo::exists(remote(session, "a/2.txt")));
        session.verifyRestored();
        // The close attempted while busy was refused: the window is still shown and Quit is
        // enabled again.
        QVERIFY(session.window().action(QStringLiteral("quitAction"))->isEnabled());
        QVERIFY(session.window().isVisible());
    }

    // Uploads a folder containing a 64 * 1024 = 65,536-byte file whose name has a control
    // character, and skips the clashing y.txt. When y.txt's question is asked, the bar must still
    // name that file with the control byte written as the text \x1b.
    void progressShowsTheFileWithControlCharactersEscaped()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        QTemporaryDir local;
        TestFiles::writeFile(local.filePath("a/e\x1b[2Jx.txt"), QByteArray(64 * 1024, 'e'));
        TestFiles::writeFile(local.filePath("a/y.txt"), "new y");
        prompter.answerPath(local.filePath("a"));
        // true scripts skip, so y.txt keeps its remote bytes.
        prompter.answerSkipOrOverwrite(true);
        BusyLook look;
        prompter.onConflict([&](const QString&) { look = lookAt(session); });

        session.controller().transfers().addFile();
        QVERIFY(session.waitIdle());

        // The progress text is the key's own text in English; the bar names the file.
        QCOMPARE(look.progress, QStringLiteral("Storing:"));
        QVERIFY2(look.bar.startsWith(QStringLiteral("e\\x1b[2Jx.txt: ")), qPrintable(look.bar));
        session.verifyRestored();
    }

    // Downloads three selected files, one save panel each. The second panel is answered with an
    // empty path, so p2.txt is not saved, and p3.txt is saved under the name third.txt.
    void retrieveAsksASavePanelPerEntry()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        for (const char* name : { "p1.txt", "p2.txt", "p3.txt" })
            TestFiles::writeFile(remote(session, QString::fromLatin1(name)), name);
        QVERIFY(session.start());
        QVERIFY(session.connect());
        QTemporaryDir local;
        prompter.answerPath(local.filePath("p1.txt"));
        // An empty path is the answer for the second panel; no p2.txt is written and the third
        // panel is still shown.
        prompter.answerPath(QString());
        prompter.answerPath(local.filePath("third.txt"));
        session.selectNames({ "p1.txt", "p2.txt", "p3.txt" });

        session.controller().transfers().retrieveFile();
        QVERIFY(session.waitIdle());

        const QStringList panels = prompter.panels();
        QCOMPARE(panels.size(), 3);
        // Panel text has the form "save:<folder>|<proposed name>"; the first panel's folder is not
        // fixed, so only its two ends are checked.
        QVERIFY(panels.at(0).startsWith(QStringLiteral("save:")) && panels.at(0).endsWith(QStringLiteral("|p1.txt")));
        // The next panel starts where the last file went.
        const QString folder = QDir(local.path()).absolutePath() + u'/';
        QCOMPARE(panels.at(1), u"save:" + folder + u"|p2.txt");
        QCOMPARE(panels.at(2), u"save:" + folder + u"|p3.txt");
        QCOMPARE(namesIn(local.path()), QStringList({ "p1.txt", "third.txt" }));
        QCOMPARE(TestFiles::readFile(local.filePath("third.txt")), QByteArray("p3.txt"));
        QVERIFY(prompter.messages().isEmpty());
        session.verifyRestored();
    }

    // A file selected after a folder comes from the shown directory, not from the last one the
    // folder's walk visited (which holds a file of the same name here).
    void aFileAfterAFolderComesFromTheShownDirectory()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        // Both folders walked by the download hold an x.txt with other bytes, so taking the file
        // from the walk's last folder would show up as "not this one".
        for (const char* folder : { "a/b", "a/c" })
            TestFiles::writeFile(remote(session, QString::fromLatin1(folder) + "/x.txt"), "not this one");
        QVERIFY(session.start());
        QVERIFY(session.connect());
        QTemporaryDir local;
        // The first panel answers for folder a, the second for x.txt, in selection order.
        prompter.answerPath(local.filePath("a"));
        prompter.answerPath(local.filePath("x.txt"));
        session.selectNames({ "a", "x.txt" });

        session.controller().transfers().retrieveFile();
        QVERIFY(session.waitIdle());

        QCOMPARE(TestFiles::readFile(local.filePath("a/b/z.txt")), QByteArray("zzz"));
        QCOMPARE(TestFiles::readFile(local.filePath("x.txt")), QByteArray("x"));
        QVERIFY(prompter.messages().isEmpty());
        session.verifyRestored();
    }

    void droppedFolderDownload_data()
    {
        QTest::addColumn<QString>("existing"); // "", "folder" or "file"
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QStringList>("names");

        const QStringList tree { "b", "c", "y.txt" };
        // "existing" puts nothing, a folder holding keep.txt, or a plain file at the local "a"; an
        // empty "names" means the file must survive.
        QTest::newRow("new folder") << ""
                                    << "" << tree;
        QTest::newRow("merged into a folder") << "folder"
                                              << "" << QStringList { "b", "c", "keep.txt", "y.txt" };
        // A local file "a" overwritten by the folder leaves just the downloaded tree.
        QTest::newRow("a file replaced by the folder") << "file"
                                                       << "o" << tree;
        QTest::newRow("a file kept") << "file"
                                     << "s" << QStringList();
    }
    // Downloads the remote "a" into a temporary folder prepared as the row says. A folder is
    // merged without a question, and a file raises one question per scripted answer. Afterwards
    // the client must be back in "/".
    void droppedFolderDownload()
    {
        QFETCH(QString, existing);
        QFETCH(QString, answers);
        QFETCH(QStringList, names);

        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        QTemporaryDir destination;
        const QString target = destination.filePath("a");
        if (existing == u"folder")
            TestFiles::writeFile(target + "/keep.txt", "k");
        else if (existing == u"file")
            TestFiles::writeFile(target, "a file");
        answerConflicts(prompter, answers);
        session.selectNames({ "a" });

        session.controller().transfers().retrieveDroppedFile(destination.path());
        QVERIFY(session.waitIdle());

        // One question per scripted answer: none for a merge, one when a file stands where the
        // folder goes.
        QCOMPARE(conflicts(prompter).size(), answers.size());
        if (names.isEmpty()) {
            QCOMPARE(TestFiles::readFile(target), QByteArray("a file"));
        } else {
            QCOMPARE(namesIn(target), names);
            QCOMPARE(TestFiles::readFile(target + "/b/z.txt"), QByteArray("zzz"));
        }
        QCOMPARE(session.controller().client().currentDirectory(), QStringLiteral("/"));
        QVERIFY(prompter.messages().isEmpty());
        session.verifyRestored();
    }

    // A drag naming a missing file is refused with no drag frame. A good drag of a folder and a
    // file is accepted, shows the frame, and drops with the frame cleared. Both items upload into
    // the shown directory and end up selected.
    void dropsFromTheFileManager()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        QTemporaryDir local;
        TestFiles::writeFile(local.filePath("t/inner.txt"), "i");
        TestFiles::writeFile(local.filePath("after.txt"), "f");
        FileDropTableView* table = session.window().ui().fileView;

        // A drag naming a file that is gone is refused, without the frame.
        QMimeData stale;
        stale.setUrls(
            { QUrl::fromLocalFile(local.filePath("after.txt")), QUrl::fromLocalFile(local.filePath("gone.txt")) });
        QVERIFY(!dragEnter(*table, stale));
        QVERIFY(!table->isInDragging());

        QMimeData drag;
        drag.setUrls({ QUrl::fromLocalFile(local.filePath("t")), QUrl::fromLocalFile(local.filePath("after.txt")) });
        QVERIFY(dragEnter(*table, drag));
        QVERIFY(table->isInDragging());
        QDropEvent drop(table->viewport()->rect().center(), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        QVERIFY(!table->isInDragging());
        QVERIFY(session.waitIdle());

        // The file after the folder lands in the shown directory, not in the folder's last one.
        QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.messages().join(u',') + session.server().log()));
        QCOMPARE(TestFiles::readFile(remote(session, "t/inner.txt")), QByteArray("i"));
        QCOMPARE(TestFiles::readFile(remote(session, "after.txt")), QByteArray("f"));
        QVERIFY(session.tableNames().contains(QStringLiteral("after.txt")));
        // Two rows are selected: the uploaded folder t and after.txt.
        QCOMPARE(session.window().ui().fileView->selectedRows().size(), 2);
        session.verifyRestored();
    }

    void pasteOfFileNamesUploadsThem()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        QTemporaryDir local;
        TestFiles::writeFile(local.filePath("pasted.txt"), "p");
        // The clipboard takes ownership of the mime data, so it is not deleted here.
        auto* names = new QMimeData;
        names->setUrls({ QUrl::fromLocalFile(local.filePath("pasted.txt")) });
        QGuiApplication::clipboard()->setMimeData(names);
        // Menus are refreshed so the paste action's enabled state reflects the new clipboard.
        session.window().updateMenus();
        QVERIFY(session.window().action(QStringLiteral("pasteFromFinderAction"))->isEnabled());

        session.window().action(QStringLiteral("pasteFromFinderAction"))->trigger();
        QVERIFY(session.waitIdle());

        QCOMPARE(TestFiles::readFile(remote(session, "pasted.txt")), QByteArray("p"));
        QVERIFY(session.tableNames().contains(QStringLiteral("pasted.txt")));
        // Clears the clipboard so its file URL does not carry into later tests.
        QGuiApplication::clipboard()->clear();
        session.verifyRestored();
    }

    // A body that throws straight away must still return the window to its idle state with the
    // connection kept.
    void anEscapingExceptionStillRestoresTheWindow()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        // The body throws before the operation does anything.
        QVERIFY(session.controller().transfers().start([] { throw std::runtime_error("escapes the body"); }));
        QVERIFY(session.waitIdle());
        session.verifyRestored();
        QVERIFY(session.controller().isConnected());
    }

    // Reload, Parent Directory and a double click pressed while a folder downloads change
    // nothing: every file arrives with its own bytes, none with those of a same-named file of the
    // directory the window shows.
    void commandsPressedDuringADownloadDoNotSpoilIt()
    {
        // Twenty files share their names between the root and d/ with different bytes. While the
        // first question holds the download, the hook presses reload, parent, change directory and
        // a double click on /a. No request may go out meanwhile, and every file must arrive from
        // d/.
        ScriptedPrompter prompter;
        SessionWindow session;
        for (int i = 0; i < 20; ++i) {
            const QString name = QStringLiteral("f%1.txt").arg(i);
            TestFiles::writeFile(remote(session, name), "root " + name.toUtf8());
            TestFiles::writeFile(remote(session, "d/" + name), "folder " + name.toUtf8());
        }
        QVERIFY(session.start());
        QVERIFY(session.connect());
        QTemporaryDir destination;
        // The first file exists locally: its question holds the download while the user acts.
        TestFiles::writeFile(destination.filePath("d/f0.txt"), "old");
        // Overwrite, applied to the rest, so only the first clash is asked about.
        prompter.answerSkipOrOverwrite(false, true);
        // -1 cannot come from the subtraction below, so a hook that never ran fails the comparison
        // with 0.
        int sentMeanwhile = -1;
        prompter.onConflict([&](const QString&) {
            QMetaObject::invokeMethod(
                &session.window(),
                [&] {
                    const int before = session.requestCount();
                    QTest::keyClick(&session.window(), Qt::Key_F5);
                    session.controller().reloadMenu();
                    session.controller().parentDirectory();
                    session.controller().changeDirectory();
                    // The lookup can return null, in which case no double click is made.
                    if (FileDisplay* a = session.controller().tree().retrieveFileDisplay(QStringLiteral("/a")))
                        session.controller().directoryDoubleClicked(*a->asCollection());
                    sentMeanwhile = session.requestCount() - before;
                },
                Qt::BlockingQueuedConnection);
        });
        session.selectNames({ "d" });

        session.controller().transfers().retrieveDroppedFile(destination.path());
        QVERIFY(session.waitIdle());

        QCOMPARE(sentMeanwhile, 0);
        for (int i = 0; i < 20; ++i) {
            const QString name = QStringLiteral("f%1.txt").arg(i);
            QCOMPARE(TestFiles::readFile(destination.filePath("d/" + name)), "folder " + name.toUtf8());
        }
        // No listing of /a was sent at any time, so the double click was ignored and not only
        // deferred.
        QVERIFY(!session.server().log().contains(QStringLiteral("cmd=\"LIST\" dir=\"/a\"")));
        // The table still shows "/", whose first entry is "a".
        QCOMPARE(session.tableNames().first(), QStringLiteral("a"));
        QVERIFY(prompter.messages().isEmpty());
        session.verifyRestored();
    }

    // A walk into /a/b from /a leaves the window in /a: Parent Directory then opens "/", and
    // Go to Directory starts from /a.
    void theWindowStaysWhereItWasAfterAWalk()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        FileDisplay* a = session.controller().tree().retrieveFileDisplay(QStringLiteral("/a"));
        QVERIFY(a);
        session.controller().directoryDoubleClicked(*a->asCollection());
        QCOMPARE(session.controller().shownListing()->fullPath(), QStringLiteral("/a"));
        QTemporaryDir destination;
        session.selectNames({ "b" });

        session.controller().transfers().retrieveDroppedFile(destination.path());
        QVERIFY(session.waitIdle());

        QCOMPARE(TestFiles::readFile(destination.filePath("b/z.txt")), QByteArray("zzz"));
        session.verifyRestored();
        QCOMPARE(session.controller().tree().currentDirectory(), QStringLiteral("/a"));
        session.controller().parentDirectory();
        QCOMPARE(session.controller().shownListing()->fullPath(), QStringLiteral("/"));
        QVERIFY(prompter.messages().isEmpty());
    }

    // While the first upload's conflict question is pending, a second addFile() is called on the
    // GUI thread and must return false without opening any panel.
    void aSecondOperationDoesNotStartWhileOneRuns()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        QTemporaryDir local;
        TestFiles::writeFile(local.filePath("x.txt"), "new x");
        prompter.answerPath(local.filePath("x.txt"));
        // Starts true so the check fails if the hook never ran; it is written inside the queued
        // call and read after waitIdle().
        std::atomic<bool> secondStarted = true;
        prompter.onConflict([&](const QString&) {
            QMetaObject::invokeMethod(
                &session.window(),
                [&] {
                    WindowTransfers& transfers = session.controller().transfers();
                    secondStarted = transfers.addFile();
                },
                Qt::BlockingQueuedConnection);
        });

        session.controller().transfers().addFile();
        QVERIFY(session.waitIdle());
        QVERIFY(!secondStarted);
        // Only the first operation's open panel was recorded, so the refused second call asked for
        // no file.
        QCOMPARE(prompter.panels().filter(QStringLiteral("open:")).size(), 1);
    }
};

PLUMOXA_TEST(TransferTest);
#include "TransferTest.moc"
