/*
 * Starts real TLS servers through ServerFixture with certificates from TestCertificate, and logs
 * in through PlumoClient. A ScriptedPrompter records every certificate question and gives the
 * trust answers each test scripts. ConfigHome supplies the configuration folder, whose trust store
 * CertificateTrustStore uses by default. init clears that folder before every slot, so one test's
 * remembered fingerprints cannot reach the next. Fingerprint parsing is checked alone. The other
 * slots check the question's contents, the Once and Always answers, and the refusal of a changed
 * certificate.
 */
#include "protocol/CertificateFingerprint.h"
#include "protocol/CertificateTrustStore.h"
#include "protocol/PlumoClient.h"
#include "support/ConfigHome.h"
#include "support/ScriptedPrompter.h"
#include "support/ServerFixture.h"
#include "support/TestCertificate.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include "RecordingTarget.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// One client logging in to a server, as a window or plumoxa-cli does.
struct Login
{
    // Copies the server's URL and credentials into the account that RecordingTarget hands the
    // client through endpoint().
    explicit Login(const ServerFixture& server)
    {
        target.account.url = server.url();
        target.account.user = server.user();
        target.account.password = server.password();
    }
    RecordingTarget target;
    // Members are built in declaration order, so target exists before the client takes its
    // address.
    PlumoClient client { &target };
};

// The port is read back from the server's URL, because the questions and the stored lines both
// carry it.
int portOf(const ServerFixture& server)
{
    return QUrl(server.url()).port();
}

} // namespace

// Server certificates that do not verify: the user is asked, with the reason, the certificate's
// particulars and its fingerprint; trusted once for the client's session, trusted always in the
// user's configuration folder; a remembered host whose certificate changed is refused until the
// user trusts the new one. Real servers with certificates made by openssl.
class ServerTrustTest : public QObject
{
    Q_OBJECT

private:
    ConfigHome m_config;

    QString storePath() const { return m_config.trustStorePath(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // The client's default store must be the file this test inspects and clears.
        QCOMPARE(CertificateTrustStore::defaultPath(), storePath());
    }

    // Removes any trust store left by an earlier slot.
    void init() { m_config.clear(); }

    void fingerprintForms_data()
    {
        // The canonical form is "SHA256:" and 32 hex pairs joined by colons, four groups of eight.
        // mid(7) drops the seven-character "SHA256:" prefix.
        const QString canonical
            = QStringLiteral("SHA256:") + QStringList(4, QStringLiteral("0A:1B:2C:3D:4E:5F:60:71")).join(u':');
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("parsed");
        QTest::newRow("as shown") << canonical << canonical;
        QTest::newRow("lower case") << canonical.toLower() << canonical;
        QTest::newRow("hex with colons") << canonical.mid(7) << canonical;
        // Bare lower-case hex with no colons and no prefix still parses to the canonical
        // upper-case form.
        QTest::newRow("bare hex") << canonical.mid(7).remove(u':').toLower() << canonical;
        // Any malformed input yields a null QString, never a partial fingerprint.
        QTest::newRow("one digit short") << canonical.chopped(1) << QString();
        QTest::newRow("not hex") << canonical.chopped(1) + u'G' << QString();
        QTest::newRow("another digest's name") << u"SHA1:" + canonical.mid(7) << QString();
        // These are 64 characters, the right count, but they are not ASCII hex digits.
        QTest::newRow("full-width digits") << QString(64, QChar(0xFF10)) << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void fingerprintForms()
    {
        QFETCH(QString, typed);
        QFETCH(QString, parsed);
        QCOMPARE(CertificateFingerprint::parse(typed), parsed);
    }

    // Whatever the reason, the user sees it with the certificate, and a refusal leaves nothing
    // remembered.
    void question_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("issuer");
        QTest::newRow("self-signed") << int(TestCertificate::Kind::SelfSigned) << "self-signed"
                                     << "127.0.0.1"
                                     << "127.0.0.1";
        QTest::newRow("expired") << int(TestCertificate::Kind::Expired) << "expired"
                                 << "127.0.0.1"
                                 << "127.0.0.1";
        QTest::newRow("name mismatch") << int(TestCertificate::Kind::NameMismatch) << "name mismatch"
                                       << "wrong.example"
                                       << "wrong.example";
        QTest::newRow("unknown issuer") << int(TestCertificate::Kind::UnknownIssuer) << "unknown issuer"
                                        << "127.0.0.1"
                                        << "Plumoxa Test Authority";
    }
    void question()
    {
        QFETCH(int, kind);
        QFETCH(QString, reason);
        QFETCH(QString, subject);
        QFETCH(QString, issuer);
        const TestCertificate certificate(static_cast<TestCertificate::Kind>(kind));
        QVERIFY(certificate.isValid());
        ServerFixture server(certificate.serverOptions());
        QVERIFY(server.start());
        ScriptedPrompter prompter;
        Login login(server);

        // No trust answer is scripted here. connect must fail after exactly one question.
        QVERIFY(!login.client.connect(true));
        QCOMPARE(prompter.certificateQuestions().size(), 1);
        const CertificateQuestion asked = prompter.certificateQuestions().first();
        QCOMPARE(asked.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(asked.port, portOf(server));
        QVERIFY2(asked.reasons.contains(reason), qPrintable(asked.reasons.join(u',')));
        QCOMPARE(asked.subject, subject);
        QCOMPARE(asked.issuer, issuer);
        QCOMPARE(asked.fingerprint, certificate.fingerprint());
        // No fingerprint was remembered for this host, so the question is not a change.
        QVERIFY(!asked.isChange());
        if (kind == int(TestCertificate::Kind::Expired))
            QCOMPARE(asked.validUntil, QDateTime(QDate(2020, 1, 2), QTime(0, 0), Qt::UTC));
        QVERIFY(asked.validFrom < asked.validUntil);
        QVERIFY(asked.details().contains(certificate.fingerprint()));
        // The failure text repeats both the reason and the fingerprint.
        QVERIFY2(login.client.lastFailure().contains(reason), qPrintable(login.client.lastFailure()));
        QVERIFY(login.client.lastFailure().contains(certificate.fingerprint()));
        // A refused certificate leaves no store file behind.
        QVERIFY(!QFileInfo::exists(storePath()));
    }

    // Trusted once: this client's session only; trusted always: every client from now on, from a
    // file only its owner can read.
    void answers_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("trusted once") << int(Prompter::TrustChoice::Once) << false;
        QTest::newRow("trusted always") << int(Prompter::TrustChoice::Always) << true;
    }
    void answers()
    {
        QFETCH(int, choice);
        QFETCH(bool, remembered);
        const TestCertificate certificate(TestCertificate::Kind::SelfSigned);
        QVERIFY(certificate.isValid());
        ServerFixture server(certificate.serverOptions());
        QVERIFY(server.start());
        ScriptedPrompter prompter;
        // The answer is scripted before the first connect, which asks the question.
        prompter.answerTrust(static_cast<Prompter::TrustChoice>(choice));
        Login first(server);
        QVERIFY2(first.client.connect(true), qPrintable(first.client.lastFailure()));
        QVERIFY(first.client.list(QStringLiteral("/")));
        // A new connection of the same session is not asked about again.
        QVERIFY(server.waitForIdleClose());
        QVERIFY(first.client.list(QStringLiteral("/")));
        QCOMPARE(prompter.certificateQuestions().size(), 1);

        // A second client stands for a new session. With Once it is asked again and is expected to
        // fail. With Always it connects without a new question.
        Login second(server);
        QCOMPARE(second.client.connect(true), remembered);
        QCOMPARE(prompter.certificateQuestions().size(), remembered ? 1 : 2);
        QCOMPARE(QFileInfo::exists(storePath()), remembered);
        if (remembered) {
            // The store line is "host port fingerprint" followed by a newline.
            QCOMPARE(TestFiles::readFile(storePath()),
                     QStringLiteral("127.0.0.1 %1 %2\n").arg(portOf(server)).arg(certificate.fingerprint()).toUtf8());
            // 0600 gives only the owner read and write access.
            QCOMPARE(TestFiles::mode(storePath()), 0600);
        }
    }

    // Another certificate on a remembered host and port may be an attack: refused, saying both
    // fingerprints, until the user trusts the new one, which then replaces the old.
    void changedCertificate()
    {
        const TestCertificate before(TestCertificate::Kind::SelfSigned);
        const TestCertificate after(TestCertificate::Kind::SelfSigned);
        QVERIFY(before.isValid() && after.isValid());
        ScriptedPrompter prompter;
        QStringList sameAddress;
        {
            ServerFixture server(before.serverOptions());
            QVERIFY(server.start());
            // The listen options carry the host and port, so the second server can reuse them with
            // another certificate.
            sameAddress = server.listenOptions();
            prompter.answerTrust(Prompter::TrustChoice::Always);
            Login login(server);
            QVERIFY(login.client.connect(true));
        }
        ServerFixture server(after.serverOptions() + sameAddress);
        QVERIFY(server.start());
        Login refused(server);
        // The host and port are remembered with the old fingerprint, so the new certificate is
        // refused even though Always was answered before.
        QVERIFY(!refused.client.connect(true));
        const CertificateQuestion asked = prompter.certificateQuestions().last();
        QVERIFY(asked.isChange());
        QCOMPARE(asked.rememberedFingerprint, before.fingerprint());
        QCOMPARE(asked.fingerprint, after.fingerprint());
        QVERIFY(asked.text().contains(before.fingerprint()) && asked.text().contains(after.fingerprint()));
        const QString failure = refused.client.lastFailure();
        QVERIFY2(failure.contains(before.fingerprint()) && failure.contains(after.fingerprint()), qPrintable(failure));
        // The refusal leaves the old fingerprint in the store.
        QVERIFY(TestFiles::readFile(storePath()).contains(before.fingerprint().toUtf8()));

        // Scripting Always again lets the next client accept the new certificate.
        prompter.answerTrust(Prompter::TrustChoice::Always);
        Login trusted(server);
        QVERIFY(trusted.client.connect(true));
        // The store now holds one line, built from the listen option's "host:port" with the colon
        // turned into a space. The old fingerprint is gone.
        QCOMPARE(TestFiles::readFile(storePath()),
                 QString(sameAddress.at(1)).replace(u':', u' ').toUtf8() + ' ' + after.fingerprint().toUtf8() + '\n');
    }
};

PLUMOXA_TEST(ServerTrustTest);
#include "ServerTrustTest.moc"
