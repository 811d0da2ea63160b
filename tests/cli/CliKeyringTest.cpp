/*
 * Checks plumoxa-cli accounts whose password is kept in the desktop keyring. createAccount starts
 * a server and writes an account document with --keyring; the tests then log in through that
 * document. One test checks that the document holds no password and that ls works. The other
 * empties, locks or cuts off the keyring and checks exit 3, a message naming the keyring and a
 * server log with no new requests.
 */
#include "CliRun.h"

#include "support/ServerFixture.h"
#include "support/TestFiles.h"
#include "support/TestKeyring.h"
#include "support/TestRegistry.h"

#include <QTemporaryDir>
#include <QTest>

// plumoxa-cli with the password in the desktop's keyring (tests/keyring-session): an account
// made with --keyring logs in from the keyring; with no item, no session bus or a locked keyring
// it fails with exit 3 naming the keyring and sends nothing.
class CliKeyringTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServerFixture> m_server;
    QTemporaryDir m_dir;
    QString m_document;

    // An account of the server made with --keyring.
    void createAccount()
    {
        // Each call starts a new server, replacing the one from any earlier call.
        m_server = std::make_unique<ServerFixture>();
        QVERIFY(m_server->start());
        m_document = m_dir.filePath(QStringLiteral("keyring.plumoxa"));
        const CliRun made
            = CliRun::run({ QStringLiteral("account"), QStringLiteral("create"), m_document, QStringLiteral("--url"),
                            m_server->url(), QStringLiteral("--user"), m_server->user(), QStringLiteral("--keyring") },
                          QString(), m_server->password());
        QVERIFY2(made.exitCode == 0, made.err.constData());
    }

private slots:
    void loginFromTheKeyring()
    {
        createAccount();
        // The document keeps an empty password and marks the keyring as its store; the real
        // password appears nowhere in it.
        QVERIFY(TestFiles::readFile(m_document).contains("password=\"\" passwordstore=\"keyring\""));
        QVERIFY(!TestFiles::readFile(m_document).contains(m_server->password().toUtf8()));
        const CliRun listed = CliRun::run({ QStringLiteral("-a"), m_document, QStringLiteral("ls") });
        QVERIFY2(listed.exitCode == 0, listed.err.constData());
        const CliRun shown = CliRun::run({ QStringLiteral("account"), QStringLiteral("show"), m_document });
        QVERIFY(shown.out.contains("password: in the desktop's keyring\n"));
    }

    void keyringGivesNone_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("no item") << "clear";
        QTest::newRow("no session bus") << "no bus";
        QTest::newRow("locked") << "lock";
    }
    void keyringGivesNone()
    {
        QFETCH(QString, why);
        createAccount();
        // Requests logged before the run; an equal count afterwards shows the run sent nothing.
        const qsizetype requests = m_server->log().count(QStringLiteral(" cmd="));
        if (why == u"clear")
            QVERIFY(TestKeyring::clear());
        else if (why == u"lock")
            QVERIFY(TestKeyring::lock());
        // The bus address is saved and put back right after the run, in every row, so later runs
        // still reach the keyring.
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        if (why == u"no bus")
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        const CliRun run = CliRun::run({ QStringLiteral("-a"), m_document, QStringLiteral("ls") });
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.contains("keyring"), run.err.constData());
        QCOMPARE(m_server->log().count(QStringLiteral(" cmd=")), requests);
    }
};

PLUMOXA_TEST(CliKeyringTest);
#include "CliKeyringTest.moc"
