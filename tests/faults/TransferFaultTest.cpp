/*
 * Drives the transfer engine in process. An Account logs a RemoteSession in to a CannedResponder,
 * then a Downloader or Uploader runs one transfer whose scripted answer breaks. Each test checks
 * the single message the ScriptedPrompter recorded, the local folder's contents, and that the
 * session is no longer connected. verifyReconnects then checks that the tree empties and a fresh
 * login succeeds. Answers are consumed in request order, so each script lists the login reply, any
 * commands the engine sends first, and then the faulty answer.
 */
#include "support/FaultReplies.h"

#include "CliTransferHost.h"
#include "engine/Downloader.h"
#include "engine/RemoteSession.h"
#include "engine/SkipOverwrite.h"
#include "engine/Uploader.h"
#include "model/FileDisplayCollection.h"
#include "support/CannedResponder.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace FaultReplies;
using Answer = CannedResponder::Answer;

Q_DECLARE_METATYPE(CannedResponder::Answer)

namespace {

const QByteArray kContent = fileContent(3000);
const QByteArray kConn
    = CannedResponder::response(listReply("CONN", "/", { fileLine("a.txt", kContent.size()), directoryLine("d") }));
// Seconds, as ConnectSettings::setTimeout takes them.
constexpr int kTimeoutSeconds = 1;
// Longer than the time-out: every pause of a trickle is a wait that times out.
constexpr int kSlowerThanTimeout = 1500;

// One account on a canned server, with the terminal's transfer host and a prompter that records
// what the user would be told.
struct Account
{
    // Members are built in declaration order: the responder exists before settings takes its URL,
    // and session exists before host, which is handed it. Destruction runs in reverse, host first.
    ScriptedPrompter prompter;
    CannedResponder responder;
    ConnectSettings settings;
    RemoteSession session;
    CliTransferHost host;

    // The lambda reads settings whenever it is called, so the values set in the constructor body
    // are the ones the login uses.
    Account()
        : session([this] { return settings; })
        , host(session, false, 1)
    {
        settings.setUrl(responder.url());
        settings.setUserId(QStringLiteral("u"));
        settings.setPassword(QStringLiteral("p"));
        settings.setTimeout(kTimeoutSeconds);
    }

    // Searches only the root's direct children by title, and returns null when there is no root or
    // no match.
    FileDisplay* child(const QString& name)
    {
        FileDisplayCollection* root = session.tree().collection();
        for (qsizetype i = 0; root && i < root->count(); ++i) {
            if (root->objectAtIndex(i)->fileTitle() == name)
                return root->objectAtIndex(i);
        }
        return nullptr;
    }

    // The session ended by the fault is known to be over, and a new login works.
    void verifyReconnects()
    {
        // Polls for up to 5 s until the root empties, which shows the failed session has been
        // taken down.
        QTRY_VERIFY_WITH_TIMEOUT(session.tree().collection()->count() == 0, 5000);
        // The earlier script is used up by now, so a fresh login reply is queued.
        responder.script({ CannedResponder::response(kConn) });
        QVERIFY(session.connectSession());
        QVERIFY(child(QStringLiteral("a.txt")));
    }
};

// Every item in a local folder, hidden ones and temporary files included.
QStringList localNames(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Every copy points back at the responder's own URL with the given status, so following them never
// ends.
QList<Answer> redirectLoop(const QString& url, int status)
{
    return QList<Answer>(60, CannedResponder::response("", { { "Location", url.toUtf8() } }, status));
}

} // namespace

// Downloads and uploads through the transfer engine while the server fails in the middle: the
// user is told, nothing half-done is reported as done or left under a file's name, and the
// session is over (a transfer that failed on the way ends it) but can log in again.
class TransferFaultTest : public QObject
{
    Q_OBJECT

private slots:
    void retrieveFaults_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("existing"); // the target holds an older file
        const QByteArray whole = CannedResponder::response(retrReply(kContent));
        // Just past the 6-character "<retr>" tag.
        const qsizetype blockStart = whole.indexOf("<retr>") + 6;
        // Cut inside the Base64 text after a whole number of quanta: what arrived decodes cleanly.
        const QByteArray cut = whole.left(blockStart + 2000);
        const QByteArray unframedWhole = CannedResponder::unframedResponse(retrReply(kContent));
        // The same 2000-character cut, in an answer that announces no length.
        const QByteArray unframedCut = unframedWhole.left(unframedWhole.indexOf("<retr>") + 6 + 2000);
        QTest::newRow("server dies mid RETR, length announced") << Answer(cut) << false;
        QTest::newRow("server dies mid RETR, over an older file") << Answer(cut) << true;
        QTest::newRow("server dies mid RETR, body ends with the connection") << Answer(unframedCut) << false;
        QTest::newRow("server dies mid RETR without a length, over an older file") << Answer(unframedCut) << true;
        // The head arrives, but the body it announces never does.
        QTest::newRow("head only, then the connection closes") << Answer(whole.left(headSize(whole))) << false;
        QTest::newRow("reply trickled slower than the time-out")
            << CannedResponder::trickled(whole, 512, kSlowerThanTimeout) << true;
        QTest::newRow("50 MB of garbage after a good head") << Answer(CannedResponder::response(garbage())) << false;
        // Unlike the row above, there is not even an HTTP head here.
        QTest::newRow("50 MB of garbage instead of HTTP") << Answer(garbage()) << false;
        QTest::newRow("HTTP 500 page") << Answer(
            CannedResponder::response("<html>Internal Server Error</html>", {}, 500))
                                       << true;
    }
    void retrieveFaults()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, existing);
        Account account;
        account.responder.script({ CannedResponder::response(kConn), answer });
        QVERIFY(account.session.connectSession());
        FileDisplay* entry = account.child(QStringLiteral("a.txt"));
        QVERIFY(entry);
        QTemporaryDir local;
        if (existing)
            TestFiles::writeFile(local.filePath("a.txt"), "older");

        // Overwrite makes an existing a.txt a target for replacement, so the test shows that a
        // failure still leaves it as it was.
        SkipOverwrite conflicts(SkipOverwrite::Policy::Overwrite);
        Downloader downloader(account.host, *account.session.tree().collection(), conflicts);
        downloader.retrieveDroppedFile({ entry }, local.path());

        // Exactly one message, whichever way the reply broke.
        QCOMPARE(account.prompter.messages(), QStringList { "retrieve failed" });
        QCOMPARE(localNames(local.path()), existing ? QStringList { "a.txt" } : QStringList());
        if (existing)
            QCOMPARE(TestFiles::readFile(local.filePath("a.txt")), QByteArray("older"));
        QVERIFY(!account.session.isConnected());
        account.verifyReconnects();
    }

    void redirectLoopsEnd_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("302: followed as GET") << 302;
        QTest::newRow("307: the form posted again") << 307;
    }
    void redirectLoopsEnd()
    {
        QFETCH(int, status);
        Account account;
        // One login reply plus 60 redirects makes 61 answers in all.
        account.responder.script(QList<Answer> { CannedResponder::response(kConn) }
                                 + redirectLoop(account.responder.url(), status));
        QVERIFY(account.session.connectSession());
        QTemporaryDir local;
        SkipOverwrite conflicts(SkipOverwrite::Policy::Overwrite);
        Downloader downloader(account.host, *account.session.tree().collection(), conflicts);
        downloader.retrieveDroppedFile({ account.child(QStringLiteral("a.txt")) }, local.path());

        QCOMPARE(account.prompter.messages(), QStringList { "retrieve failed" });
        // Nothing is saved when the redirects never end.
        QCOMPARE(localNames(local.path()), QStringList());
        // Given up before the loop's answers ran out.
        QVERIFY2(account.responder.requests().size() < 61, QByteArray::number(account.responder.requests().size()));
        QVERIFY(!account.session.isConnected());
        account.verifyReconnects();
    }

    void listingFaultsInATreeDownload_data()
    {
        QTest::addColumn<Answer>("answer");
        const QByteArray listing
            = listReply("LIST", "/d", { fileLine("one.txt", 3), fileLine("two-with-a-long-name.txt", 3) });
        // The cut falls 3 characters into the second name, after one.txt's whole line has arrived.
        const qsizetype cutAt = listing.indexOf("two-with") + 3;
        const QByteArray framed = CannedResponder::response(listing);
        QTest::newRow("cut inside the list block, length announced") << Answer(framed.left(headSize(framed) + cutAt));
        QTest::newRow("cut inside the list block, body ends with the connection")
            << Answer(CannedResponder::unframedResponse(listing.left(cutAt)));
        QTest::newRow("listing trickled slower than the time-out")
            << CannedResponder::trickled(framed, 64, kSlowerThanTimeout);
    }
    void listingFaultsInATreeDownload()
    {
        QFETCH(Answer, answer);
        Account account;
        // Should the walk go on regardless, each file it fetches comes from these.
        const Answer file = CannedResponder::response(retrReply("one"));
        account.responder.script({ CannedResponder::response(kConn), answer, file, file });
        QVERIFY(account.session.connectSession());
        FileDisplay* directory = account.child(QStringLiteral("d"));
        QVERIFY(directory && directory->isDirectory());
        QTemporaryDir local;

        SkipOverwrite conflicts(SkipOverwrite::Policy::Overwrite);
        Downloader downloader(account.host, *account.session.tree().collection(), conflicts);
        downloader.retrieveDroppedFile({ directory }, local.path());

        QCOMPARE(account.prompter.messages(), QStringList { "LIST failed" });
        // Neither one.txt, whose line arrived, nor a local folder d is created: a listing that
        // fails stops the whole tree download.
        QCOMPARE(localNames(local.path()), QStringList());
        QVERIFY(!account.session.isConnected());
        account.verifyReconnects();
    }

    void storeFaults_data()
    {
        QTest::addColumn<Answer>("answer");
        const QByteArray stored = CannedResponder::response(doneReply("STOR"));
        QTest::newRow("server dies mid STOR") << CannedResponder::closeAfterBody(64 * 1024);
        QTest::newRow("server dies before the body") << CannedResponder::closeAfterBody(0);
        QTest::newRow("reply trickled slower than the time-out")
            << CannedResponder::trickled(stored, 16, kSlowerThanTimeout);
        QTest::newRow("reply cut short") << Answer(stored.left(headSize(stored) + 30));
        QTest::newRow("HTTP 500 page") << Answer(
            CannedResponder::response("<html>Internal Server Error</html>", {}, 500));
    }
    void storeFaults()
    {
        QFETCH(Answer, answer);
        Account account;
        // The replies follow the Uploader's order: MKD for "up", a LIST of "/" that shows it, then
        // the STOR that gets the faulty answer.
        account.responder.script({ CannedResponder::response(kConn), CannedResponder::response(doneReply("MKD")),
                                   CannedResponder::response(listReply("LIST", "/", { directoryLine("up") })),
                                   answer });
        QVERIFY(account.session.connectSession());
        QTemporaryDir local;
        // 1 MiB, far larger than the 64 KiB at which the first row's server closes.
        TestFiles::writeFile(local.filePath("up/big.bin"), fileContent(1024 * 1024));

        SkipOverwrite conflicts(SkipOverwrite::Policy::Overwrite);
        Uploader uploader(account.host, *account.session.tree().collection(), conflicts);
        // storeDirectory reports the failure by returning false.
        QVERIFY(!uploader.storeDirectory(local.filePath("up")));

        QCOMPARE(account.prompter.messages(), QStringList { "STOR failed" });
        // The last request the server saw was a POST to the protocol's path.
        QVERIFY(account.responder.requests().last().startsWith("POST /plumoxa "));
        QVERIFY(!account.session.isConnected());
        account.verifyReconnects();
    }
};

PLUMOXA_TEST(TransferFaultTest);
#include "TransferFaultTest.moc"
