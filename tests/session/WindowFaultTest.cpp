/*
 * Runs a session window against a CannedResponder that plays a script of replies: each test sets
 * the script, connects, starts one operation through the controller, waits for idle, then checks
 * the prompter's messages, the files on disk, the restored window and the connection. In every
 * test, the first scripted answer is connReply's listing, which the connect consumes; the answers
 * after it go to the operation under test. downloadFaults runs one retrieve per data row, some
 * rows under a FileSizeLimit that lowers this process's file-size limit only while the transfer
 * runs. The other tests cover an upload cut off mid-body, an HTTPS responder on which connect
 * fails, a bare FALSE result, and a listed name that would climb out of the destination folder.
 */
#include "SessionWindow.h"

#include "app/DocumentWindow.h"
#include "session/ViewController.h"
#include "support/CannedResponder.h"
#include "support/FaultReplies.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"
#include "ui/FileDropTableView.h"

#include "ui_MyDocument.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <csignal>

using namespace FaultReplies;
using Answer = CannedResponder::Answer;

namespace {

// Built from 1024 * 1024; connReply lists a.txt with this content's size, and the retrieve reply
// carries the same bytes.
const QByteArray kContent = fileContent(1024 * 1024);

// The account's listing: one file to fetch, and a name no local folder may take.
QByteArray connReply(const char* command = "CONN")
{
    // The command names what the listing answers: "CONN" for the connect, "LIST" for the refresh
    // an upload makes first. Only aNameThatNoLocalFolderMayTake selects the second entry.
    return CannedResponder::response(
        listReply(command, "/", { fileLine("a.txt", kContent.size()), fileLine("sub/../../evil.txt", 4) }));
}

QStringList namesIn(const QString& folder)
{
    // Hidden entries are counted, so a leftover temporary file starting with a dot still shows;
    // "." and ".." are not.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A limit on the size of the files this process writes, as a full disk would set one; writes
// past it fail instead of ending the process.
class FileSizeLimit final
{
public:
    // Only the soft limit changes; the hard limit is kept from m_previous. SIGXFSZ is ignored
    // first, so a write past the limit fails with an error instead of the signal's default action
    // ending the process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Limit first, then handler: at no moment are the low limit and the default SIGXFSZ action
    // both in force.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    // Neither copied nor moved, so only one object restores the saved limit and handler.
    Q_DISABLE_COPY_MOVE(FileSizeLimit)

private:
    rlimit m_previous {};
    void (*m_handler)(int) = SIG_DFL;
};

// startOn failing skips connect; every test here logs in as "u" with "p".
bool connectTo(SessionWindow& session, const CannedResponder& responder, int timeout)
{
    return session.startOn(responder.url(), QStringLiteral("u"), QStringLiteral("p"), timeout) && session.connect();
}

} // namespace

// Needed before QList<Answer> can be a QTest column.
Q_DECLARE_METATYPE(QList<CannedResponder::Answer>)

// Servers that fail in the middle of a transfer, and a disk that fills up, under the window: each
// ends with the operation's message, the window restored and nothing half-written under a name.
class WindowFaultTest : public QObject
{
    Q_OBJECT

private slots:
    void downloadFaults_data()
    {
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<bool>("staysConnected");
        QTest::addColumn<int>("fileSizeLimit"); // 0: none

        const QByteArray retr = CannedResponder::response(retrReply(kContent));
        // Only the first half of the reply's bytes is served.
        QTest::newRow("server dies half way") << QList<Answer> { retr.left(retr.size() / 2) } << false << 0;
        QTest::newRow("reply trickles past the time-out")
            << QList<Answer> { CannedResponder::trickled(retr, 16, 1500) } << false << 0;
        QTest::newRow("HTTP 500 page") << QList<Answer> {
            CannedResponder::response("<html>Internal Server Error</html>", {}, 500)
        } << false << 0;
        QTest::newRow("50 MB of garbage") << QList<Answer> { CannedResponder::response(garbage()) } << false << 0;
        // Sixty 307 answers, each sending the client back to /plumoxa.
        QList<Answer> loop;
        for (int i = 0; i < 60; ++i)
            loop.append(CannedResponder::response("", { { "Location", "/plumoxa" } }, 307));
        QTest::newRow("redirect loop") << loop << false << 0;
        // The whole reply is served, but writes stop at 256 * 1024 bytes, a quarter of the 1024 *
        // 1024 it carries; the failure is local, so this row alone keeps the connection.
        QTest::newRow("disk full") << QList<Answer> { retr } << true << 256 * 1024;
    }
    void downloadFaults()
    {
        QFETCH(QList<Answer>, answers);
        QFETCH(bool, staysConnected);
        QFETCH(int, fileSizeLimit);

        ScriptedPrompter prompter;
        CannedResponder responder;
        responder.script(QList<Answer> { connReply() } + answers);
        SessionWindow session;
        // A time-out of 1, the smallest in this file, so the trickled row can run past it.
        QVERIFY(connectTo(session, responder, 1));
        QTemporaryDir destination;
        // An existing a.txt makes the retrieve meet a name conflict, which the prompter answers
        // with false.
        TestFiles::writeFile(destination.filePath("a.txt"), "older");
        prompter.answerSkipOrOverwrite(false);
        session.window().ui().fileView->selectRows({ int(session.tableNames().indexOf("a.txt")) });

        {
            // The limit lives only for the retrieve and its wait; the reads and checks below run
            // under the previous limit.
            std::unique_ptr<FileSizeLimit> limit;
            if (fileSizeLimit > 0)
                limit = std::make_unique<FileSizeLimit>(rlim_t(fileSizeLimit));
            session.controller().transfers().retrieveDroppedFile(destination.path());
            QVERIFY(session.waitIdle());
        }

        QCOMPARE(prompter.messages(), QStringList { "retrieve failed" });
        // The older file is only ever replaced by a whole one; no temporary file stays behind.
        QCOMPARE(namesIn(destination.path()), QStringList { "a.txt" });
        QCOMPARE(TestFiles::readFile(destination.filePath("a.txt")), QByteArray("older"));
        session.verifyRestored();
        // Every row but "disk full" expects the session to have disconnected, with the button
        // offering Connect again.
        QCOMPARE(session.controller().isConnected(), staysConnected);
        QCOMPARE(session.window().ui().connectButton->text(),
                 staysConnected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    }

    void serverDiesWhileAnUploadGoesOut()
    {
        ScriptedPrompter prompter;
        CannedResponder responder;
        // The upload lists the shown directory first, then sends the file.
        responder.script({ connReply(), connReply("LIST"), CannedResponder::closeAfterBody(64 * 1024) });
        SessionWindow session;
        QVERIFY(connectTo(session, responder, 5));
        QTemporaryDir local;
        TestFiles::writeFile(local.filePath("big.bin"), kContent);
        prompter.answerPath(local.filePath("big.bin"));

        session.controller().transfers().addFile();
        QVERIFY(session.waitIdle());

        // The message names the command that failed, here STOR.
        QCOMPARE(prompter.messages(), QStringList { "STOR failed" });
        session.verifyRestored();
        QVERIFY(!session.controller().isConnected());
    }

    void untrustedCertificateDoesNotConnect()
    {
        ScriptedPrompter prompter;
        // An HTTPS responder; the prompter is given no trust answer.
        CannedResponder responder(CannedResponder::Transport::Https);
        responder.script({ connReply() });
        SessionWindow session;
        // Starting succeeds; only the connect fails.
        QVERIFY(session.startOn(responder.url(), QStringLiteral("u"), QStringLiteral("p"), 5));
        QVERIFY(!session.connect());
        QCOMPARE(prompter.messages(), QStringList { "connect failed" });
        QCOMPARE(session.window().ui().connectButton->text(), QStringLiteral("Connect"));
    }

    // A server that only says FALSE: the window's message is what it always was, with no cause
    // invented beside it.
    void aServerThatDoesNotSayWhy()
    {
        ScriptedPrompter prompter;
        CannedResponder responder;
        // The login succeeds but the MKD result is FALSE, with nothing else said.
        responder.script({ connReply(),
                           CannedResponder::response("<login_result>TRUE</login_result><command>MKD</command>"
                                                     "<command_result>FALSE</command_result>") });
        SessionWindow session;
        QVERIFY(connectTo(session, responder, 5));
        QVERIFY(!session.controller().edits().mkd(QStringLiteral("photos")));
        QCOMPARE(prompter.messages(), QStringList { "MKD failed" });
        // One cause is recorded, and it is a null string.
        QCOMPARE(prompter.causes(), QStringList { QString() });
        // The server answered, so the session stays connected.
        QVERIFY(session.controller().isConnected());
    }

    void aNameThatNoLocalFolderMayTake()
    {
        // (Listings never show "." or "..": the model leaves them out.)
        const QString name = QStringLiteral("sub/../../evil.txt");
        ScriptedPrompter prompter;
        CannedResponder responder;
        responder.script({ connReply() });
        SessionWindow session;
        QVERIFY(connectTo(session, responder, 5));
        // indexOf gives -1 when the name is not in the table, so the check below shows the listing
        // kept it.
        const int row = int(session.tableNames().indexOf(name));
        QVERIFY(row >= 0);
        session.window().ui().fileView->selectRows({ row });
        QTemporaryDir parent;
        // Retrieving into parent/in, the name would resolve to parent/evil.txt, so parent must
        // still hold only "in".
        const QString destination = parent.filePath("in");
        QVERIFY(QDir().mkpath(destination));

        session.controller().transfers().retrieveDroppedFile(destination);
        QVERIFY(session.waitIdle());

        QCOMPARE(prompter.messages(), QStringList { u"unsafe name refused: " + name });
        QCOMPARE(namesIn(parent.path()), QStringList { "in" });
        QVERIFY(namesIn(destination).isEmpty());
        // Nothing was fetched for it.
        QCOMPARE(responder.requests().size(), 1);
        session.verifyRestored();
    }
};

PLUMOXA_TEST(WindowFaultTest);
#include "WindowFaultTest.moc"
