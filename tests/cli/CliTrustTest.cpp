/*
 * Tests how the client treats a server certificate that fails verification: refused with exit 3
 * when there is no terminal, asked about on a terminal, accepted through --trust-certificate, and
 * recorded in a trust store in a temporary configuration home. Each test makes a TestCertificate
 * of one kind, starts a ServerFixture with it, and runs the client through CliRun or through
 * onTerminal. m_config is cleared before each test, so a store file exists only if that test's own
 * runs wrote one.
 */
#include "CliRun.h"

#include "support/ConfigHome.h"
#include "support/ServerFixture.h"
#include "support/TestCertificate.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// plumoxa-cli on a terminal of its own (script(1) gives it one), answering its questions with
// the lines of input.
CliRun onTerminal(const ServerFixture& server, const QStringList& arguments, const QByteArray& input)
{
    // Each word is wrapped in single quotes, and each embedded quote becomes '\'' (close, escaped
    // quote, reopen), so the shell that script starts receives the words unchanged. For example,
    // it's becomes 'it'\''s'.
    QStringList command { QStringLiteral(PLUMOXA_CLI_PATH) };
    command += CliRun::account(server) + arguments;
    for (QString& word : command)
        word = u'\'' + word.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The server's password is passed in the environment rather than as an argument.
    environment.insert(QStringLiteral("PLUMOXA_PASSWORD"), server.password());
    process.setProcessEnvironment(environment);
    // script -q -e -c runs the command quietly on a pseudo-terminal and returns the command's exit
    // code; /dev/null discards the typescript.
    process.start(QStringLiteral("script"),
                  { QStringLiteral("-qec"), command.join(u' '), QStringLiteral("/dev/null") });
    // The answer is written at once and waits in the terminal's input until the client reads it.
    process.write(input);
    CliRun result;
    // After 60 seconds the process is killed and a CliRun is returned with neither exit code nor
    // output set.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    // On the terminal, the question and errors all arrive through script's standard output, so
    // only out is filled.
    result.out = process.readAll();
    return result;
}

} // namespace

// plumoxa-cli and a certificate that does not verify: refused without a terminal (exit 3, the
// fingerprint printed), asked about on one, trusted with --trust-certificate and remembered in the
// user's configuration folder; a changed certificate is refused with both fingerprints.
class CliTrustTest : public QObject
{
    Q_OBJECT

private:
    // Temporary configuration home holding the trust store.
    ConfigHome m_config;

    QString storePath() const { return m_config.trustStorePath(); }

private slots:
    void initTestCase() { QVERIFY(m_config.isValid()); }

    // Emptied before each test so that no trust carries over between tests.
    void init() { m_config.clear(); }

    void refusedWithoutTerminal_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("self-signed") << int(TestCertificate::Kind::SelfSigned) << QByteArray("self-signed");
        QTest::newRow("expired") << int(TestCertificate::Kind::Expired) << QByteArray("expired");
        QTest::newRow("name mismatch") << int(TestCertificate::Kind::NameMismatch) << QByteArray("name mismatch");
    }
    void refusedWithoutTerminal()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, reason);
        // The kind passes through the table as an int and is cast back here.
        const TestCertificate certificate(static_cast<TestCertificate::Kind>(kind));
        QVERIFY(certificate.isValid());
        ServerFixture server(certificate.serverOptions());
        QVERIFY(server.start());
        const CliRun run = CliRun::on(server, { QStringLiteral("ls") });
        QCOMPARE(run.exitCode, 3);
        // The error must name both the verification failure and the fingerprint.
        QVERIFY2(run.err.contains(reason) && run.err.contains(certificate.fingerprint().toUtf8()), run.err.constData());
        // A refusal never writes the store.
        QVERIFY(!QFileInfo::exists(storePath()));
    }

    // The fingerprint as printed, or its hex digits in any case with or without colons.
    void trustedOnTheCommandLine_data()
    {
        QTest::addColumn<bool>("asPrinted");
        QTest::newRow("as printed") << true;
        QTest::newRow("bare hex, lower case") << false;
    }
    void trustedOnTheCommandLine()
    {
        QFETCH(bool, asPrinted);
        const TestCertificate certificate(TestCertificate::Kind::SelfSigned);
        QVERIFY(certificate.isValid());
        ServerFixture server(certificate.serverOptions());
        QVERIFY(server.start());
        const QString typed
            = asPrinted ? certificate.fingerprint() : certificate.fingerprint().mid(7).remove(u':').toLower();
        const CliRun trusted
            = CliRun::on(server, { QStringLiteral("--trust-certificate"), typed, QStringLiteral("ls") });
        QVERIFY2(trusted.exitCode == 0, trusted.err.constData());
        // The store holds a line of host, port and fingerprint in printed form, whichever spelling
        // was typed.
        QCOMPARE(
            TestFiles::readFile(storePath()),
            QStringLiteral("127.0.0.1 %1 %2\n").arg(QUrl(server.url()).port()).arg(certificate.fingerprint()).toUtf8());
        // Owner read and write only.
        QCOMPARE(TestFiles::mode(storePath()), 0600);
        // Remembered: the next run needs nothing.
        const CliRun again = CliRun::on(server, { QStringLiteral("ls") });
        QVERIFY2(again.exitCode == 0, again.err.constData());
    }

    void refusedFingerprints_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("another certificate's")
            << QStringLiteral("SHA256:") + QStringList(32, "AB").join(u':') << 3 << QByteArray("self-signed");
        QTest::newRow("not a fingerprint")
            << QStringLiteral("SHA256:AB:CD") << 2 << QByteArray("--trust-certificate needs a SHA-256 fingerprint");
    }
    void refusedFingerprints()
    {
        QFETCH(QString, typed);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, message);
        const TestCertificate certificate(TestCertificate::Kind::SelfSigned);
        QVERIFY(certificate.isValid());
        ServerFixture server(certificate.serverOptions());
        QVERIFY(server.start());
        const CliRun run = CliRun::on(server, { QStringLiteral("--trust-certificate"), typed, QStringLiteral("ls") });
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), run.err.constData());
        QVERIFY(!QFileInfo::exists(storePath()));
    }

    // On a terminal the question is asked, No by default.
    void askedOnATerminal_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("remembered");
        // An empty line takes the default, No.
        QTest::newRow("no answer") << QByteArray("\n") << 3 << false;
        // o trusts the certificate for this run only; a trusts it and writes the store.
        QTest::newRow("once") << QByteArray("o\n") << 0 << false;
        QTest::newRow("always") << QByteArray("a\n") << 0 << true;
    }
    void askedOnATerminal()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, exitCode);
        QFETCH(bool, remembered);
        const TestCertificate certificate(TestCertificate::Kind::SelfSigned);
        QVERIFY(certificate.isValid());
        ServerFixture server(certificate.serverOptions());
        QVERIFY(server.start());
        const CliRun run = onTerminal(server, { QStringLiteral("ls") }, answer);
        // The question and the fingerprint appear on the terminal, so they are looked for in out.
        QVERIFY2(run.out.contains("Trust this certificate? [a]lways, [o]nce, [N]o"), run.out.constData());
        QVERIFY(run.out.contains(certificate.fingerprint().toUtf8()));
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(QFileInfo::exists(storePath()), remembered);
    }

    void changedCertificate()
    {
        const TestCertificate before(TestCertificate::Kind::SelfSigned);
        const TestCertificate after(TestCertificate::Kind::SelfSigned);
        QVERIFY(before.isValid() && after.isValid());
        QStringList sameAddress;
        {
            ServerFixture server(before.serverOptions());
            QVERIFY(server.start());
            // Kept so that the second server listens at the same host and port, where the stored
            // fingerprint applies.
            sameAddress = server.listenOptions();
            QCOMPARE(CliRun::on(server,
                                { QStringLiteral("--trust-certificate"), before.fingerprint(), QStringLiteral("ls") })
                         .exitCode,
                     0);
        }
        ServerFixture server(after.serverOptions() + sameAddress);
        QVERIFY(server.start());
        const CliRun refused = CliRun::on(server, { QStringLiteral("ls") });
        // The refusal shows both the stored fingerprint and the new one.
        QCOMPARE(refused.exitCode, 3);
        QVERIFY2(refused.err.contains(before.fingerprint().toUtf8())
                     && refused.err.contains(after.fingerprint().toUtf8()),
                 refused.err.constData());
        // Trusting the new fingerprint succeeds, after which the store contains it.
        const CliRun trusted
            = CliRun::on(server, { QStringLiteral("--trust-certificate"), after.fingerprint(), QStringLiteral("ls") });
        QCOMPARE(trusted.exitCode, 0);
        QVERIFY(TestFiles::readFile(storePath()).contains(after.fingerprint().toUtf8()));
    }
};

PLUMOXA_TEST(CliTrustTest);
#include "CliTrustTest.moc"
