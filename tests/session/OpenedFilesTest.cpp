#include "SessionWindow.h"

#include "app/DocumentWindow.h"
#include "app/MyDocument.h"
#include "session/OpenedFiles.h"
#include "session/ViewController.h"
#include "session/WindowTransfers.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTest>
#include <QUrl>

namespace {

// Stands in for the desktop's applications: records each file handed to one.
class OpenedUrls final : public QObject
{
    Q_OBJECT

public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    QStringList paths;

public slots:
    void open(const QUrl& url) { paths.append(url.toLocalFile()); }
};

constexpr int kDeadline = 15000;

// An editor that saves by writing a new file and renaming it over the old one.
void saveByRename(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    QVERIFY(file.commit());
}

} // namespace

// Open and Edit against a real server: the copy is fetched into a private folder and handed to
// the desktop; an edited copy goes back only when the user agrees, only when it changed, and not
// over a file that changed on the server meanwhile without asking.
class OpenedFilesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<SessionWindow> m_session;
    std::unique_ptr<OpenedUrls> m_opened;

    QString remoteFile() const { return QDir(m_session->server().rootPath()).filePath(QStringLiteral("x.txt")); }

    // Edits x.txt of the root and returns its local copy.
    QString editX()
    {
        m_session->selectNames({ "x.txt" });
        m_session->window().openedFiles().editFile();
        if (!QTest::qWaitFor([this] { return !m_opened->paths.isEmpty(); }, kDeadline) || !m_session->waitIdle())
            return {};
        return m_opened->paths.last();
    }

private slots:
    void init()
    {
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_opened = std::make_unique<OpenedUrls>();
        m_session = std::make_unique<SessionWindow>();
        QVERIFY(m_session->start());
        QVERIFY(m_session->connect());
    }

    void cleanup()
    {
        m_session.reset();
        m_opened.reset();
        m_prompter.reset();
    }

    void openHandsAPrivateCopyToTheDesktop()
    {
        const QString lastDirectory = m_session->window().document().lastDirectory();
        m_session->selectNames({ "x.txt" });
        m_session->window().openedFiles().openFile();
        QTRY_COMPARE_WITH_TIMEOUT(m_opened->paths.size(), 1, kDeadline);
        QVERIFY(m_session->waitIdle());
        const QString copy = m_opened->paths.first();
        QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("x.txt"));
        QCOMPARE(TestFiles::readFile(copy), QByteArray("x"));
        // The private folder (the one that holds each copy's own folder) is the user's alone.
        const QFileInfo privateFolder(QFileInfo(QFileInfo(copy).path()).path());
        QCOMPARE(privateFolder.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        // The user's next file choice still starts where it did.
        QCOMPARE(m_session->window().document().lastDirectory(), lastDirectory);
        m_session.reset();
        QVERIFY(!QFileInfo::exists(copy));
    }

    void changedCopyIsUploadedWhenTheUserAgrees()
    {
        const QString copy = editX();
        QVERIFY(!copy.isEmpty());
        // Saved unchanged: nothing to ask, nothing to send.
        TestFiles::writeFile(copy, "x");
        m_prompter->answerUploadChange(Prompter::UploadChoice::Yes);
        TestFiles::writeFile(copy, "x, edited");
        QTRY_COMPARE_WITH_TIMEOUT(TestFiles::readFile(remoteFile()), QByteArray("x, edited"), kDeadline);
        QVERIFY(m_session->waitIdle());
        QCOMPARE(m_prompter->questions(), QStringList { "Upload the changed file x.txt?" });
        m_session->verifyRestored();
        // Uploaded: the window closes without a question.
        QVERIFY(m_session->window().openedFiles().mayClose());
    }

    void declinedChangeStaysLocalAndIsAskedAtClose()
    {
        const QString copy = editX();
        QVERIFY(!copy.isEmpty());
        TestFiles::writeFile(copy, "mine");
        QTRY_COMPARE_WITH_TIMEOUT(m_prompter->questions().size(), 1, kDeadline);
        QCOMPARE(TestFiles::readFile(remoteFile()), QByteArray("x"));
        // Closing asks; No keeps the window and its copy.
        m_prompter->answerYesNo(false);
        QVERIFY(!m_session->window().close());
        QCOMPARE(m_prompter->questions().last(),
                 QStringLiteral("The changes to x.txt were not uploaded. Close anyway?"));
        QVERIFY(QFileInfo::exists(copy));
        m_prompter->answerYesNo(true);
        QVERIFY(m_session->window().openedFiles().mayClose());
    }

    void remoteChangeMeanwhileIsAskedFirst_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("kept") << false;
        QTest::newRow("overwritten") << true;
    }

    void remoteChangeMeanwhileIsAskedFirst()
    {
        QFETCH(bool, overwrite);
        const QString copy = editX();
        QVERIFY(!copy.isEmpty());
        TestFiles::writeFile(remoteFile(), "changed on the server");
        m_prompter->answerUploadChange(Prompter::UploadChoice::Yes);
        m_prompter->answerYesNo(overwrite);
        TestFiles::writeFile(copy, "mine");
        QTRY_COMPARE_WITH_TIMEOUT(m_prompter->questions().size(), 2, kDeadline);
        QVERIFY(m_session->waitIdle());
        const QString question = m_prompter->questions().last();
        QVERIFY2(question.startsWith(u"x.txt changed on the server") && question.contains(u"1 bytes")
                     && question.contains(u"21 bytes"),
                 qPrintable(question));
        QCOMPARE(TestFiles::readFile(remoteFile()),
                 overwrite ? QByteArray("mine") : QByteArray("changed on the server"));
    }

    void renamingEditorIsFollowedAndAlwaysAsksOnce()
    {
        const QString copy = editX();
        QVERIFY(!copy.isEmpty());
        m_prompter->answerUploadChange(Prompter::UploadChoice::Always);
        saveByRename(copy, "first");
        QTRY_COMPARE_WITH_TIMEOUT(TestFiles::readFile(remoteFile()), QByteArray("first"), kDeadline);
        QVERIFY(m_session->waitIdle());
        saveByRename(copy, "second");
        QTRY_COMPARE_WITH_TIMEOUT(TestFiles::readFile(remoteFile()), QByteArray("second"), kDeadline);
        QVERIFY(m_session->waitIdle());
        QCOMPARE(m_prompter->questions().size(), 1);
    }

    // An upload agreed to while another operation holds the client waits for its turn.
    void uploadWaitsWhileTheClientIsBusy()
    {
        const QString copy = editX();
        QVERIFY(!copy.isEmpty());
        QVERIFY(m_session->controller().transfers().lendClient(true));
        m_prompter->answerUploadChange(Prompter::UploadChoice::Yes);
        TestFiles::writeFile(copy, "later");
        QTRY_COMPARE_WITH_TIMEOUT(m_prompter->questions().size(), 1, kDeadline);
        const int sent = m_session->requestCount();
        QCOMPARE(TestFiles::readFile(remoteFile()), QByteArray("x"));
        QCOMPARE(m_session->requestCount(), sent);
        QVERIFY(m_session->controller().transfers().lendClient(false));
        QTRY_COMPARE_WITH_TIMEOUT(TestFiles::readFile(remoteFile()), QByteArray("later"), kDeadline);
        QVERIFY(m_session->waitIdle());
    }
};

PLUMOXA_TEST(OpenedFilesTest);
#include "OpenedFilesTest.moc"
