/*
 * Exercises copy, cut and paste of server entries: the byte record the copy buffer is built from,
 * how a copied path splits into folder and name, and how the buffer follows the window it came
 * from. It then covers pastes between two accounts, within one account and within one window. Each
 * test writes files straight into a server's root on disk, starts and connects the windows, and
 * scripts the prompter's answers before the paste. It then waits for the windows to be idle and
 * compares the trees on disk, the prompter's messages and panels, and the copy buffer's count.
 */
#include "SessionWindow.h"

#include "app/DocumentWindow.h"
#include "app/PlumoAppDelegate.h"
#include "engine/CopySource.h"
#include "session/ViewController.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"
#include "ui/FileDropTableView.h"

#include "ui_MyDocument.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QPushButton>
#include <QTest>

#include <cstring>

namespace {

// The raw bytes of a std::size_t in the host's own width and byte order, so a length written into
// a record can be matched byte for byte; on a 64-bit little-endian host, word(3) is eight bytes,
// 03 followed by seven zeros.
QByteArray word(std::size_t value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// The file on disk behind a server path, so a test can set up or inspect a server's files without
// going through the window.
QString at(SessionWindow& session, const QString& path)
{
    return QDir(session.server().rootPath()).filePath(path);
}

// Two windows on two servers (each its own account); the source's root also holds s.txt and the
// tree sd/ (f.txt, sub/g.txt).
struct TwoWindows
{
    // Window whose selection is copied or cut.
    SessionWindow source;
    // Window that pastes.
    SessionWindow target;

    // The source's files go to disk before the windows start, so its first listing shows them; the
    // chain stops at the first start or connect that fails.
    bool start()
    {
        TestFiles::writeFile(at(source, "s.txt"), "s");
        TestFiles::writeFile(at(source, "sd/f.txt"), "f");
        TestFiles::writeFile(at(source, "sd/sub/g.txt"), "g");
        return source.start() && target.start() && source.connect() && target.connect();
    }
    // The application's single delegate, which holds the copy buffer shared by every window.
    PlumoAppDelegate& app() { return *PlumoAppDelegate::instance(); }
};

// Every file under a root with its contents, and every folder as "path/".
QMap<QString, QByteArray> snapshot(const QString& root)
{
    // A QMap keeps its keys sorted, so two snapshots compare equal whatever order the iterator
    // walks in; folders map to an empty value, which tells an empty folder apart from a missing
    // one.
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (it.fileInfo().isDir())
            files.insert(relative + u'/', QByteArray());
        else
            files.insert(relative, TestFiles::readFile(path));
    }
    return files;
}

} // namespace

class PasteTest : public QObject
{
    Q_OBJECT

private slots:
    // The expected record is a flag byte (0 for a copy), a word with the entry count, then for
    // each path a word with its UTF-8 byte length and the bytes: "/é" is three bytes, because é
    // takes two.
    void recordOfThreeEntries()
    {
        const QByteArray record = CopyBuffer::record({ "/a/x.txt", "/b", "/é" }, false);
        QByteArray expected(1, '\0');
        expected += word(3) + word(8) + "/a/x.txt" + word(2) + "/b" + word(3) + "/\xc3\xa9";
        QCOMPARE(record, expected);
        // Starts true so the check below proves pathsOfRecord writes false for a copy.
        bool isCut = true;
        QCOMPARE(CopyBuffer::pathsOfRecord(record, &isCut), QStringList({ "/a/x.txt", "/b", "/é" }));
        QVERIFY(!isCut);
        // A cut record's flag byte is 1.
        QCOMPARE(CopyBuffer::record({ "/y" }, true).at(0), '\1');
        // A record cut short names nothing.
        QVERIFY(CopyBuffer::pathsOfRecord(record.left(record.size() - 1), &isCut).isEmpty());
    }

    void sourcesSplitAtTheLastSlash_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("name");
        // The leading slash stays with the folder, and the file name carries no slash.
        QTest::newRow("nested") << "/data/a.txt"
                                << "/data"
                                << "a.txt";
        // At the root the folder is "/" itself, not an empty string.
        QTest::newRow("at the root") << "/a.txt"
                                     << "/"
                                     << "a.txt";
    }
    void sourcesSplitAtTheLastSlash()
    {
        QFETCH(QString, path);
        QFETCH(QString, directory);
        QFETCH(QString, name);
        // Built with no source window.
        const CopySource source(path, false, nullptr);
        QCOMPARE(source.directory(), directory);
        QCOMPARE(source.fileName(), name);
        QCOMPARE(source.fullPath(), path);
    }

    // x.txt is selected too, so three entries are copied while copyCount stays 1: it counts the
    // copy, not the entries.
    void theBufferFollowsItsSourceWindow()
    {
        ScriptedPrompter prompter;
        TwoWindows windows;
        QVERIFY(windows.start());
        windows.source.selectNames({ "s.txt", "sd", "x.txt" });
        windows.source.controller().copy();
        QCOMPARE(windows.app().copyBuffer().copyCount(), 1);
        const QList<CopySource> sources = windows.app().copyBuffer().copyFileArray();
        QCOMPARE(sources.size(), 3);
        QCOMPARE(sources.at(1).fullPath(), QStringLiteral("/sd"));
        // Each source records the transfers object of the window it was copied from.
        QCOMPARE(sources.at(1).sourceWindow(), &windows.source.controller().transfers());
        // The menus are refreshed first so the paste action's enabled state reflects the filled
        // buffer.
        windows.target.window().updateMenus();
        QVERIFY(windows.target.window().action(QStringLiteral("pasteAction"))->isEnabled());

        // Another window disconnecting leaves it; its own source disconnecting empties it.
        windows.target.controller().connectButton();
        QCOMPARE(windows.app().copyBuffer().copyCount(), 1);
        windows.source.controller().connectButton();
        QCOMPARE(windows.app().copyBuffer().copyCount(), 0);
        QVERIFY(windows.app().copyBuffer().copyFileArray().isEmpty());
    }

    // "existing" picks the setup: "sd/" writes sd/old.txt, so a folder with a file is merged into;
    // "sd" writes a plain file named sd; any other value ending in a slash is made as an empty
    // folder, as "sd/f.txt/" puts a folder where the file f.txt lands.
    void pasteBetweenServers_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("existing"); // what the target holds first: "", "sd/" (a folder) or "sd" (a file)
        QTest::addColumn<QStringList>("arrived"); // paths at the target afterwards
        QTest::addColumn<bool>("sourceKept");

        const QStringList tree { "sd/f.txt", "sd/sub/g.txt" };
        QTest::newRow("copy a file") << "s.txt" << false << "" << QStringList { "s.txt" } << true;
        QTest::newRow("cut a file") << "s.txt" << true << "" << QStringList { "s.txt" } << false;
        QTest::newRow("copy a tree") << "sd" << false << "" << tree << true;
        QTest::newRow("cut a tree") << "sd" << true << "" << tree << false;
        QTest::newRow("merge into a folder") << "sd" << false << "sd/" << tree + QStringList { "sd/old.txt" } << true;
        QTest::newRow("a folder replaces a file") << "sd" << true << "sd" << tree << false;
        QTest::newRow("a file replaces a folder") << "sd" << false << "sd/f.txt/" << tree << true;
        QTest::newRow("a file replaces an empty folder")
            << "s.txt" << false << "s.txt/" << QStringList { "s.txt" } << true;
    }
    void pasteBetweenServers()
    {
        QFETCH(QString, entry);
        QFETCH(bool, cut);
        QFETCH(QString, existing);
        QFETCH(QStringList, arrived);
        QFETCH(bool, sourceKept);

        // Files for the target are written before windows.start() so they appear in its first
        // listing.
        ScriptedPrompter prompter;
        TwoWindows windows;
        if (existing == u"sd/")
            TestFiles::writeFile(at(windows.target, "sd/old.txt"), "o");
        else if (existing == u"sd")
            TestFiles::writeFile(at(windows.target, "sd"), "a file");
        else if (existing.endsWith(u'/'))
            QVERIFY(QDir().mkpath(at(windows.target, existing)));
        QVERIFY(windows.start());
        prompter.answerSkipOrOverwrite(false, true);
        windows.source.selectNames({ entry });
        if (cut)
            windows.source.controller().cut();
        else
            windows.source.controller().copy();

        windows.target.controller().transfers().paste();
        QVERIFY(windows.target.waitIdle());

        QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.messages().join(u'|')));
        const QHash<QString, QByteArray> contents {
            { "s.txt", "s" }, { "sd/f.txt", "f" }, { "sd/sub/g.txt", "g" }, { "sd/old.txt", "o" }
        };
        for (const QString& path : arrived)
            QCOMPARE(TestFiles::readFile(at(windows.target, path)), contents.value(path));
        // A cut removes the entry at the source once it has arrived; a copy leaves it.
        QCOMPARE(QFileInfo::exists(at(windows.source, entry)), sourceKept);
        QCOMPARE(prompter.panels().size(), existing.isEmpty() ? 0 : 1);
        // A cut is pasted once.
        QCOMPARE(windows.app().copyBuffer().copyCount(), cut ? 0 : 1);
        // The target's table is refreshed to show what was pasted.
        QVERIFY(windows.target.tableNames().contains(entry));
        windows.target.verifyRestored();
        windows.source.verifyRestored();
        // The source window stays connected after being read from.
        QVERIFY(windows.source.controller().isConnected());
    }

    // The target already has sd/f.txt, so the paste first asks about the folder sd, then about the
    // file.
    void aCutKeepsWhatWasSkipped()
    {
        ScriptedPrompter prompter;
        TwoWindows windows;
        TestFiles::writeFile(at(windows.target, "sd/f.txt"), "theirs");
        QVERIFY(windows.start());
        // The folder that exists there is merged into; its file that exists there is skipped.
        prompter.answerSkipOrOverwrite(false);
        prompter.answerSkipOrOverwrite(true);
        windows.source.selectNames({ "sd" });
        windows.source.controller().cut();

        windows.target.controller().transfers().paste();
        QVERIFY(windows.target.waitIdle());

        // A cut removes at the source only what arrived, and reports how many entries it kept.
        QCOMPARE(prompter.messages(), QStringList { "1 skipped entries were kept at the source" });
        QCOMPARE(TestFiles::readFile(at(windows.target, "sd/f.txt")), QByteArray("theirs"));
        QCOMPARE(TestFiles::readFile(at(windows.target, "sd/sub/g.txt")), QByteArray("g"));
        // The skipped file and its folder stay; what was moved is gone from the source.
        QCOMPARE(TestFiles::readFile(at(windows.source, "sd/f.txt")), QByteArray("f"));
        // g.txt was moved, so the emptied sd/sub is removed as well, while sd stays because it
        // still holds f.txt.
        QVERIFY(!QFileInfo::exists(at(windows.source, "sd/sub")));
    }

    void aSourceRemovedBeforeThePaste()
    {
        ScriptedPrompter prompter;
        TwoWindows windows;
        QVERIFY(windows.start());
        windows.source.selectNames({ "s.txt", "x.txt" });
        windows.source.controller().copy();
        // Removed after the copy, so the buffer names a path the source server no longer has.
        QVERIFY(QFile::remove(at(windows.source, "s.txt")));

        windows.target.controller().transfers().paste();
        QVERIFY(windows.target.waitIdle());

        QCOMPARE(prompter.messages(), QStringList { "source file not found" });
        QVERIFY(!QFileInfo::exists(at(windows.target, "s.txt")));
        // Nothing after the missing entry is pasted.
        QCOMPARE(TestFiles::readFile(at(windows.target, "x.txt")), QByteArray("x"));
        // No STOR in the target server's log shows that nothing was stored at all, including x.txt
        // after the missing entry.
        QVERIFY(!windows.target.server().log().contains(QStringLiteral("cmd=\"STOR\"")));
        windows.source.verifyRestored();
    }

    void theSourceWindowIsHeldWhileThePasteReadsFromIt()
    {
        ScriptedPrompter prompter;
        TwoWindows windows;
        // An existing s.txt at the target makes the paste stop on a question while it is reading
        // from the source.
        TestFiles::writeFile(at(windows.target, "s.txt"), "theirs");
        QVERIFY(windows.start());
        windows.source.selectNames({ "s.txt" });
        windows.source.controller().copy();
        bool read = false;
        bool connectEnabled = true;
        bool canClose = true;
        prompter.answerSkipOrOverwrite(false);
        // Runs in the source window's thread and blocks until done, so the window's state is read
        // at the moment the paste is under way.
        prompter.onConflict([&](const QString&) {
            QMetaObject::invokeMethod(
                &windows.source.window(),
                [&] {
                    read = true;
                    connectEnabled = windows.source.window().ui().connectButton->isEnabled();
                    canClose = windows.source.controller().canClose();
                },
                Qt::BlockingQueuedConnection);
        });

        windows.target.controller().transfers().paste();
        QVERIFY(windows.target.waitIdle());

        QVERIFY(read);
        // While a paste reads from it, the source window can neither be disconnected nor closed.
        QVERIFY(!connectEnabled);
        QVERIFY(!canClose);
        // The scripted answer overwrites, so the source's content replaces "theirs".
        QCOMPARE(TestFiles::readFile(at(windows.target, "s.txt")), QByteArray("s"));
        windows.source.verifyRestored();
    }

    // Copy and cut of a file (/a/y.txt) and a folder (/a/b) into the folder holding it, into
    // the folder above that, into itself and below it, and into another account, pasted in the
    // source window or in a second window on the same account. A place that is the entry's own
    // is refused before anything moves; elsewhere the entry arrives, and a cut removes only what
    // arrived.
    void pasteTable_data()
    {
        // Rows: for each of copy and cut, y.txt gets two places in two windows plus another
        // account (5 rows) and b gets four places in two windows plus another account (9 rows), 28
        // in all.
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("window"); // "same", "second" (same account) or "other" (another account)
        QTest::addColumn<QString>("refusal");
        for (const bool cut : { false, true }) {
            for (const char* entry : { "y.txt", "b" }) {
                const bool folder = QByteArrayView(entry) == "b";
                struct Place
                {
                    const char* name;
                    const char* target;
                    QString refusal;
                };
                // Pasting into the entry's own folder names the entry in its refusal.
                QList<Place> places {
                    { "its own folder", "/a",
                      QString::fromLatin1(entry) + QStringLiteral(" is already in this folder") },
                    { "the folder above", "/", QString() },
                };
                // Only a folder can be pasted into itself or below itself.
                if (folder) {
                    places.append({ "itself", "/a/b", QStringLiteral("cannot paste a folder into itself") });
                    places.append({ "below itself", "/a/b/deep", QStringLiteral("cannot paste a folder into itself") });
                }
                for (const Place& place : places) {
                    for (const char* window : { "same", "second" }) {
                        QTest::addRow("%s %s into %s, %s window", cut ? "cut" : "copy", entry, place.name, window)
                            << cut << QString::fromLatin1(entry) << QString::fromLatin1(place.target)
                            << QString::fromLatin1(window) << place.refusal;
                    }
                }
                QTest::addRow("%s %s into another account", cut ? "cut" : "copy", entry)
                    << cut << QString::fromLatin1(entry) << QStringLiteral("/") << QStringLiteral("other") << QString();
            }
        }
    }
    void pasteTable()
    {
        QFETCH(bool, cut);
        QFETCH(QString, entry);
        QFETCH(QString, target);
        QFETCH(QString, window);
        QFETCH(QString, refusal);

        ScriptedPrompter prompter;
        // Overwrite all, so no conflict stops a paste that is expected to go through.
        prompter.answerSkipOrOverwrite(false, true);
        SessionWindow source;
        // Creates /a/b/deep on disk so the folder cases have a subfolder to paste into.
        QVERIFY(QDir().mkpath(at(source, "a/b/deep")));
        QVERIFY(source.start());
        QVERIFY(source.connect());
        SessionWindow other;
        SessionWindow* paster = &source;
        if (window == u"second") {
            // A second window on the same server and user, so a paste there moves data within one
            // account from another window.
            QVERIFY(other.startOn(source.server().url(), source.server().user(), source.server().password(), 20));
            paster = &other;
        } else if (window == u"other") {
            QVERIFY(other.start());
            paster = &other;
        }
        if (paster != &source)
            QVERIFY(paster->connect());
        const QString sourceRoot = source.server().rootPath();
        const QMap<QString, QByteArray> before = snapshot(sourceRoot);

        QVERIFY(source.open(QStringLiteral("/a")));
        source.selectNames({ entry });
        if (cut)
            source.controller().cut();
        else
            source.controller().copy();
        QVERIFY(paster->open(target));
        // Counted after opening the target, so for a refused paste the source's count must not
        // change at all.
        const int requests = source.requestCount();
        paster->controller().transfers().paste();
        QVERIFY(paster->waitIdle());
        QVERIFY(source.waitIdle());

        const QMap<QString, QByteArray> after = snapshot(sourceRoot);
        if (!refusal.isEmpty()) {
            QCOMPARE(prompter.messages(), QStringList { refusal });
            QCOMPARE(after, before);
            // Not a command was sent for it.
            QCOMPARE(source.requestCount(), requests);
        } else {
            QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.messages().join(u'|')));
            // Only the other-account rows land on another server; the rest land in the source's
            // own root.
            const QString arrivedRoot = window == u"other" ? other.server().rootPath() : sourceRoot;
            const QMap<QString, QByteArray> arrived = snapshot(arrivedRoot);
            // The entry arrived whole in the target ...
            for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
                const QString prefix = QStringLiteral("a/") + entry;
                if (it.key() != prefix && !it.key().startsWith(prefix + u'/'))
                    continue;
                // Drops "a/", because every place that accepts the paste is "/": "a/b/deep/" lands
                // as "b/deep/".
                const QString landed = it.key().mid(2); // the same path under "/"
                QVERIFY2(arrived.contains(landed), qPrintable(landed));
                QCOMPARE(arrived.value(landed), it.value());
                // ... and a cut removed just that entry at the source, a copy nothing.
                QCOMPARE(after.contains(it.key()), !cut);
            }
            // Entries outside the pasted one must be untouched; the "<gone>" default makes a
            // vanished entry fail the comparison.
            for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
                if (!it.key().startsWith(QStringLiteral("a/") + entry))
                    QCOMPARE(after.value(it.key(), "<gone>"), it.value());
            }
        }
        source.verifyRestored();
        paster->verifyRestored();
    }

    // Cancel during a cut of a tree stops the walk after the current file, and nothing is
    // removed at the source: the walk never finished.
    void aCancelledCutRemovesNothing()
    {
        // An existing empty sd at the target raises a question about the folder itself, and the
        // hook cancels while that question is open.
        ScriptedPrompter prompter;
        TwoWindows windows;
        QVERIFY(QDir().mkpath(at(windows.target, "sd")));
        QVERIFY(windows.start());
        const QMap<QString, QByteArray> before = snapshot(windows.source.server().rootPath());
        prompter.answerSkipOrOverwrite(false);
        prompter.onConflict([&](const QString&) {
            QMetaObject::invokeMethod(windows.target.window().ui().cancelButton, &QPushButton::click,
                                      Qt::BlockingQueuedConnection);
        });
        windows.source.selectNames({ "sd" });
        windows.source.controller().cut();

        windows.target.controller().transfers().paste();
        QVERIFY(windows.target.waitIdle());
        QVERIFY(windows.source.waitIdle());

        // The source tree is byte for byte as before the cut.
        QCOMPARE(snapshot(windows.source.server().rootPath()), before);
        // No STOR in the target's log: the cancel came before any file was stored.
        QVERIFY(!windows.target.server().log().contains(QStringLiteral("cmd=\"STOR\"")));
        windows.target.verifyRestored();
        windows.source.verifyRestored();
    }

    // The server's own listing holds x.txt, the tree a (with a/b/z.txt) and an empty folder
    // /empty, which is opened before pasting.
    void pasteWithinOneWindow()
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        QVERIFY(session.start());
        QVERIFY(session.connect());
        session.selectNames({ "x.txt", "a" });
        session.controller().copy();
        FileDisplay* empty = session.controller().tree().retrieveFileDisplay(QStringLiteral("/empty"));
        QVERIFY(empty && empty->asCollection());
        session.controller().directoryDoubleClicked(*empty->asCollection());

        session.controller().transfers().paste();
        QVERIFY(session.waitIdle());

        QVERIFY(prompter.messages().isEmpty());
        QCOMPARE(TestFiles::readFile(at(session, "empty/x.txt")), QByteArray("x"));
        QCOMPARE(TestFiles::readFile(at(session, "empty/a/b/z.txt")), QByteArray("zzz"));
        // After the paste the window still shows /empty, now listing both pasted entries.
        QCOMPARE(session.controller().shownListing()->fullPath(), QStringLiteral("/empty"));
        QCOMPARE(session.tableNames(), QStringList({ "a", "x.txt" }));
        session.verifyRestored();

        // A folder pasted into itself would never end.
        FileDisplay* a = session.controller().tree().retrieveFileDisplay(QStringLiteral("/empty/a"));
        QVERIFY(a && a->asCollection());
        session.controller().directoryDoubleClicked(*a->asCollection());
        session.selectNames({ "b" });
        session.controller().copy();
        // Copies b while in /a, then opens /empty/a/b itself, so the paste's target is the copied
        // folder.
        FileDisplay* b = session.controller().tree().retrieveFileDisplay(QStringLiteral("/empty/a/b"));
        session.controller().directoryDoubleClicked(*b->asCollection());
        session.controller().transfers().paste();
        QVERIFY(session.waitIdle());
        QCOMPARE(prompter.messages(), QStringList { "cannot paste a folder into itself" });
    }
};

PLUMOXA_TEST(PasteTest);
#include "PasteTest.moc"
