#include "SessionWindow.h"

#include "app/DocumentWindow.h"
#include "session/ViewController.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include "ui_MyDocument.h"

#include <QDir>
#include <QDirIterator>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kBig(200 * 1024, 'b');

// Every entry below root, sorted: "path/" for a folder, "path=content" for a file.
QStringList treeOf(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        entries.append(it.fileInfo().isDir()
                           ? QString(relative + u'/')
                           : QString(relative + u'=' + QString::fromLatin1(TestFiles::readFile(path))));
    }
    entries.sort();
    return entries;
}

// A tree of files whose contents say where they came from: twelve files, then three folders,
// the last two levels deep, and a hidden file.
void writeTree(const QString& root, const QByteArray& origin)
{
    for (int i = 0; i < 12; ++i)
        TestFiles::writeFile(root + QStringLiteral("/a%1.txt").arg(i, 2, 10, QChar(u'0')),
                             origin + QByteArray::number(i));
    for (int i = 0; i < 8; ++i)
        TestFiles::writeFile(root + QStringLiteral("/sub1/f%1.txt").arg(i), origin + kBig.left(i * 10000));
    for (int i = 0; i < 6; ++i)
        TestFiles::writeFile(root + QStringLiteral("/sub2/g%1.txt").arg(i), origin + "g");
    for (int i = 0; i < 5; ++i)
        TestFiles::writeFile(root + QStringLiteral("/sub3/deep/h%1.txt").arg(i), origin + "h");
    TestFiles::writeFile(root + QStringLiteral("/.hidden"), origin);
}

// Where the other side already has names of the tree: a file, a file in a folder that is merged
// into, and a file where a folder goes.
void writeConflicts(const QString& root)
{
    TestFiles::writeFile(root + "/a05.txt", "old a05");
    TestFiles::writeFile(root + "/sub1/f3.txt", "old f3");
    TestFiles::writeFile(root + "/sub2", "old sub2");
}

// Scripts the conflict answers: 's' skip, 'o' overwrite; capitals apply to the rest.
void answerConflicts(ScriptedPrompter& prompter, const QString& answers)
{
    for (const QChar answer : answers)
        prompter.answerSkipOrOverwrite(answer.toLower() == u's', answer.isUpper());
}

// What an operation asked and said, and the trees it left.
struct Outcome
{
    QStringList questions; // the paths in conflict, below the local folder for a download
    QStringList messages; // each with its cause
    QStringList remote;
    QStringList local;
};

// The messages shown, each with its cause.
QStringList reported(const ScriptedPrompter& prompter)
{
    QStringList messages;
    for (qsizetype i = 0; i < prompter.messages().size(); ++i)
        messages.append(prompter.messages().at(i) + u'|' + prompter.causes().at(i));
    return messages;
}

// How files travel: up from a local folder, down into one, or from another account's window
// pasted as a copy or a move.
enum class Way { Upload, Download, Copy, Move };

// Uploads the local folder "up" of localRoot into the shown directory, or downloads its "down"
// into localRoot, and waits for the window to be idle again.
void transfer(SessionWindow& session, ScriptedPrompter& prompter, bool upload, const QString& localRoot)
{
    if (upload) {
        prompter.answerPath(localRoot + "/up");
        session.controller().transfers().addFile();
    } else {
        session.selectNames({ "down" });
        session.controller().transfers().retrieveDroppedFile(localRoot);
    }
    QVERIFY(session.waitIdle());
    session.verifyRestored();
}

// Copies or cuts "down" in source and pastes it into target's shown directory, waiting until
// both windows are idle again.
void paste(SessionWindow& source, SessionWindow& target, Way way)
{
    source.selectNames({ "down" });
    if (way == Way::Move)
        source.controller().cut();
    else
        source.controller().copy();
    target.controller().transfers().paste();
    QVERIFY(target.waitIdle());
    QVERIFY(source.waitIdle());
    target.verifyRestored();
    source.verifyRestored();
}

// Moves the files the way says: up from or down into localRoot, or pasted into session from the
// window from, which connects first.
void carry(Way way, SessionWindow& session, SessionWindow& from, ScriptedPrompter& prompter, const QString& localRoot)
{
    if (way == Way::Copy || way == Way::Move) {
        QVERIFY(from.start());
        QVERIFY(from.connect());
        paste(from, session, way);
    } else {
        transfer(session, prompter, way == Way::Upload, localRoot);
    }
}

void clickCancel(SessionWindow& session)
{
    QMetaObject::invokeMethod(session.window().ui().cancelButton, &QPushButton::click, Qt::BlockingQueuedConnection);
}

} // namespace

Q_DECLARE_METATYPE(Way)

// Uploads, downloads and pastes between accounts that move several files at once ask the same
// questions in the same order and leave the same trees as one file at a time, stop on a cancel
// without leaving a partial or temporary file, and end on a failed file with its message.
class ParallelTransferTest : public QObject
{
    Q_OBJECT

private:
    // Uploads the local tree "up", downloads the remote tree "down" into a folder, or pastes the
    // tree "down" of a second account, with the account's connections and the conflict answers
    // given (a paste is asked first about the folder itself, and merges into it).
    void run(Way way, int connections, const QString& answers, Outcome& outcome)
    {
        ScriptedPrompter prompter;
        SessionWindow session;
        session.setConnections(connections);
        SessionWindow source;
        const QString remoteRoot = session.server().rootPath();
        QTemporaryDir local;
        const bool pasted = way == Way::Copy || way == Way::Move;
        const QString from = pasted ? source.server().rootPath() : local.path();
        if (way == Way::Upload) {
            writeTree(local.filePath("up"), "local ");
            writeConflicts(remoteRoot + "/up");
        } else {
            writeTree((pasted ? from : remoteRoot) + "/down", "remote ");
            writeConflicts((pasted ? remoteRoot : local.path()) + "/down");
        }
        QVERIFY(session.start());
        QVERIFY(session.connect());
        answerConflicts(prompter, pasted ? u'o' + answers : answers);
        carry(way, session, source, prompter, local.path());
        if (QTest::currentTestFailed())
            return;

        for (const QString& panel : prompter.panels().filter(QStringLiteral("conflict:")))
            outcome.questions.append(QString(panel).remove(local.path() + u'/'));
        outcome.messages = reported(prompter);
        outcome.remote = treeOf(remoteRoot);
        outcome.local = treeOf(from);
    }

private slots:
    void severalAtOnceMatchOneAtATime_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<QString>("answers");
        // The conflicts come in this order: a05.txt, sub1/f3.txt, then sub2 (a file where a
        // folder goes).
        const std::pair<Way, const char*> ways[] {
            { Way::Upload, "upload" }, { Way::Download, "download" }, { Way::Copy, "copy" }, { Way::Move, "move" }
        };
        for (const auto& [way, name] : ways) {
            QTest::addRow("%s: skip, overwrite, skip", name) << way << "sos";
            QTest::addRow("%s: overwrite, skip, overwrite", name) << way << "oso";
            QTest::addRow("%s: skip all", name) << way << "S";
            QTest::addRow("%s: overwrite all", name) << way << "O";
            QTest::addRow("%s: skip, then overwrite all", name) << way << "sO";
        }
    }
    void severalAtOnceMatchOneAtATime()
    {
        QFETCH(Way, way);
        QFETCH(QString, answers);

        Outcome one;
        run(way, 1, answers, one);
        if (QTest::currentTestFailed())
            return;
        Outcome four;
        run(way, 4, answers, four);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(!one.questions.isEmpty());
        QCOMPARE(four.questions, one.questions);
        QCOMPARE(four.messages, one.messages);
        QCOMPARE(four.remote, one.remote);
        QCOMPARE(four.local, one.local);
    }

    // The cancel comes while the question about a05.txt is open, with the files before it sent
    // or under way: the answered file is the last one dispatched, and what stays is whole. A move
    // that was cancelled removes nothing at the source.
    void cancelLeavesNoPartialFile_data()
    {
        QTest::addColumn<Way>("way");
        QTest::newRow("upload") << Way::Upload;
        QTest::newRow("download") << Way::Download;
        QTest::newRow("move") << Way::Move;
    }
    void cancelLeavesNoPartialFile()
    {
        QFETCH(Way, way);

        ScriptedPrompter prompter;
        SessionWindow session;
        session.setConnections(4);
        SessionWindow from;
        const QString remoteRoot = session.server().rootPath();
        QTemporaryDir local;
        const QString source = way == Way::Upload ? local.filePath("up")
            : way == Way::Download                ? remoteRoot + "/down"
                                                  : from.server().rootPath() + "/down";
        const QString target = way == Way::Upload ? remoteRoot + "/up"
            : way == Way::Download                ? local.filePath("down")
                                                  : remoteRoot + "/down";
        for (int i = 0; i < 12; ++i)
            TestFiles::writeFile(source + QStringLiteral("/a%1.txt").arg(i, 2, 10, QChar(u'0')),
                                 kBig + QByteArray::number(i));
        TestFiles::writeFile(target + "/a05.txt", "old a05");
        const QStringList sourceBefore = treeOf(source);
        QVERIFY(session.start());
        QVERIFY(session.connect());
        // A move merges into the folder of that name.
        if (way == Way::Move)
            prompter.answerSkipOrOverwrite(false);
        prompter.answerSkipOrOverwrite(false);
        prompter.onConflict([&](const QString& path) {
            if (path.endsWith(QStringLiteral("a05.txt")))
                clickCancel(session);
        });

        carry(way, session, from, prompter, local.path());
        if (QTest::currentTestFailed())
            return;

        QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.messages().join(u'|')));
        const QStringList names = QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString& name : names) {
            const int index = name.mid(1, 2).toInt();
            // Only the files' own names: no temporary file is left beside them.
            QCOMPARE(name, QStringLiteral("a%1.txt").arg(index, 2, 10, QChar(u'0')));
            QVERIFY2(index <= 5, qPrintable(name));
            const QByteArray content = TestFiles::readFile(target + u'/' + name);
            if (index == 5 && way != Way::Upload)
                // Under way when the cancel came: it is not written, the old file stays.
                QCOMPARE(content, QByteArray("old a05"));
            else
                QCOMPARE(content, kBig + QByteArray::number(index));
        }
        // An upload sent before the cancel is not taken back.
        if (way == Way::Upload)
            QCOMPARE(names.size(), 6);
        if (way == Way::Move)
            QCOMPARE(treeOf(source), sourceBefore);
    }

    // The server refuses one file's name (one its character set cannot carry) while others go
    // up: the operation ends with the server's reason, as it does one file at a time, every file
    // stored is whole, and a move removes nothing at the source.
    void aRefusedStorEndsTheOperationWithItsReason_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<int>("shownMessages"); // an upload also names the folder it stopped in
        QTest::newRow("upload") << Way::Upload << 2;
        QTest::newRow("move") << Way::Move << 1;
    }
    void aRefusedStorEndsTheOperationWithItsReason()
    {
        QFETCH(Way, way);
        QFETCH(int, shownMessages);

        QStringList shown[2];
        for (const int connections : { 1, 4 }) {
            ScriptedPrompter prompter;
            SessionWindow session({ "--charset", "shift_jis" });
            session.setConnections(connections);
            SessionWindow from;
            QTemporaryDir local;
            const QString source = way == Way::Upload ? local.filePath("up") : from.server().rootPath() + "/down";
            writeTree(source, "local ");
            TestFiles::writeFile(source + "/sub1/f3-\U0001F600.txt", "refused");
            const QStringList sourceBefore = treeOf(source);
            QVERIFY(session.start());
            QVERIFY(session.connect());
            carry(way, session, from, prompter, local.path());
            if (QTest::currentTestFailed())
                return;

            QStringList& messages = shown[connections == 1 ? 0 : 1];
            messages = reported(prompter);
            QCOMPARE(messages.size(), shownMessages);
            QVERIFY2(messages.first().startsWith(QStringLiteral("STOR failed|")), qPrintable(messages.first()));
            QVERIFY2(messages.first().contains(QStringLiteral("does not allow this name")),
                     qPrintable(messages.first()));
            const QString remote = session.server().rootPath() + (way == Way::Upload ? "/up" : "/down");
            QVERIFY(!QFileInfo::exists(remote + "/sub1/f3-\U0001F600.txt"));
            // Everything before the refused file went up, and nothing went up in part.
            for (const char* before : { "a00.txt", "a11.txt", "sub1/f0.txt", "sub1/f2.txt" })
                QCOMPARE(TestFiles::readFile(remote + u'/' + QLatin1StringView(before)),
                         TestFiles::readFile(source + u'/' + QLatin1StringView(before)));
            for (const QString& entry : treeOf(remote)) {
                if (entry.endsWith(u'/'))
                    continue;
                const QString name = entry.section(u'=', 0, 0);
                QCOMPARE(TestFiles::readFile(remote + u'/' + name), TestFiles::readFile(source + u'/' + name));
            }
            if (way == Way::Move)
                QCOMPARE(treeOf(source), sourceBefore);
        }
        QCOMPARE(shown[1], shown[0]);
    }
};

PLUMOXA_TEST(ParallelTransferTest);
#include "ParallelTransferTest.moc"
