/*
 * Tests the document layer from creation to closing: save and reopen, a failed open, undo and
 * redo, the save question on close and quit, the Open panel, the translation files and a demo
 * server's first listing. Each test makes its own PlumoAppDelegate and DocumentController, and a
 * ScriptedPrompter that is given the answers and is read back for the messages, questions and
 * panels it received. The translation tests load the .qm resources directly and look keys up in
 * the "Plumoxa" context, the one MyUtil::localized uses.
 */
#include "app/DemoServer.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/MyDocument.h"
#include "app/PlumoAppDelegate.h"
#include "session/ViewController.h"
#include "support/ScriptedPrompter.h"
#include "support/ServerFixture.h"
#include "support/TestRegistry.h"
#include "ui/FileDropTableView.h"
#include "util/MyUtil.h"

#include "ui_MyDocument.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

// Lets Prompter::SaveChoice be a QTest data column and a QFETCH type.
Q_DECLARE_METATYPE(Prompter::SaveChoice)

namespace {

// A setting with a description and a fixed URL. Setting it on a document is the change these tests
// undo, save and compare.
ConnectSettings labelled(const QString& description)
{
    ConnectSettings setting;
    setting.setDescription(description);
    setting.setUrl(QStringLiteral("http://example.com/plumoxa"));
    return setting;
}

} // namespace

class DocumentFrameworkTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt's test mode moves the standard locations to test folders, keeping recent files and
    // documents out of the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void saveAndOpenRoundTrip()
    {
        ScriptedPrompter prompter;
        QTemporaryDir dir;
        PlumoAppDelegate delegate;
        DocumentController framework(delegate);
        // Cleared first so that the recent list later holds exactly the one saved file.
        framework.clearRecentFiles();
        DocumentWindow* window = framework.newDocument();
        // "[*]" marks the place where Qt shows the modified mark.
        QVERIFY(window->windowTitle().startsWith(QStringLiteral("Untitled[*]")));
        QVERIFY(!window->isWindowModified());

        window->document().setConnectionSetting(labelled(QStringLiteral("office")));
        QVERIFY(window->isWindowModified());
        // The change is expected to be undoable at once.
        QVERIFY(window->action(QStringLiteral("undoAction"))->isEnabled());

        // Save asks where; a name without extension gets ours.
        prompter.answerPath(dir.filePath(QStringLiteral("office")));
        QVERIFY(framework.saveDocument(*window));
        // The expected name is canonical because the temporary folder may be reached through a
        // link.
        const QString saved = QDir(dir.path()).canonicalPath() + QStringLiteral("/office.plumoxa");
        QCOMPARE(window->document().fileName(), saved);
        QVERIFY(!window->isWindowModified());
        QVERIFY(window->windowTitle().startsWith(QStringLiteral("office[*]")));
        // Saving is expected to empty the undo history, not only to clear the mark.
        QVERIFY(!window->action(QStringLiteral("undoAction"))->isEnabled());
        QCOMPARE(framework.recentFiles(), QStringList({ saved }));

        // Opening the open file brings its window forward instead of a second one.
        QCOMPARE(framework.openDocument(saved), window);
        QCOMPARE(framework.windows().size(), 1);

        window->close();
        // QTRY_ keeps processing events while it waits, because the window is expected to leave
        // the list only after close returns.
        QTRY_COMPARE(framework.windows().size(), 0);
        DocumentWindow* opened = framework.openDocument(saved);
        QVERIFY(opened);
        QCOMPARE(opened->document().connectionSetting().description(), QStringLiteral("office"));
        QVERIFY(!opened->isWindowModified());
        // A successful round trip shows no message at all.
        QVERIFY(prompter.messages().isEmpty());
    }

    // A document that cannot be read opens no window; the message names it and says why.
    void openingAnUnreadableFileSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file at all
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing") << QByteArray() << "No such file or directory";
        // A control byte inside an attribute is not allowed in XML, so reading fails at a reported
        // position.
        QTest::newRow("damaged") << QByteArray("<plumoxa><settings description=\"\x02\"/></plumoxa>")
                                 << "the document is damaged: line 1, column";
    }
    void openingAnUnreadableFileSaysWhy()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, cause);
        ScriptedPrompter prompter;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.plumoxa"));
        // The "missing" row writes nothing, so the path does not exist.
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        PlumoAppDelegate delegate;
        DocumentController framework(delegate);
        QVERIFY(!framework.openDocument(path));
        // Exactly one message, naming the full path; the cause is recorded separately.
        QCOMPARE(prompter.messages(), QStringList({ u"The document " + path + u" could not be opened." }));
        // Only the start is compared because the cause goes on with the line and column; on
        // failure the actual cause is printed.
        QVERIFY2(prompter.causes().first().startsWith(cause), qPrintable(prompter.causes().first()));
        QVERIFY(framework.windows().isEmpty());
    }

    void undoAndRedoFollowTheRules()
    {
        ScriptedPrompter prompter;
        PlumoAppDelegate delegate;
        DocumentController framework(delegate);
        DocumentWindow* window = framework.newDocument();
        QAction* undo = window->action(QStringLiteral("undoAction"));
        QAction* redo = window->action(QStringLiteral("redoAction"));
        // A new document has nothing to undo or redo.
        QVERIFY(!undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        window->document().setConnectionSetting(labelled(QStringLiteral("one")));
        QVERIFY(undo->isEnabled());
        undo->trigger();
        // Undoing the one change gives back the default setting and the unmodified state.
        QCOMPARE(window->document().connectionSetting(), ConnectSettings());
        QVERIFY(!window->isWindowModified());
        QVERIFY(redo->isEnabled());
        redo->trigger();
        QCOMPARE(window->document().connectionSetting().description(), QStringLiteral("one"));
        // Redo makes the document changed again.
        QVERIFY(window->isWindowModified());

        // A window that is busy may not close, and the application may not quit.
        window->controller().setCanClose(false);
        // A busy window disables both Close and Quit, and close() refuses.
        QVERIFY(!window->action(QStringLiteral("closeAction"))->isEnabled());
        QVERIFY(!window->action(QStringLiteral("quitAction"))->isEnabled());
        QVERIFY(!window->close());
        window->controller().setCanClose(true);
        QVERIFY(window->action(QStringLiteral("quitAction"))->isEnabled());
        // Closing a changed document offers to save it; Don't Save closes it.
        prompter.answerSaveChanges(Prompter::SaveChoice::Discard);
        QVERIFY(window->close());
        // Exactly one question, the save question, was asked.
        QCOMPARE(prompter.questions().size(), 1);
    }

    // A changed document is never closed without the user's word: Save writes it first, Don't
    // Save closes without it, Cancel (also Escape and closing the question) keeps the window open
    // with its changes; quitting asks the same and stops at a Cancel.
    void closingAChangedDocumentAsks_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::addColumn<Prompter::SaveChoice>("choice");
        QTest::addColumn<bool>("panelCancelled");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        // Four answers for closing and the same four for quitting, eight rows in all.
        for (const bool quit : { false, true }) {
            const char* way = quit ? "quit" : "close";
            QTest::addRow("%s, save", way) << quit << Prompter::SaveChoice::Save << false << true << true;
            // Save is chosen but the save panel is cancelled, so nothing is written and the window
            // stays.
            QTest::addRow("%s, save, panel cancelled", way)
                << quit << Prompter::SaveChoice::Save << true << false << false;
            QTest::addRow("%s, discard", way) << quit << Prompter::SaveChoice::Discard << false << true << false;
            QTest::addRow("%s, cancel", way) << quit << Prompter::SaveChoice::Cancel << false << false << false;
        }
    }

    void closingAChangedDocumentAsks()
    {
        QFETCH(bool, quit);
        QFETCH(Prompter::SaveChoice, choice);
        QFETCH(bool, panelCancelled);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        ScriptedPrompter prompter;
        QTemporaryDir dir;
        PlumoAppDelegate delegate;
        DocumentController framework(delegate);
        DocumentWindow* window = framework.newDocument();
        window->document().setConnectionSetting(labelled(QStringLiteral("office")));
        const QString path = dir.filePath(QStringLiteral("office.plumoxa"));
        prompter.answerSaveChanges(choice);
        // A null path answers the save panel as cancelled.
        prompter.answerPath(panelCancelled ? QString() : path);

        // Closing and quitting must give the same result for the same answers.
        QCOMPARE(quit ? framework.quit() : window->close(), closed);
        // A document never saved is named Untitled in the question.
        QCOMPARE(prompter.questions(), QStringList({ QStringLiteral("Save the changes to Untitled?") }));
        // The file exists only when the Save answer was followed by a path.
        QCOMPARE(QFileInfo::exists(path), saved);
        if (closed) {
            QTRY_COMPARE(framework.windows().size(), 0);
        } else {
            QCOMPARE(framework.windows(), QList<DocumentWindow*>({ window }));
            // A window that stays open still has its change.
            QVERIFY(window->isWindowModified());
            QCOMPARE(window->document().connectionSetting().description(), QStringLiteral("office"));
            // Deleted here so that it does not stay open into the next row.
            delete window;
        }
    }

    // The document Open panel offers documents only.
    void openPanelAsksForADocument()
    {
        ScriptedPrompter prompter;
        PlumoAppDelegate delegate;
        DocumentController framework(delegate);
        framework.openDocumentMenu();
        QCOMPARE(prompter.panels().size(), 1);
        // The recorded panel must be of the document kind and offer the "plumoxa" extension.
        QVERIFY(prompter.panels().first().startsWith(QStringLiteral("document:")));
        QVERIFY(prompter.panels().first().endsWith(QStringLiteral("|plumoxa")));
        QVERIFY(framework.windows().isEmpty());
    }

    void japaneseTranslationCoversTheKeys_data()
    {
        QTest::addColumn<QString>("key");
        // Terse keys, plain English keys and format keys with %@ or %d.
        for (const char* key : { "Connect",
                                 "Disconnect",
                                 "No connect settings",
                                 "connect failed",
                                 "LIST failed",
                                 "Invalid URL",
                                 "Input user name",
                                 "Input password",
                                 "specify file name",
                                 "specify directory name",
                                 "invalid path name",
                                 "invalid mode string",
                                 "dir not found",
                                 "Yes",
                                 "No",
                                 "ren",
                                 "mkdir",
                                 "%@ [%d files]",
                                 "Invalid mode format",
                                 "not empty",
                                 "connection refused",
                                 "the host accepts uploads up to %@ MiB (%@)",
                                 "the file is %@ MiB; %@" })
            QTest::newRow(key) << QString::fromLatin1(key);
    }

    void japaneseTranslationCoversTheKeys()
    {
        QFETCH(QString, key);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/plumoxa_ja.qm")));
        const QString text = translator.translate("Plumoxa", key.toUtf8().constData());
        // An empty result means the key has no entry; a result equal to the key means it was left
        // in English.
        QVERIFY(!text.isEmpty());
        QVERIFY(text != key);
    }

    void englishTranslationGivesTerseKeysTheirText_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        const std::pair<const char*, const char*> rows[] = {
            { "ren", "Rename" },
            { "mkdir", "New Directory" },
            { "chmod", "Change Mode" },
            { "are you remove", "Remove the selected items?" },
            { "same path exist", "%@ already exists" },
            { "remove failed", "%@ could not be removed" },
            { "LIST failed", "The directory could not be listed" },
            // Plain English keys are their own text.
            { "Connect", "Connect" },
        };
        for (const auto& [key, text] : rows)
            QTest::newRow(key) << QString::fromLatin1(key) << QString::fromLatin1(text);
    }

    void englishTranslationGivesTerseKeysTheirText()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/plumoxa_en.qm")));
        const QString translated = translator.translate("Plumoxa", key.toUtf8().constData());
        // An empty result falls back to the key, as QCoreApplication::translate does, so plain
        // English keys need no entry.
        QCOMPARE(translated.isEmpty() ? key : translated, text);
    }

    // The progress line is a format of the file and its folder in every language.
    void progressLineNamesFileAndFolder_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        for (const char* language : { "en", "ja" }) {
            for (const char* key : { "Storing:", "Fetching:", "Saving:" })
                QTest::addRow("%s %s", language, key) << QString::fromLatin1(language) << QString::fromLatin1(key);
        }
    }

    void progressLineNamesFileAndFolder()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/plumoxa_%1.qm").arg(language)));
        const QString format = translator.translate("Plumoxa", key.toUtf8().constData());
        // The format is filled with a file name and a folder, in that order.
        const QString line = MyUtil::format(format, { QStringLiteral("notes.txt"), QStringLiteral("/srv/docs") });
        // Only the presence of both names is checked, so each language may word the line its own
        // way; the line is printed on failure.
        QVERIFY2(line.contains(u"notes.txt") && line.contains(u"/srv/docs"), qPrintable(line));
    }

    // Qt's own dialogs (file panels, standard buttons) have their Japanese texts on the machine.
    void qtsOwnJapaneseTextsAreInstalled()
    {
        QTranslator translator;
        // Looks for qtbase_ja in Qt's own translations folder.
        QVERIFY(translator.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    }

    void demoStartsShowsItsListingAndCleansUp()
    {
        ScriptedPrompter prompter;
        QString root;
        {
            // The demo server lives only in this scope, so the cleanup after its destruction can
            // be checked below.
            DemoServer demo;
            QVERIFY(demo.start(ServerFixture::serverPath()));
            root = demo.rootPath();
            QVERIFY(QDir(root).exists());
            PlumoAppDelegate delegate;
            DocumentController framework(delegate);
            DocumentWindow* window = framework.newDocument();
            window->document().applyConnectionSetting(demo.setting());
            // The connection is expected to be complete when connectButton returns, since the next
            // line checks it at once.
            window->controller().connectButton();
            QVERIFY(window->controller().isConnected());
            // The demo root is expected to list five entries.
            QCOMPARE(window->ui().fileView->model()->rowCount(), 5);
            // This is the text MyUtil::format gives for "%@ [%d files]" with "/" and "5".
            QCOMPARE(window->controller().statusText(), QStringLiteral("/ [5 files]"));
            // Connecting alone does not mark the document changed.
            QVERIFY(!window->isWindowModified());
        }
        // Leaving the scope removed the demo's root folder.
        QVERIFY(!QDir(root).exists());
        QVERIFY(prompter.messages().isEmpty());
    }
};

PLUMOXA_TEST(DocumentFrameworkTest);
#include "DocumentFrameworkTest.moc"
