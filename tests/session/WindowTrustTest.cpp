/*
 * Connects a session window to a test server that presents a generated certificate, lets the
 * ScriptedPrompter give the trust answer, and checks the connect result, the recorded questions
 * and causes, and whether a trust store file was written under ConfigHome. m_config is cleared
 * before each test and row, so trust saved by one row cannot answer the question in the next.
 * changedCertificate trusts one certificate always, then serves a second on the same listen
 * address and expects the change reported with both fingerprints. plainHttpToAnotherMachine
 * connects twice to addresses where the connect is expected to fail and counts the
 * unencrypted-traffic warnings.
 */
#include "SessionWindow.h"

#include "session/ViewController.h"
#include "support/ConfigHome.h"
#include "support/ScriptedPrompter.h"
#include "support/TestCertificate.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QFileInfo>
#include <QTest>
#include <QUrl>

// The window and a server whose certificate does not verify: the user's answer to the question
// decides, a refusal shows why with the fingerprint, and a changed certificate names both. Plain
// HTTP to another machine is said once per window.
class WindowTrustTest : public QObject
{
    Q_OBJECT

private:
    ConfigHome m_config;

private slots:
    // Every test writes under this config home, so it must be valid before any runs.
    void initTestCase() { QVERIFY(m_config.isValid()); }
    // Runs before each test function and each data row, removing a trust store a previous row
    // saved.
    void init() { m_config.clear(); }

    void answers_data()
    {
        // Both enums travel as int and are cast back in answers.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("reason");
        QTest::newRow("self-signed, trusted once")
            << int(TestCertificate::Kind::SelfSigned) << int(Prompter::TrustChoice::Once) << true << "self-signed";
        QTest::newRow("expired, trusted always")
            << int(TestCertificate::Kind::Expired) << int(Prompter::TrustChoice::Always) << true << "expired";
        QTest::newRow("name mismatch, refused") << int(TestCertificate::Kind::NameMismatch)
                                                << int(Prompter::TrustChoice::Refuse) << false << "name mismatch";
    }
    void answers()
    {
        QFETCH(int, kind);
        QFETCH(int, choice);
        QFETCH(bool, connected);
        QFETCH(QString, reason);
        const TestCertificate certificate(static_cast<TestCertificate::Kind>(kind));
        QVERIFY(certificate.isValid());
        ScriptedPrompter prompter;
        prompter.answerTrust(static_cast<Prompter::TrustChoice>(choice));
        SessionWindow session(certificate.serverOptions());
        QVERIFY(session.start());

        QCOMPARE(session.connect(), connected);
        QCOMPARE(prompter.certificateQuestions().size(), 1);
        QVERIFY(prompter.certificateQuestions().first().reasons.contains(reason));
        // Only an Always answer writes the trust store; Once and Refuse leave no file.
        QCOMPARE(QFileInfo::exists(m_config.trustStorePath()), choice == int(Prompter::TrustChoice::Always));
        if (connected) {
            // The listing after the connect shows that it really logged in.
            QCOMPARE(session.tableNames(), QStringList({ "a", "empty", "x.txt" }));
            QVERIFY(prompter.messages().isEmpty());
        } else {
            QCOMPARE(prompter.messages(), QStringList { "connect failed" });
            const QString cause = prompter.causes().first();
            // A refusal's first cause gives both the reason and the certificate's fingerprint.
            QVERIFY2(cause.contains(reason) && cause.contains(certificate.fingerprint()), qPrintable(cause));
        }
    }

    void changedCertificate()
    {
        const TestCertificate before(TestCertificate::Kind::SelfSigned);
        const TestCertificate after(TestCertificate::Kind::SelfSigned);
        QVERIFY(before.isValid() && after.isValid());
        ScriptedPrompter prompter;
        QStringList sameAddress;
        {
            // The first window is gone before the second starts; its listen options are kept so
            // the second server takes the same address, where the saved trust applies.
            SessionWindow first(before.serverOptions());
            QVERIFY(first.start());
            sameAddress = first.server().listenOptions();
            prompter.answerTrust(Prompter::TrustChoice::Always);
            QVERIFY(first.connect());
        }
        SessionWindow session(after.serverOptions() + sameAddress);
        QVERIFY(session.start());
        // The second certificate differs from the one trusted always, so the connect fails.
        QVERIFY(!session.connect());
        QVERIFY(prompter.certificateQuestions().last().isChange());
        const QString cause = prompter.causes().value(0);
        QVERIFY2(cause.contains(before.fingerprint()) && cause.contains(after.fingerprint()), qPrintable(cause));
        // The store still holds the first fingerprint; the refusal did not replace it.
        QVERIFY(TestFiles::readFile(m_config.trustStorePath()).contains(before.fingerprint().toUtf8()));
    }

    // The warning comes before the login, whether or not the server answers, and once per window.
    void plainHttpToAnotherMachine_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("warnings");
        // An .invalid name never resolves, so this connect fails, yet the warning must come first.
        QTest::newRow("another machine") << "http://plumoxa.invalid/plumoxa" << 1;
        // Local names and addresses on port 9 count as this machine and draw no warning.
        QTest::newRow("this machine by name") << "http://localhost:9/plumoxa" << 0;
        QTest::newRow("this machine by address") << "http://127.0.0.1:9/plumoxa" << 0;
        QTest::newRow("HTTPS") << "https://plumoxa.invalid/plumoxa" << 0;
    }
    void plainHttpToAnotherMachine()
    {
        QFETCH(QString, url);
        QFETCH(int, warnings);
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.startOn(url, QStringLiteral("u"), QStringLiteral("p"), 5));
        // Two attempts, so a warning said once per window counts 1, not 2.
        for (int attempt = 0; attempt < 2; ++attempt)
            QVERIFY(!session.connect());
        const QStringList warned = prompter.messages().filter(QStringLiteral("travels unencrypted"));
        QCOMPARE(warned.size(), warnings);
        // The warning names the host it warns about.
        if (warnings)
            QVERIFY(warned.first().contains(QStringLiteral("plumoxa.invalid")));
    }
};

PLUMOXA_TEST(WindowTrustTest);
#include "WindowTrustTest.moc"
