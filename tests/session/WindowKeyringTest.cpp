#include "SessionWindow.h"

#include "app/DocumentWindow.h"
#include "app/MyDocument.h"
#include "document/DocumentFile.h"
#include "session/ViewController.h"
#include "support/ScriptedPrompter.h"
#include "support/TestKeyring.h"
#include "support/TestRegistry.h"

#include <QTemporaryDir>
#include <QTest>

// A window whose account keeps its password in the desktop's keyring (tests/keyring-session):
// opening the document reads the keyring; when it gives none, the window asks for the password
// before it logs in, and sends nothing when the user gives none.
class WindowKeyringTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // An account document of the session's server, its password in the keyring.
    QString writeDocument(SessionWindow& session)
    {
        ConnectSettings settings;
        settings.setUrl(session.server().url());
        settings.setUserId(session.server().user());
        settings.setPassword(session.server().password());
        settings.setTimeout(20);
        settings.setPasswordInKeyring(true);
        const QString path = m_dir.filePath(QStringLiteral("keyring.plumoxa"));
        QString error;
        if (!DocumentFile::write(path, settings, &error))
            qWarning() << error;
        return path;
    }

private slots:
    void passwordFromTheKeyring()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.server().start());
        QVERIFY(session.startFromDocument(writeDocument(session)));
        QCOMPARE(session.window().document().connectionSetting().password(), session.server().password());
        QVERIFY(session.connect());
        QVERIFY(prompter.questions().isEmpty());
        QVERIFY(!session.window().document().isModified());
    }

    void keyringGivesNone_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("the password typed") << "PASSWORD";
        QTest::newRow("no password given") << "";
    }
    void keyringGivesNone()
    {
        QFETCH(QString, typed);
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.server().start());
        const QString document = writeDocument(session);
        QVERIFY(TestKeyring::clear());
        QVERIFY(session.startFromDocument(document));
        typed.replace(QStringLiteral("PASSWORD"), session.server().password());
        prompter.answerPassword(typed);

        QCOMPARE(session.connect(), !typed.isEmpty());
        QCOMPARE(prompter.questions().size(), 1);
        QVERIFY2(prompter.questions().first().contains(u"keyring"), qPrintable(prompter.questions().first()));
        if (typed.isEmpty())
            QCOMPARE(session.requestCount(), 0);
        // Typed for this session: the document is not changed by it.
        QVERIFY(!session.window().document().isModified());
    }
};

PLUMOXA_TEST(WindowKeyringTest);
#include "WindowKeyringTest.moc"
