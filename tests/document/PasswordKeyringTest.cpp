#include "document/PasswordKeyring.h"
#include "document/DocumentFile.h"
#include "support/TestFiles.h"
#include "support/TestKeyring.h"
#include "support/TestRegistry.h"

#include <QTemporaryDir>
#include <QTest>

// Passwords in a real Secret Service (tests/keyring-session gives each run an unlocked, empty
// GNOME keyring): stored and read back by account, a missing item and a locked keyring reported
// in words that name the keyring, and an account document that keeps its password there.
class PasswordKeyringTest : public QObject
{
    Q_OBJECT

private slots:
    void storedAndReadBack()
    {
        QString error;
        const QString url = QStringLiteral("https://files.example/plumoxa.php");
        QVERIFY2(PasswordKeyring::write(url, QStringLiteral("u1"), QStringLiteral("pässword 1"), &error),
                 qPrintable(error));
        QVERIFY(PasswordKeyring::write(url, QStringLiteral("u2"), QStringLiteral("second"), &error));
        QCOMPARE(PasswordKeyring::read(url, QStringLiteral("u1"), &error), QStringLiteral("pässword 1"));
        QCOMPARE(PasswordKeyring::read(url, QStringLiteral("u2"), &error), QStringLiteral("second"));
        QCOMPARE(TestKeyring::lookup(url, QStringLiteral("u1")), QStringLiteral("pässword 1"));
        // Stored again: replaced, not doubled.
        QVERIFY(PasswordKeyring::write(url, QStringLiteral("u1"), QStringLiteral("new"), &error));
        QCOMPARE(PasswordKeyring::read(url, QStringLiteral("u1"), &error), QStringLiteral("new"));
    }

    void missingItem()
    {
        QString error;
        QVERIFY(!PasswordKeyring::read(QStringLiteral("https://nowhere.example/"), QStringLiteral("u"), &error));
        QVERIFY2(error.contains(u"keyring"), qPrintable(error));
        ConnectSettings settings;
        settings.setUrl(QStringLiteral("https://nowhere.example/"));
        settings.setUserId(QStringLiteral("u"));
        settings.setPasswordInKeyring(true);
        QVERIFY(!PasswordKeyring::fillPassword(settings, &error));
        QCOMPARE(settings.password(), QString());
    }

    // Written with the keyring option: the password goes to the keyring, the document holds none,
    // and reading the document and then the keyring gives the account back whole.
    void documentWithItsPasswordInTheKeyring()
    {
        ConnectSettings settings;
        settings.setUrl(QStringLiteral("https://files.example/plumoxa.php"));
        settings.setUserId(QStringLiteral("doc"));
        settings.setPassword(QStringLiteral("from the document"));
        settings.setPasswordInKeyring(true);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.plumoxa"));
        QString error;
        QVERIFY2(DocumentFile::write(path, settings, &error), qPrintable(error));
        QVERIFY(TestFiles::readFile(path).contains("password=\"\" passwordstore=\"keyring\""));
        QCOMPARE(TestKeyring::lookup(settings.urlString(), settings.userId()), settings.password());

        ConnectSettings opened;
        QVERIFY(DocumentFile::read(path, opened));
        QCOMPARE(opened.password(), QString());
        QVERIFY(PasswordKeyring::fillPassword(opened, &error));
        QCOMPARE(opened, settings);
        // A password the keyring did not give is not written over the keyring's own.
        opened.setPassword(QString());
        QVERIFY(DocumentFile::write(path, opened, &error));
        QCOMPARE(PasswordKeyring::read(settings.urlString(), settings.userId(), &error), settings.password());
    }

    // Last: the keyring stays locked (unlocking it needs a prompt, which has no screen here).
    void lockedKeyring()
    {
        QString error;
        const QString url = QStringLiteral("https://locked.example/");
        QVERIFY(PasswordKeyring::write(url, QStringLiteral("u"), QStringLiteral("p"), &error));
        QVERIFY(TestKeyring::lock());
        QVERIFY(!PasswordKeyring::read(url, QStringLiteral("u"), &error));
        QVERIFY2(error.contains(u"keyring"), qPrintable(error));
        QVERIFY(!PasswordKeyring::write(url, QStringLiteral("u"), QStringLiteral("p2"), &error));
    }
};

PLUMOXA_TEST(PasswordKeyringTest);
#include "PasswordKeyringTest.moc"
