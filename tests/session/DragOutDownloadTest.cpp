/*
 * Checks dragging entries out of the window's file table and fetching them from the server. The
 * drag data knows the selected names as soon as it is built. The files are fetched into the
 * staging root only when its URLs are asked for, so a file deleted in between is left out and
 * reported in a message. DropDownload gives up on waiting once its deadline passes, but the
 * transfer still runs to its end. It refuses to start while another transfer is running.
 */
#include "SessionWindow.h"

#include "app/DocumentWindow.h"
#include "session/DropDownload.h"
#include "session/ViewController.h"
#include "support/CannedResponder.h"
#include "support/FaultReplies.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"
#include "ui/DragOutMimeData.h"
#include "ui/FileDropTableView.h"

#include "ui_MyDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace { } // namespace

// A drag out of the window's table, dropped on a target that takes file names: the data's
// file names are asked for as a target would, and the selection is fetched from the server.
class DragOutDownloadTest : public QObject
{
    Q_OBJECT

private slots:
    // goneFromServer names are deleted from the server's root after the drag data is built.
    // messages is the number of prompter messages expected afterwards.
    void uriListFetchesTheSelection_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("goneFromServer");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<int>("messages");
        QTest::newRow("a file and a folder tree")
            << QStringList { "a", "x.txt" } << QStringList {} << QStringList { "a", "x.txt" } << 0;
        QTest::newRow("a file gone from the server")
            << QStringList { "x.txt" } << QStringList { "x.txt" } << QStringList {} << 1;
    }
    void uriListFetchesTheSelection()
    {
        QFETCH(QStringList, selected);
        QFETCH(QStringList, goneFromServer);
        QFETCH(QStringList, offered);
        QFETCH(int, messages);

        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        session.selectNames(selected);
        const std::unique_ptr<DragOutMimeData> data = session.window().ui().fileView->dragOutData();
        QVERIFY(data);
        QCOMPARE(data->names(), selected);
        // Deleting here, after names() already answered, shows that the server is read only when
        // urls() is called.
        for (const QString& name : goneFromServer)
            QVERIFY(QFile::remove(QDir(session.server().rootPath()).filePath(name)));

        const QList<QUrl> urls = data->urls();

        QCOMPARE(urls.size(), offered.size());
        for (qsizetype i = 0; i < urls.size(); ++i) {
            QVERIFY(urls.at(i).isLocalFile());
            QCOMPARE(QFileInfo(urls.at(i).toLocalFile()).fileName(), offered.at(i));
            // Every offered URL is a local file directly or deeply under the staging root.
            QVERIFY(urls.at(i).toLocalFile().startsWith(DragOutMimeData::stagingRoot() + u'/'));
        }
        if (offered.contains(u"x.txt"))
            QCOMPARE(TestFiles::readFile(urls.at(offered.indexOf(u"x.txt")).toLocalFile()), QByteArray("x"));
        // A selected folder is fetched with its whole tree, including the nested b/z.txt.
        if (offered.contains(u"a")) {
            const QDir a(urls.at(offered.indexOf(u"a")).toLocalFile());
            QCOMPARE(TestFiles::readFile(a.filePath("y.txt")), QByteArray("yy"));
            QCOMPARE(TestFiles::readFile(a.filePath("b/z.txt")), QByteArray("zzz"));
        }
        QCOMPARE(prompter.messages().size(), messages);
        // Fetching must leave the client in the root directory it started from.
        QCOMPARE(session.controller().client().currentDirectory(), QStringLiteral("/"));
        session.verifyRestored();
    }

    void downloadWaitsNoLongerThanItsDeadline()
    {
        ScriptedPrompter prompter;
        // The file's reply comes in two pieces, far apart: longer than the download is waited for.
        CannedResponder responder;
        QVERIFY(responder.isListening());
        const QByteArray retr = CannedResponder::response(FaultReplies::retrReply("x"));
        responder.script(
            { CannedResponder::response(FaultReplies::listReply("CONN", "/", { FaultReplies::fileLine("x.txt", 1) })),
              CannedResponder::trickled(retr, retr.size() / 2 + 1, 1500) });
        SessionWindow session;
        QVERIFY(session.startOn(responder.url(), QStringLiteral("u"), QStringLiteral("p"), 30));
        QVERIFY(session.connect());
        session.selectNames({ "x.txt" });
        QTemporaryDir destination;

        // The 100 ms deadline is far shorter than the gap in the trickled reply, so retrieveInto
        // returns false. The controller then refuses to close because the transfer is still
        // running.
        QVERIFY(!DropDownload(session.controller(), std::chrono::milliseconds(100)).retrieveInto(destination.path()));
        QVERIFY(!session.controller().canClose());

        // It goes on to its end all the same.
        QVERIFY(session.waitIdle());
        QCOMPARE(TestFiles::readFile(destination.filePath("x.txt")), QByteArray("x"));
    }

    // A transfer of x.txt is already running when the second DropDownload is asked, so it is
    // refused. Only the first destination receives the file.
    void noDownloadWhileAnOperationRuns()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        session.selectNames({ "x.txt" });
        QTemporaryDir first;
        QTemporaryDir second;
        session.controller().transfers().retrieveDroppedFile(first.path());

        QVERIFY(!DropDownload(session.controller()).retrieveInto(second.path()));

        QVERIFY(session.waitIdle());
        QVERIFY(QFileInfo::exists(first.filePath("x.txt")));
        QVERIFY(!QFileInfo::exists(second.filePath("x.txt")));
    }
};

PLUMOXA_TEST(DragOutDownloadTest);
#include "DragOutDownloadTest.moc"
