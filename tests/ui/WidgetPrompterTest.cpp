/*
 * Exercises WidgetPrompter's dialogs by answering them while they run modally on the GUI thread.
 * Answerer, and the timers of the password and folder tests, poll every 10 ms for the active modal
 * widget of the expected type. Once one is found, they stop and then read and answer it from
 * inside the dialog's own event loop. Some prompts are asked from a QThread worker while the test
 * thread keeps events turning through QTRY_VERIFY_WITH_TIMEOUT; others are asked directly and
 * block until answered. After each call the test checks the buttons, the default button, where
 * each text was placed and the returned choice.
 */
#include "ui/WidgetPrompter.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace {

// Null while no modal widget is up, or while the one up is not a message box, so the pollers keep
// waiting.
QMessageBox* shownBox()
{
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

// Sorted, so comparisons hold whatever order the style lays the buttons out in.
QStringList buttonTexts(const QMessageBox* box)
{
    QStringList texts;
    for (const QAbstractButton* button : box->buttons())
        texts.append(button->text());
    texts.sort();
    return texts;
}

// Exact text match; the first button with that text is returned, and null when none has it.
QAbstractButton* buttonNamed(const QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Answers a box as a person does: "escape", "close" (its close button) or a button's text.
void answer(QMessageBox* box, const QString& action)
{
    // Escape is sent as a key press to the box and close() reaches it as a window close, so
    // neither goes through a button's click.
    if (action == QLatin1String("escape"))
        QTest::keyClick(box, Qt::Key_Escape);
    else if (action == QLatin1String("close"))
        box->close();
    else
        buttonNamed(box, action)->click();
}

// The box runs its own event loop on the GUI thread: it is answered from a timer of that loop.
class Answerer
{
public:
    // Must be created before the prompt that blocks, because the timer fires within the box's
    // modal loop. Stopping the timer before answering makes the answer run once.
    explicit Answerer(std::function<void(QMessageBox*)> answer)
        : m_answer(std::move(answer))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QMessageBox* box = shownBox()) {
                m_timer.stop();
                m_answer(box);
            }
        });
        m_timer.start(10);
    }

private:
    // Declared before m_timer, so the timer is destroyed first and cannot fire into a destroyed
    // function.
    std::function<void(QMessageBox*)> m_answer;
    QTimer m_timer;
};

} // namespace

class WidgetPrompterTest : public QObject
{
    Q_OBJECT

private slots:
    void messageFromAWorker()
    {
        WidgetPrompter prompter;
        QString text;
        QString informative;
        QStringList buttons;
        const Answerer answerer([&](QMessageBox* box) {
            text = box->text();
            informative = box->informativeText();
            buttons = buttonTexts(box);
            buttonNamed(box, QStringLiteral("OK"))->click();
        });
        // The box is asked for from a worker; QTRY_VERIFY_WITH_TIMEOUT processes events on this
        // thread for up to 10 s, which lets the box appear and the Answerer click OK.
        std::unique_ptr<QThread> worker(QThread::create(
            [&prompter] { prompter.messageBox(QStringLiteral("100% done"), QStringLiteral("Plumoxa")); }));
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        // The second argument became the main text and the first the informative text, with the
        // percent sign left intact.
        QCOMPARE(text, QStringLiteral("Plumoxa"));
        QCOMPARE(informative, QStringLiteral("100% done"));
        QCOMPARE(buttons, QStringList({ "OK" }));
    }

    // A failure shows its message as the main text and the cause below it; a control character
    // from a server is shown escaped.
    void failureWithItsCause()
    {
        WidgetPrompter prompter;
        QString text;
        QString informative;
        const Answerer answerer([&](QMessageBox* box) {
            text = box->text();
            informative = box->informativeText();
            buttonNamed(box, QStringLiteral("OK"))->click();
        });
        // Called on the GUI thread, and returns once the Answerer clicks OK; the escape character
        // 0x1b is expected back as the four characters \x1b.
        prompter.failureBox(QStringLiteral("RMD failed"), QStringLiteral("not empty\x1b"));
        QCOMPARE(text, QStringLiteral("RMD failed"));
        QCOMPARE(informative, QStringLiteral("not empty\\x1b"));
    }

    void question_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << "Yes" << true;
        QTest::newRow("no") << "No" << false;
    }

    void question()
    {
        QFETCH(QString, press);
        QFETCH(bool, answer);
        WidgetPrompter prompter;
        QStringList buttons;
        bool yesIsDefault = false;
        const Answerer answerer([&](QMessageBox* box) {
            buttons = buttonTexts(box);
            yesIsDefault = box->defaultButton() == buttonNamed(box, QStringLiteral("Yes"));
            buttonNamed(box, press)->click();
        });
        // -1 marks that the worker has not answered yet; the value is atomic because the worker
        // writes it and this thread reads it.
        std::atomic<int> result { -1 };
        std::unique_ptr<QThread> worker(QThread::create(
            [&] { result = prompter.askYesNo(QStringLiteral("are you remove"), QStringLiteral("Plumoxa")) ? 1 : 0; }));
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        QCOMPARE(buttons, QStringList({ "No", "Yes" }));
        // Yes is the default button, so pressing Enter confirms the question.
        QVERIFY(yesIsDefault);
        QCOMPARE(result.load(), answer ? 1 : 0);
    }

    // The unsaved-changes question: Save is the default; Escape and the close button keep the
    // document, as Cancel does.
    void saveChangesQuestion_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("choice");
        QTest::newRow("save") << "Save" << int(Prompter::SaveChoice::Save);
        QTest::newRow("don't save") << "Don't Save" << int(Prompter::SaveChoice::Discard);
        QTest::newRow("cancel") << "Cancel" << int(Prompter::SaveChoice::Cancel);
        QTest::newRow("escape") << "escape" << int(Prompter::SaveChoice::Cancel);
        QTest::newRow("close button") << "close" << int(Prompter::SaveChoice::Cancel);
    }

    void saveChangesQuestion()
    {
        QFETCH(QString, action);
        QFETCH(int, choice);
        WidgetPrompter prompter;
        QStringList buttons;
        bool saveIsDefault = false;
        const Answerer answerer([&](QMessageBox* box) {
            buttons = buttonTexts(box);
            saveIsDefault = box->defaultButton() == buttonNamed(box, QStringLiteral("Save"));
            answer(box, action);
        });
        // Called directly, so the Answerer answers the box from inside this call.
        const Prompter::SaveChoice answer = prompter.askSaveChanges(QStringLiteral("Save the changes to office?"));
        QCOMPARE(buttons, QStringList({ "Cancel", "Don't Save", "Save" }));
        QVERIFY(saveIsDefault);
        QCOMPARE(int(answer), choice);
    }

    // A certificate that did not verify: the reason, the certificate's particulars and its
    // fingerprint; Cancel is the default, and Escape and the close button refuse as it does.
    void certificateQuestion_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("choice");
        QTest::newRow("trust always") << "Trust always" << false << int(Prompter::TrustChoice::Always);
        QTest::newRow("trust once") << "Trust once" << false << int(Prompter::TrustChoice::Once);
        QTest::newRow("cancel") << "Cancel" << false << int(Prompter::TrustChoice::Refuse);
        QTest::newRow("escape") << "escape" << false << int(Prompter::TrustChoice::Refuse);
        QTest::newRow("close button") << "close" << false << int(Prompter::TrustChoice::Refuse);
        QTest::newRow("a changed certificate, trusted") << "Trust always" << true << int(Prompter::TrustChoice::Always);
        QTest::newRow("a changed certificate, escape") << "escape" << true << int(Prompter::TrustChoice::Refuse);
    }
    void certificateQuestion()
    {
        QFETCH(QString, action);
        QFETCH(bool, changed);
        QFETCH(int, choice);
        CertificateQuestion question;
        question.host = QStringLiteral("files.example");
        question.port = 8443;
        question.reasons = QStringList { QStringLiteral("self-signed"), QStringLiteral("expired") };
        question.subject = QStringLiteral("files.example");
        question.issuer = QStringLiteral("files.example");
        question.validFrom = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
        question.validUntil = QDateTime(QDate(2020, 1, 2), QTime(0, 0), Qt::UTC);
        // The fingerprint is 32 "AB" pairs joined by colons, so 95 characters follow "SHA256:";
        // the remembered one differs only in its pairs.
        question.fingerprint = QStringLiteral("SHA256:") + QStringList(32, QStringLiteral("AB")).join(u':');
        if (changed)
            question.rememberedFingerprint
                = QStringLiteral("SHA256:") + QStringList(32, QStringLiteral("CD")).join(u':');
        WidgetPrompter prompter;
        QStringList buttons;
        QString text;
        QString informative;
        bool cancelIsDefault = false;
        const Answerer answerer([&](QMessageBox* box) {
            buttons = buttonTexts(box);
            text = box->text();
            informative = box->informativeText();
            cancelIsDefault = box->defaultButton() == buttonNamed(box, QStringLiteral("Cancel"));
            answer(box, action);
        });
        const Prompter::TrustChoice answer = prompter.askTrustCertificate(question);
        QCOMPARE(buttons, QStringList({ "Cancel", "Trust always", "Trust once" }));
        QVERIFY(cancelIsDefault);
        // The main text names the host and port, and it shows both fingerprints only for a changed
        // certificate.
        QVERIFY2(text.contains(QStringLiteral("files.example:8443")), qPrintable(text));
        QCOMPARE(text.contains(question.rememberedFingerprint) && text.contains(question.fingerprint), changed);
        // The reasons joined by ", ", the subject, the issuer, the validity in ISO form with Z for
        // UTC, and the fingerprint must all appear in the informative text.
        for (const QString& shown :
             { QStringLiteral("self-signed, expired"), QStringLiteral("Subject: files.example"),
               QStringLiteral("Issuer: files.example"),
               QStringLiteral("2020-01-01T00:00:00Z until 2020-01-02T00:00:00Z"), question.fingerprint }) {
            QVERIFY2(informative.contains(shown), qPrintable(informative));
        }
        QCOMPARE(int(answer), choice);
    }

    // The password a keyring did not give: typed in a field that hides it; Cancel and Escape give
    // none.
    void passwordQuestion_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("answer");
        QTest::newRow("typed") << "typed"
                               << "s3cret";
        QTest::newRow("cancel") << "cancel" << QString();
        QTest::newRow("escape") << "escape" << QString();
    }
    void passwordQuestion()
    {
        QFETCH(QString, action);
        QFETCH(QString, answer);
        WidgetPrompter prompter;
        QString label;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        // A timer of its own, because the password prompt is a QInputDialog, which shownBox would
        // not find.
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer.stop();
            label = dialog->labelText();
            echo = dialog->textEchoMode();
            if (action == QLatin1String("typed")) {
                // The value is set before accept so that it comes back as the typed text; reject
                // and Escape return a null string.
                dialog->setTextValue(QStringLiteral("s3cret"));
                dialog->accept();
            } else if (action == QLatin1String("escape")) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else {
                dialog->reject();
            }
        });
        timer.start(10);
        const QString typed = prompter.askPassword(QStringLiteral("No password for u1."),
                                                   QStringLiteral("the desktop's keyring: it is locked"));
        QCOMPARE(typed, answer);
        // Checked in every case, because the echo mode is read before any answer is given.
        QCOMPARE(echo, QLineEdit::Password);
        // The label carries both the message and its cause.
        QVERIFY2(label.contains(u"No password for u1.") && label.contains(u"it is locked"), qPrintable(label));
    }

    // The save panel of a downloaded folder takes a folder that exists (to merge into) as well as
    // a new name; it does not open the folder instead.
    void theFolderSavePanelChoosesAnExistingFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("an existing folder") << "photos" << true;
        QTest::newRow("a new name") << "fresh" << false;
    }
    void theFolderSavePanelChoosesAnExistingFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QTemporaryDir local;
        if (exists)
            QVERIFY(QDir(local.path()).mkdir(name));
        // Full path of the wanted folder; the "photos" case creates it first, and "fresh" leaves
        // it absent.
        const QString wanted = QDir(local.path()).filePath(name);
        WidgetPrompter prompter;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                timer.stop();
                dialog->selectFile(wanted);
                // Queued, so accept runs after this slot returns, through the dialog's own loop,
                // with the selection already in place.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }
        });
        timer.start(10);
        // The answer travels through a future: the thread checker cannot see QThread's own
        // synchronisation, and a plain string written by the worker would read as a race.
        std::promise<QString> chosen;
        std::future<QString> answer = chosen.get_future();
        std::unique_ptr<QThread> worker(
            QThread::create([&] { chosen.set_value(prompter.chooseSaveFolderPath(local.path(), name)); }));
        worker->start();
        // Waits for the value first and then for the thread to end, so the worker is not destroyed
        // while it is still running.
        QTRY_VERIFY_WITH_TIMEOUT(answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 10000);
        QVERIFY(worker->wait(10000));
        // Compared as absolute paths, so a result written in another form of the same path still
        // matches.
        QCOMPARE(QFileInfo(answer.get()).absoluteFilePath(), QFileInfo(wanted).absoluteFilePath());
    }

    void closingTheConflictQuestionSkips()
    {
        WidgetPrompter prompter;
        // reject() closes the box without pressing a button, as its close button would.
        const Answerer answerer([](QMessageBox* box) { box->reject(); });
        std::atomic<int> skipped { -1 };
        std::unique_ptr<QThread> worker(
            QThread::create([&] { skipped = prompter.askSkipOrOverwrite(QStringLiteral("/a/x.txt")).skip ? 1 : 0; }));
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        QCOMPARE(skipped.load(), 1);
    }
};

PLUMOXA_TEST(WidgetPrompterTest);
#include "WidgetPrompterTest.moc"
