/*
 * Runs plumoxa-cli as its own process against a CannedResponder that plays a scripted list of HTTP
 * answers in turn. The disk-full case uses a real ServerFixture instead. Each data-driven slot
 * pairs a broken answer with the exact cause text expected after the command's failure prefix on
 * stderr. It then checks the exit status and that the local folder holds nothing new. Every script
 * starts with kConn, the answer to the login, so the answers after it line up with the requests of
 * the command under test, in the order the client sends them.
 */
#include "support/FaultReplies.h"

#include "CliRun.h"
#include "support/CannedResponder.h"
#include "support/ServerFixture.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace FaultReplies;
using Answer = CannedResponder::Answer;

// Lets Answer serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(CannedResponder::Answer)

namespace {

// 3000 bytes; kConn's listing announces a.txt with exactly this size.
const QByteArray kContent = fileContent(3000);
// The login's listing of the starting directory "/": commands in it list nothing more.
const QByteArray kConn
    = CannedResponder::response(listReply("CONN", "/", { fileLine("a.txt", kContent.size()), directoryLine("d") }));
// A 1.5 s pause is longer than the one-second time-out that cliOn passes, so every pause in a
// trickled answer runs out the clock.
constexpr int kSlowerThanTimeout = 1500;
// 256 KiB, a quarter of the file diskFullWhileSaving serves, so that download always crosses the
// limit.
constexpr qint64 kFileSizeLimit = 256 * 1024;

// Hidden and system entries are included and names are sorted, so a temporary file left beside the
// target shows up in the comparisons.
QStringList localNames(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// plumoxa-cli against a canned server, with a time-out of one second.
CliRun cliOn(const CannedResponder& responder, const QStringList& arguments, const QString& workingDirectory)
{
    // The password goes to CliRun apart from the arguments, and the working directory is where get
    // writes and put reads.
    return CliRun::run(QStringList { "--url", responder.url(), "--user", "u", "--timeout", "1", "-q" } + arguments,
                       workingDirectory, QStringLiteral("p"));
}

// plumoxa-cli in a process that may not write files larger than kFileSizeLimit: a write past it
// fails as on a full disk (the signal that would end the process is ignored).
CliRun cliWithFileSizeLimit(const ServerFixture& server, const QStringList& arguments, const QString& workingDirectory)
{
    // The soft and hard limits get the same value, so the limit cannot be raised again from inside
    // the process.
    return CliRun::run(CliRun::account(server) + arguments, workingDirectory, server.password(), QByteArray(), [] {
        const rlimit limit { rlim_t(kFileSizeLimit), rlim_t(kFileSizeLimit) };
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
    });
}

} // namespace

// What plumoxa-cli tells the user, and which status it ends with, when the server fails in the
// middle of a command or the local disk fills up; nothing is left half-written under a file's name.
class CliFaultTest : public QObject
{
    Q_OBJECT

private slots:
    void getFaults_data()
    {
        QTest::addColumn<QList<Answer>>("answers"); // to the RETR and after
        QTest::addColumn<QByteArray>("cause");
        const QByteArray whole = CannedResponder::response(retrReply(kContent));
        const QByteArray unframed = CannedResponder::unframedResponse(retrReply(kContent));
        // The "<retr>" tag is 6 characters, so the cut falls 2000 characters into the block. The
        // expected message counts body bytes only, so headSize is taken off both the cut point and
        // the whole length.
        const qsizetype cutAt = whole.indexOf("<retr>") + 2006;
        QTest::newRow("server dies mid RETR, length announced")
            << QList<Answer> { whole.left(cutAt) }
            << "the reply was cut short after " + QByteArray::number(cutAt - headSize(whole)) + " of "
                + QByteArray::number(whole.size() - headSize(whole)) + " bytes";
        // With no announced length, the client cannot tell how much was missing, so the cause
        // names no byte counts.
        QTest::newRow("server dies mid RETR, body ends with the connection")
            << QList<Answer> { unframed.left(unframed.indexOf("<retr>") + 2006) }
            << QByteArray("the reply was cut short");
        QTest::newRow("reply trickled slower than the time-out")
            << QList<Answer> { CannedResponder::trickled(whole, 512, kSlowerThanTimeout) }
            << QByteArray("the reply stopped coming for 1 s");
        // A 200 answer that is not in the protocol's format is reported with its status and
        // content type.
        QTest::newRow("50 MB of garbage")
            << QList<Answer> { CannedResponder::response(garbage()) }
            << QByteArray("the reply is not the protocol's (HTTP 200, text/html; charset=utf-8)");
        QTest::newRow("HTTP 500 page") << QList<Answer> {
            CannedResponder::response("<html>Internal Server Error</html>", {}, 500)
        } << QByteArray("HTTP 500 Canned");
        // Sixty identical redirects back to the same path, so the CLI must stop following them on
        // its own.
        QTest::newRow("redirect loop") << QList<Answer>(
            60, CannedResponder::response("", { { "Location", "/plumoxa" } }, 302))
                                       << QByteArray("too many redirects");
    }
    void getFaults()
    {
        QFETCH(QList<Answer>, answers);
        QFETCH(QByteArray, cause);
        CannedResponder responder;
        // kConn goes first, so the login is answered before the RETR takes the row's answers.
        responder.script(QList<Answer> { kConn } + answers);
        QTemporaryDir local;
        // An older local a.txt plus --overwrite checks that a failed download neither touches the
        // old file nor leaves a temporary one beside it.
        TestFiles::writeFile(local.filePath("a.txt"), "older");

        const CliRun run = cliOn(responder, { "get", "--overwrite", "a.txt" }, local.path());

        // The line names the command and the file, then the cause.
        QCOMPARE(run.err, "plumoxa-cli: RETR failed: a.txt: " + cause + "\n");
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(localNames(local.path()), QStringList { "a.txt" });
        QCOMPARE(TestFiles::readFile(local.filePath("a.txt")), QByteArray("older"));
    }

    void lsOfACutListing_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QByteArray>("cause");
        const QByteArray listing = listReply("LIST", "/d", { fileLine("one.txt", 3), fileLine("two.txt", 3) });
        // The cut falls 3 characters into "two.txt", after one.txt's whole line.
        const qsizetype cutAt = listing.indexOf("two.txt") + 3;
        const QByteArray framed = CannedResponder::response(listing);
        // Here the body is the listing itself, so cutAt and listing.size() are already body byte
        // counts.
        QTest::newRow("length announced") << Answer(framed.left(headSize(framed) + cutAt))
                                          << "the reply was cut short after " + QByteArray::number(cutAt) + " of "
                + QByteArray::number(listing.size()) + " bytes";
        QTest::newRow("body ends with the connection")
            << Answer(CannedResponder::unframedResponse(listing.left(cutAt))) << QByteArray("the reply was cut short");
        QTest::newRow("trickled slower than the time-out") << CannedResponder::trickled(framed, 64, kSlowerThanTimeout)
                                                           << QByteArray("the reply stopped coming for 1 s");
    }
    void lsOfACutListing()
    {
        QFETCH(Answer, answer);
        QFETCH(QByteArray, cause);
        CannedResponder responder;
        responder.script({ kConn, answer });
        const CliRun run = cliOn(responder, { "ls", "d" }, QString());
        // one.txt's line arrived before the cut, yet nothing is printed: a listing that fails
        // prints none of its lines.
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, "plumoxa-cli: LIST failed: /d: " + cause + "\n");
        QCOMPARE(run.exitCode, 1);
    }

    void putFaults_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QByteArray>("cause");
        const QByteArray stored = CannedResponder::response(doneReply("STOR"));
        // 64 KiB is a sixteenth of the 1 MiB file putFaults sends, so the close happens while the
        // upload is still under way.
        QTest::newRow("server dies mid STOR")
            << CannedResponder::closeAfterBody(64 * 1024) << QByteArray("the server closed the connection");
        QTest::newRow("reply trickled slower than the time-out")
            << CannedResponder::trickled(stored, 16, kSlowerThanTimeout)
            << QByteArray("the reply stopped coming for 1 s");
        QTest::newRow("HTTP 500 page") << Answer(
            CannedResponder::response("<html>Internal Server Error</html>", {}, 500))
                                       << QByteArray("HTTP 500 Canned");
    }
    void putFaults()
    {
        QFETCH(Answer, answer);
        QFETCH(QByteArray, cause);
        CannedResponder responder;
        responder.script({ kConn, answer });
        QTemporaryDir local;
        // 1 MiB to upload, far more than the 64 KiB at which the first row's server gives up.
        TestFiles::writeFile(local.filePath("big.bin"), fileContent(1024 * 1024));
        const CliRun run = cliOn(responder, { "put", "big.bin" }, local.path());
        QCOMPARE(run.err, "plumoxa-cli: STOR failed: big.bin: " + cause + "\n");
        QCOMPARE(run.exitCode, 1);
    }

    void loginFaults_data()
    {
        QTest::addColumn<bool>("https");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QByteArray>("cause"); // the start of it
        QTest::newRow("untrusted certificate")
            << true << Answer(kConn) << QByteArray("self-signed (certificate 127.0.0.1, SHA256:");
        QTest::newRow("HTTP 500 page") << false
                                       << Answer(
                                              CannedResponder::response("<html>Internal Server Error</html>", {}, 500))
                                       << QByteArray("HTTP 500 Canned");
        QTest::newRow("reply trickled slower than the time-out")
            << false << CannedResponder::trickled(kConn, 64, kSlowerThanTimeout)
            << QByteArray("the reply stopped coming for 1 s");
    }
    void loginFaults()
    {
        QFETCH(bool, https);
        QFETCH(Answer, answer);
        QFETCH(QByteArray, cause);
        CannedResponder responder(https ? CannedResponder::Transport::Https : CannedResponder::Transport::Http);
        // The HTTPS responder must be listening before anything is scripted.
        QVERIFY(responder.isListening());
        // There is no kConn here: the row's answer is the reply to the login itself.
        responder.script({ answer });
        const CliRun run = cliOn(responder, { "ls" }, QString());
        QCOMPARE(run.out, QByteArray());
        const QByteArray expected = "plumoxa-cli: connect failed: " + responder.url().toUtf8() + ": " + cause;
        QVERIFY2(run.err.startsWith(expected) && run.err.endsWith("\n"), run.err.constData());
        // A failed login ends with status 3, unlike the status 1 of a command that fails after
        // login.
        QCOMPARE(run.exitCode, 3);
    }

    void diskFullWhileSaving_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new file") << false;
        QTest::newRow("over an older file") << true;
    }
    void diskFullWhileSaving()
    {
        QFETCH(bool, existing);
        // A real server, so the download is a genuine full-size transfer that hits the file-size
        // limit.
        ServerFixture server({ "--start-dir", "/home/u" });
        // 4 × 256 KiB = 1 MiB, so the save always runs past the limit.
        TestFiles::writeFile(server.rootPath() + "/home/u/big.bin", fileContent(4 * kFileSizeLimit));
        QVERIFY(server.start());
        QTemporaryDir local;
        if (existing)
            TestFiles::writeFile(local.filePath("big.bin"), "older");

        // cliWithFileSizeLimit does not add -q the way cliOn does, so it is passed here.
        const CliRun run = cliWithFileSizeLimit(server, { "-q", "get", "--overwrite", "big.bin" }, local.path());

        // The message carries the system's text for the refused write.
        QCOMPARE(run.err, QByteArray("plumoxa-cli: file save failed: big.bin: File too large\n"));
        QCOMPARE(run.exitCode, 1);
        // A failed save leaves nothing behind. With no older file the folder ends empty; with one,
        // only that file remains, and it still holds "older".
        QCOMPARE(localNames(local.path()), existing ? QStringList { "big.bin" } : QStringList());
        if (existing)
            QCOMPARE(TestFiles::readFile(local.filePath("big.bin")), QByteArray("older"));
    }
};

PLUMOXA_TEST(CliFaultTest);
#include "CliFaultTest.moc"
