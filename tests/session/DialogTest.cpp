/*
 * Drives the settings, rename/new-directory and mode dialogs through a started SessionWindow, with
 * a ScriptedPrompter that records every message shown. Each data-driven test fills in the dialog's
 * fields and presses OK. A row with an expected message must produce exactly that one message,
 * leave the dialog open with the offending field focused and fully selected, and change nothing. A
 * row without one must close the dialog and show its effect on the document or on the server's
 * files. The rename and mode tests connect first so that the table lists the server's entries to
 * select.
 */
#include "SessionWindow.h"

#include "app/DocumentWindow.h"
#include "app/MyDocument.h"
#include "session/ViewController.h"
#include "support/ScriptedPrompter.h"
#include "support/TestRegistry.h"
#include "ui/ChmodDialog.h"
#include "ui/FileDropTableView.h"
#include "ui/RenameDialog.h"
#include "ui/SettingDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

namespace {

// Returns the row of name in the window's table, or -1 when the table does not list it, converted
// from QStringList's size type to int.
int tableRow(const SessionWindow& session, const QString& name)
{
    return int(session.tableNames().indexOf(name));
}

// The field's whole text is selected and the field has the dialog's focus.
bool focusedWithTextSelected(const QDialog* panel, const QLineEdit* field)
{
    // An empty field counts as fully selected, because its empty selection equals its empty text.
    return panel->focusWidget() == field && field->selectedText() == field->text();
}

} // namespace

// Each slot with a _data companion runs once per row of that table, and QFETCH reads the row's
// columns by name.
class DialogTest : public QObject
{
    Q_OBJECT

private slots:
    // storedTimeout is compared only on accepted rows, so the 0.0 in rejected rows is never read.
    // Whitespace inside the user name is only judged for blankness: " \t " is rejected, but "u1 "
    // is accepted and stored with its trailing space.
    void settingDialog_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<double>("storedTimeout");
        QTest::newRow("accepted") << "http://example.com/plumoxa"
                                  << "u1"
                                  << "secret"
                                  << "60"
                                  << "" << 60.0;
        // The URL is not trimmed: a single leading space is enough to reject it.
        QTest::newRow("leading space in url") << " http://example.com/p"
                                              << "u1"
                                              << "secret"
                                              << "60"
                                              << "Invalid URL" << 0.0;
        QTest::newRow("other scheme") << "ftp://example.com/p"
                                      << "u1"
                                      << "secret"
                                      << "60"
                                      << "Invalid URL" << 0.0;
        QTest::newRow("blank user") << "http://example.com/p"
                                    << " \t "
                                    << "secret"
                                    << "60"
                                    << "Input user name" << 0.0;
        // The password is only an ideographic space, so the blankness check must treat Unicode
        // spaces beyond ASCII as blank.
        QTest::newRow("blank password") << "https://example.com/p"
                                        << "u1"
                                        << "\u3000"
                                        << "60"
                                        << "Input password" << 0.0;
        QTest::newRow("user with trailing space") << "http://example.com/p"
                                                  << "u1 "
                                                  << "secret"
                                                  << "60"
                                                  << "" << 60.0;
        // An empty time-out is accepted and stored as 0.0, not rejected.
        QTest::newRow("empty time-out") << "http://example.com/p"
                                        << "u1"
                                        << "secret"
                                        << ""
                                        << "" << 0.0;
        // A control character would leave a document that no longer reads back.
        QTest::newRow("control character in user")
            << "http://example.com/p"
            << "u\x01"
            << "secret"
            << "60"
            << "a setting holds a control character, which a document cannot keep" << 0.0;
    }

    void settingDialog()
    {
        QFETCH(QString, url);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, timeout);
        QFETCH(QString, message);
        QFETCH(double, storedTimeout);
        // Declared before the session, so it is destroyed after it and records every message the
        // session shows.
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        MyDocument& document = session.window().document();
        // Kept so that both a rejected OK and the undo can be checked against the exact setting
        // the document started with.
        const ConnectSettings before = document.connectionSetting();
        SettingDialog* dialog = session.controller().settingDialog();
        session.controller().openSettingDialog();
        QVERIFY(dialog->isOpen());
        QCOMPARE(dialog->urlField()->text(), before.urlString());
        // The time-out field of the starting setting reads "20", whatever the URL.
        QCOMPARE(dialog->timeoutField()->text(), QStringLiteral("20"));
        QCOMPARE(dialog->connectionsField()->value(), before.connections());
        // The dialog opens with the description field focused and all of its text selected.
        QVERIFY(focusedWithTextSelected(dialog->panel(), dialog->descriptionField()));

        dialog->descriptionField()->setText(QStringLiteral("office"));
        dialog->urlField()->setText(url);
        dialog->userIdField()->setText(user);
        dialog->passwordField()->setText(password);
        dialog->timeoutField()->setText(timeout);
        // The keyring box starts unchecked, so the isPasswordInKeyring check below proves that the
        // box's state is what gets stored.
        QVERIFY(!dialog->keyringBox()->isChecked());
        dialog->keyringBox()->setChecked(true);
        dialog->connectionsField()->setValue(6);
        dialog->sheetOk();
        if (!message.isEmpty()) {
            QCOMPARE(prompter.messages(), QStringList({ message }));
            QVERIFY(dialog->isOpen());
            // Focus returns to the URL field on every rejected row, including rows where the user
            // name or the password was the complaint.
            QVERIFY(focusedWithTextSelected(dialog->panel(), dialog->urlField()));
            // A rejected OK must neither change the setting nor mark the document modified.
            QCOMPARE(document.connectionSetting(), before);
            QVERIFY(!document.isModified());
            return;
        }
        QVERIFY(prompter.messages().isEmpty());
        QVERIFY(!dialog->isOpen());
        const ConnectSettings stored = document.connectionSetting();
        QCOMPARE(stored.description(), QStringLiteral("office"));
        QCOMPARE(stored.urlString(), url);
        QCOMPARE(stored.userId(), user);
        QCOMPARE(stored.password(), password);
        // The typed text is converted to a number, for example "60" to 60.0 and "" to 0.0.
        QCOMPARE(stored.timeout(), storedTimeout);
        QVERIFY(stored.isPasswordInKeyring());
        QCOMPARE(stored.connections(), 6);
        QVERIFY(document.isModified());
        // The window's modified mark follows the document's.
        QVERIFY(session.window().isWindowModified());
        // The change is one step of the history.
        document.undoStack()->undo();
        // A single undo restores every field and clears the modified flag, so the whole dialog's
        // change is stored as one undo step.
        QCOMPARE(document.connectionSetting(), before);
        QVERIFY(!document.isModified());
    }

    // Cancel discards what was typed. The document's URL still equals the test server's, which
    // shows that the session started with the document pointing at it.
    void cancelKeepsTheSetting()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        SettingDialog* dialog = session.controller().settingDialog();
        session.controller().openSettingDialog();
        dialog->urlField()->setText(QStringLiteral("http://elsewhere/"));
        dialog->sheetCancel();
        QVERIFY(!dialog->isOpen());
        QCOMPARE(session.window().document().connectionSetting().urlString(), session.server().url());
        QVERIFY(!session.window().document().isModified());
    }

    // The check rejects the two-character sequence "->", not "-" or ">" alone: "a-b>c" is
    // accepted.
    void renameDialog_data()
    {
        QTest::addColumn<unsigned>("process");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::newRow("rename") << RenameDialog::kRename << "renamed.txt"
                                << "";
        QTest::newRow("rename to nothing") << RenameDialog::kRename << ""
                                           << "specify file name";
        QTest::newRow("new directory") << RenameDialog::kMakeDirectory << "fresh"
                                       << "";
        QTest::newRow("new directory without name") << RenameDialog::kMakeDirectory << ""
                                                    << "specify directory name";
        QTest::newRow("slash") << RenameDialog::kRename << "a/b"
                               << "invalid path name";
        QTest::newRow("asterisk") << RenameDialog::kMakeDirectory << "a*"
                                  << "invalid path name";
        QTest::newRow("question mark") << RenameDialog::kRename << "a?"
                                       << "invalid path name";
        QTest::newRow("semicolon") << RenameDialog::kRename << "a;b"
                                   << "invalid path name";
        QTest::newRow("arrow") << RenameDialog::kRename << "a->b"
                               << "invalid path name";
        QTest::newRow("hyphen and greater-than apart") << RenameDialog::kRename << "a-b>c"
                                                       << "";
    }

    // x.txt is selected before either menu. Rename opens titled "ren" with "x.txt" filled in,
    // while new directory opens titled "mkdir" with an empty field.
    void renameDialog()
    {
        QFETCH(unsigned, process);
        QFETCH(QString, name);
        QFETCH(QString, message);
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        // Connecting fills the table with the server's listing, which tableRow searches.
        QVERIFY(session.connect());
        ViewController& controller = session.controller();
        controller.fileView()->selectRows({ tableRow(session, QStringLiteral("x.txt")) });
        if (process == RenameDialog::kRename)
            controller.edits().renameToMenu();
        else
            controller.edits().makeDirectoryMenu();
        RenameDialog* dialog = controller.edits().renameDialog();
        QVERIFY(dialog->isOpen());
        QCOMPARE(dialog->titleLabel()->text(), QString::fromLatin1(process == RenameDialog::kRename ? "ren" : "mkdir"));
        QCOMPARE(dialog->nameField()->text(), process == RenameDialog::kRename ? QStringLiteral("x.txt") : QString());

        dialog->nameField()->setText(name);
        dialog->sheetOk();
        if (!message.isEmpty()) {
            QCOMPARE(prompter.messages(), QStringList({ message }));
            QVERIFY(dialog->isOpen());
            QVERIFY(focusedWithTextSelected(dialog->panel(), dialog->nameField()));
            // Closes the dialog that is still open before the row ends.
            dialog->sheetCancel();
            return;
        }
        QVERIFY(prompter.messages().isEmpty());
        QVERIFY(!dialog->isOpen());
        // Success is checked on the server's disk: rename leaves a plain file under the root, and
        // new directory leaves a directory there.
        const QFileInfo made(session.server().rootPath() + u'/' + name);
        QVERIFY(made.exists());
        QCOMPARE(made.isDir(), process != RenameDialog::kRename);
        // The new or renamed entry is listed and selected.
        QVERIFY(session.tableNames().contains(name));
        // After the operation, the new or renamed entry is the current file.
        QCOMPARE(controller.edits().currentFileName(), name);
    }

    // Only exactly three octal digits are accepted: "758" fails because 8 is not an octal digit.
    void chmodDialog_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::newRow("755") << "755"
                             << "";
        QTest::newRow("two digits") << "75"
                                    << "invalid mode string";
        QTest::newRow("four digits") << "7555"
                                     << "invalid mode string";
        QTest::newRow("an eight") << "758"
                                  << "invalid mode string";
        QTest::newRow("symbolic") << "rwx"
                                  << "invalid mode string";
    }

    void chmodDialog()
    {
        QFETCH(QString, mode);
        QFETCH(QString, message);
        ScriptedPrompter prompter;
        SessionWindow session;
        const QString path = session.server().rootPath() + QStringLiteral("/x.txt");
        // Set before the session starts, so the listing reads owner rw, group r and other r, which
        // is 6, 4 and 4, the "644" the dialog shows.
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(session.start());
        QVERIFY(session.connect());
        ViewController& controller = session.controller();
        controller.fileView()->selectRows({ tableRow(session, QStringLiteral("x.txt")) });
        controller.edits().chmodToMenu();
        ChmodDialog* dialog = controller.edits().chmodDialog();
        QVERIFY(dialog->isOpen());
        QCOMPARE(dialog->modeField()->text(), QStringLiteral("644"));
        dialog->modeField()->setText(mode);
        dialog->sheetOk();
        if (!message.isEmpty()) {
            QCOMPARE(prompter.messages(), QStringList({ message }));
            QVERIFY(dialog->isOpen());
            QVERIFY(focusedWithTextSelected(dialog->panel(), dialog->modeField()));
            // A rejected mode leaves the listed mode at 644.
            QCOMPARE(controller.edits().currentFileMode(), QStringLiteral("644"));
            return;
        }
        QVERIFY(prompter.messages().isEmpty());
        QVERIFY(!dialog->isOpen());
        QCOMPARE(controller.edits().currentFileMode(), mode);
        // The first digit of 755 is 7 (rwx), so the owner execute bit must now be set on the
        // server's file.
        QVERIFY(QFileInfo(path).permissions().testFlag(QFile::ExeOwner));
    }
};

PLUMOXA_TEST(DialogTest);
#include "DialogTest.moc"
