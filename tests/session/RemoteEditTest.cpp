/*
 * Drives a connected SessionWindow against its fixture server to test remote edits. It covers
 * removing the selected rows, the message and cause shown when a command fails, and chmod or
 * rename to an unchanged value. Each test builds a fresh ScriptedPrompter and window and changes
 * the server root before start(). It then connects and acts through the controller's edits() or
 * transfers(). Last, it compares the prompter's recorded messages and causes, the table's names
 * and selection, and the files on disk. Each data-driven slot pairs a _data function declaring
 * columns and rows with a body that fetches them by the same names.
 */
#include "SessionWindow.h"

#include "app/DocumentWindow.h"
#include "session/ViewController.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"
#include "ui/FileDropTableView.h"

#include "ui_MyDocument.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Maps the file view's selected row numbers to names through tableNames(). For example, a
// selection of row 1 in the table "0.txt, a, x.txt" yields {"a"}. Every selected row must be a
// valid index into the current table.
QStringList selectedNames(const SessionWindow& session)
{
    QStringList names;
    const QStringList table = session.tableNames();
    for (const int row : session.window().ui().fileView->selectedRows())
        names.append(table.at(row));
    return names;
}

} // namespace

// Removing the selection: the walk, its failure and where the cursor goes afterwards.
class RemoteEditTest : public QObject
{
    Q_OBJECT

private slots:
    // Hidden entries are not in the table, so the fixture table is "a, empty, x.txt". In the first
    // row, an extra 0.txt makes it "0.txt, a, empty, x.txt". Removing 0.txt succeeds, then a
    // fails, and the walk stops before x.txt. That leaves "a, empty, x.txt" with one "remove
    // failed" message and "a" selected.
    void removal_data()
    {
        QTest::addColumn<QString>("extra"); // a file added at the root, or nothing
        QTest::addColumn<QString>("gone"); // a directory of the fixture taken away first, or nothing
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<QStringList>("selectedAfter");
        // An empty list here means the removal must raise no message at all.
        QTest::addColumn<QStringList>("messages");

        // "a" is not empty: removing it fails.
        QTest::newRow("a failure stops the walk")
            << "0.txt"
            << "" << QStringList { "0.txt", "a", "x.txt" } << QStringList { "a", "empty", "x.txt" }
            << QStringList { "a" } << QStringList { "remove failed" };
        // The table is "0.txt, a, empty, x.txt"; removing the last two rows leaves two, and the
        // cursor moves to "a", now row 1 and the last row.
        QTest::newRow("the cursor lands on the new last row")
            << "0.txt"
            << "" << QStringList { "empty", "x.txt" } << QStringList { "0.txt", "a" } << QStringList { "a" }
            << QStringList();
        // With "a" taken away before start, the table is "empty, x.txt". Removing both leaves no
        // rows, so no selection and no message are expected.
        QTest::newRow("an emptied listing selects nothing")
            << ""
            << "a" << QStringList { "empty", "x.txt" } << QStringList() << QStringList() << QStringList();
    }
    // Selects the rows by looking each name up in the live table and answers the confirmation with
    // yes before removing. It then checks that each selected name still exists on disk exactly
    // when the table still lists it.
    void removal()
    {
        QFETCH(QString, extra);
        QFETCH(QString, gone);
        QFETCH(QStringList, selected);
        QFETCH(QStringList, remaining);
        QFETCH(QStringList, selectedAfter);
        QFETCH(QStringList, messages);

        // The prompter's recorded messages are compared at the end, so it must exist before
        // anything in the window can raise one.
        ScriptedPrompter prompter;
        SessionWindow session;
        const QDir root(session.server().rootPath());
        // The disk is changed before start(), so the first listing already shows the extra file
        // and lacks the removed directory.
        if (!extra.isEmpty())
            TestFiles::writeFile(root.filePath(extra), "e");
        if (!gone.isEmpty())
            QVERIFY(QDir(root.filePath(gone)).removeRecursively());
        QVERIFY(session.start());
        QVERIFY(session.connect());
        QList<int> rows;
        // indexOf gives -1 for an absent name; every row here names an entry the prepared table
        // holds, so each index is valid.
        for (const QString& name : selected)
            rows.append(int(session.tableNames().indexOf(name)));
        session.window().ui().fileView->selectRows(rows);
        // The yes is scripted before removeSelection(), which consumes it when it asks to confirm
        // the removal.
        prompter.answerYesNo(true);

        session.controller().edits().removeSelection();

        QCOMPARE(prompter.messages(), messages);
        QCOMPARE(session.tableNames(), remaining);
        QCOMPARE(selectedNames(session), selectedAfter);
        // The table shows the server's state: what it lists is what is there.
        for (const QString& name : selected)
            QCOMPARE(root.exists(name), remaining.contains(name));
    }

    // A failed command shows its message as the box's main text and the server's reason as its
    // cause, against every kind of server; an upload over the host's limit is refused before it
    // is sent.
    void failuresSayWhy_data()
    {
        // "action" picks the branch run by the body; "message" and "cause" are the single text and
        // reason the prompter must record.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("cause");
        // The cause names the limit in the server's own terms: the ini key when the fixture runs a
        // PHP script, otherwise the command-line option. The body sets that same limit to 1 MiB.
        const QString limit = ServerFixture::runsPhpScript() ? QStringLiteral("upload_max_filesize")
                                                             : QStringLiteral("max-upload-bytes");
        // "a" holds b, c and y.txt, so removing it fails.
        QTest::newRow("a folder that is not empty") << "remove a"
                                                    << "remove failed"
                                                    << "not empty";
        // "a" is already in the fixture root, so creating it again fails.
        QTest::newRow("a folder that exists") << "mkdir a"
                                              << "MKD failed"
                                              << "the name exists already";
        // The body writes 3 << 19 = 1,572,864 bytes, which is 1.5 MiB, against a limit of
        // 1,048,576 bytes (1 MiB).
        QTest::newRow("a file over the host's limit")
            << "upload big.bin"
            << "STOR failed"
            << "the file is 1.5 MiB; the host accepts uploads up to 1 MiB (" + limit + ")";
        QTest::newRow("a wrong password") << "log in"
                                          << "connect failed"
                                          << "the server refused the user name or password";
    }
    // Sets a 1 MiB upload limit in whichever way the server kind accepts, then opens the window
    // with a wrong password for the log-in row. It performs the row's action and expects exactly
    // one message with exactly one cause.
    void failuresSayWhy()
    {
        QFETCH(QString, action);
        QFETCH(QString, message);
        QFETCH(QString, cause);
        ScriptedPrompter prompter;
        // A non-PHP server takes the limit as arguments, 1048576 bytes; a PHP server takes an
        // empty list and gets the limit through setPhpIni below.
        SessionWindow session(ServerFixture::runsPhpScript()
                                  ? QStringList()
                                  : QStringList { QStringLiteral("--max-upload-bytes"), QStringLiteral("1048576") });
        if (ServerFixture::runsPhpScript())
            session.server().setPhpIni(QStringLiteral("upload_max_filesize"), QStringLiteral("1M"));
        QTemporaryDir local;
        const QString big = local.filePath(QStringLiteral("big.bin"));
        TestFiles::writeFile(big, QByteArray(3 << 19, 'b'));
        // The log-in row starts the server alone, opens the window with the password "wrong" and
        // presses Connect directly. connect() is not used here because its success check would
        // fail the test.
        if (action == u"log in") {
            QVERIFY(session.server().start());
            QVERIFY(session.startOn(session.server().url(), session.server().user(), QStringLiteral("wrong"), 20));
            session.controller().connectButton();
        } else {
            QVERIFY(session.start());
            QVERIFY(session.connect());
        }
        if (action == u"remove a") {
            session.selectNames({ QStringLiteral("a") });
            prompter.answerYesNo(true);
            session.controller().edits().removeSelection();
        } else if (action == u"mkdir a") {
            session.controller().edits().mkd(QStringLiteral("a"));
        } else if (action == u"upload big.bin") {
            prompter.answerPath(big);
            session.controller().transfers().addFile();
            // The upload runs as a long operation; waiting for idle lets the refusal happen before
            // the log and the prompter are read.
            QVERIFY(session.waitIdle());
            // Refused here: the file was never sent.
            QVERIFY(!session.server().log().contains(QStringLiteral("cmd=\"STOR\"")));
        }
        // Exactly one message and one cause are expected, so a second failure or prompt during the
        // action fails the comparison.
        QCOMPARE(prompter.messages(), QStringList { message });
        QCOMPARE(prompter.causes(), QStringList { cause });
    }

    // Selects x.txt, sets its mode to the mode it already has and renames it to its own name. Both
    // calls must report success while the server's request count stays unchanged and no message
    // appears.
    void editsToTheSameValueSendNothing()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        session.window().ui().fileView->selectRows({ int(session.tableNames().indexOf("x.txt")) });
        ViewController& controller = session.controller();
        // Taken after connecting, so the listing's requests are not counted against the edits.
        const int requests = session.requestCount();

        QVERIFY(controller.edits().chmodFileTo(controller.edits().currentFileMode()));
        QVERIFY(controller.edits().renameFileTo(QStringLiteral("x.txt")));

        QCOMPARE(session.requestCount(), requests);
        QVERIFY(prompter.messages().isEmpty());
    }
};

PLUMOXA_TEST(RemoteEditTest);
#include "RemoteEditTest.moc"
