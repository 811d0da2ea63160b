/*
 * Runs the command-line client against a local test server, then reads the server's request log to
 * check which directory listings each ls, get or put asked for besides its one login. Each test
 * row starts from a fresh server whose start directory is /home/u, with two files under it and a
 * deep tree at /deep/a/b/c, plus an empty local folder. The table rows pair a command with the
 * exact ordered list of LIST directories it should cause, so any extra, missing or reordered
 * request fails the comparison. The last test makes /deep/a unreadable to show that targets below
 * such a directory can still be reached.
 */
#include "CliRun.h"

#include "support/ServerFixture.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using TestFiles::readFile;
using TestFiles::writeFile;

namespace {

// The directories of the server's "LIST" requests so far, in order, from its request log.
QStringList listedDirectories(const ServerFixture& server)
{
    // Captures the dir attribute of each LIST entry and lets backslash-escaped characters such as
    // \" appear inside it, so a log line holding cmd="LIST" dir="/deep/a/b/c" yields /deep/a/b/c.
    // The pattern is static, so it is compiled only once per process.
    static const QRegularExpression listLine(QStringLiteral(" cmd=\"LIST\" dir=\"((?:[^\"\\\\]|\\\\.)*)\""));
    QStringList directories;
    for (const QRegularExpressionMatch& match : listLine.globalMatch(server.log()))
        directories.append(match.captured(1));
    return directories;
}

// Skip message for the tests that read the request log, used when ServerFixture::runsPhpScript()
// is true.
constexpr char kNeedsRequestLog[] = "counts the commands in plumoxa-server's request log";

qsizetype loginCount(const ServerFixture& server)
{
    // Each login shows up as one CONN command in the log, so counting that marker counts logins.
    // The tests expect exactly 1, which shows that no command opened a second session.
    return server.log().count(QStringLiteral(" cmd=\"CONN\" "));
}

} // namespace

// What each command lists on the way to its target: the login's listings of the starting
// directory and its ancestors are used as they came, and a directory elsewhere is listed by
// itself, without its ancestors.
class CliListingTest : public QObject
{
    Q_OBJECT

private:
    // Recreated by init for every test row and dropped by cleanup, so each row's log holds only
    // its own requests.
    std::unique_ptr<ServerFixture> m_server;
    // Local folder the server serves: remote /home/u is m_root + "/home/u".
    QString m_root;
    // Working folder of the client, where get writes and from which put reads.
    std::unique_ptr<QTemporaryDir> m_local;

    // Runs the client against m_server with m_local as its working directory.
    CliRun cli(const QStringList& arguments) { return CliRun::on(*m_server, arguments, m_local->path()); }

private slots:
    void init()
    {
        // The start directory makes the login itself fetch /home/u. The rows below expect no
        // further listing for it or for /home.
        m_server = std::make_unique<ServerFixture>(QStringList { "--start-dir", "/home/u" });
        m_root = m_server->rootPath();
        writeFile(m_root + "/home/u/b.txt", "bee");
        writeFile(m_root + "/home/u/docs/x", "x");
        writeFile(m_root + "/deep/a/b/c/file.txt", "deep");
        writeFile(m_root + "/deep/a/b/c/sub/y", "y");
        QVERIFY(m_server->start());
        m_local = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        m_server.reset();
        m_local.reset();
    }

    void lsListsOnlyWhatTheLoginDidNot_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        // An empty listed column means the answer came entirely from what the login had already
        // fetched.
        QTest::newRow("start directory") << QStringList { "ls" } << QStringList {} << 0 << QByteArray("b.txt\ndocs/\n");
        QTest::newRow("start directory by its path")
            << QStringList { "ls", "/home/u" } << QStringList {} << 0 << QByteArray("b.txt\ndocs/\n");
        QTest::newRow("ancestor of the start directory")
            << QStringList { "ls", "/home" } << QStringList {} << 0 << QByteArray("u/\n");
        QTest::newRow("file of the start directory")
            << QStringList { "ls", "b.txt" } << QStringList {} << 0 << QByteArray("b.txt\n");
        // A name missing from the start directory fails with exit 1 and a "LIST failed" message,
        // yet no LIST request is logged, because the start directory's listing already shows the
        // name is absent.
        QTest::newRow("name the start directory lacks")
            << QStringList { "ls", "nowhere" } << QStringList {} << 1 << QByteArray();
        // docs is a child of the start directory whose contents the login did not fetch, so
        // exactly one LIST, of /home/u/docs, is expected.
        QTest::newRow("subdirectory") << QStringList { "ls", "docs" } << QStringList { "/home/u/docs" } << 0
                                      << QByteArray("x\n");
        // Only the target is listed; /deep, /deep/a and /deep/a/b are never asked for.
        QTest::newRow("deep directory elsewhere")
            << QStringList { "ls", "/deep/a/b/c" } << QStringList { "/deep/a/b/c" } << 0
            << QByteArray("file.txt\nsub/\n");
        // Tried as a directory first, then found in its parent's listing.
        QTest::newRow("file in a deep directory")
            << QStringList { "ls", "/deep/a/b/c/file.txt" } << QStringList { "/deep/a/b/c/file.txt", "/deep/a/b/c" }
            << 0 << QByteArray("file.txt\n");
    }
    void lsListsOnlyWhatTheLoginDidNot()
    {
        if (ServerFixture::runsPhpScript())
            QSKIP(kNeedsRequestLog);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, listed);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        const CliRun run = cli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, out);
        // Only a failing row is checked for the message on stderr.
        if (exitCode != 0)
            QVERIFY2(run.err.contains("LIST failed"), run.err.constData());
        // The login count and the exact LIST sequence together account for every request the
        // command made.
        QCOMPARE(loginCount(*m_server), 1);
        QCOMPARE(listedDirectories(*m_server), listed);
    }

    void transfersListOnlyWhatTheLoginDidNot_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("written"); // "local:" or "remote:" and a relative path
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("get from the start directory")
            << QStringList { "get", "b.txt" } << QStringList {} << "local:b.txt" << QByteArray("bee");
        // A file elsewhere needs only its parent directory's listing to be found.
        QTest::newRow("get from a deep directory")
            << QStringList { "get", "/deep/a/b/c/file.txt" } << QStringList { "/deep/a/b/c" } << "local:file.txt"
            << QByteArray("deep");
        // The parent names the target; the download walk lists each directory it copies.
        QTest::newRow("get a deep tree") << QStringList { "get", "-r", "/deep/a/b/c" }
                                         << QStringList { "/deep/a/b", "/deep/a/b/c", "/deep/a/b/c/sub" }
                                         << "local:c/sub/y" << QByteArray("y");
        // The login already knows the start directory, so put into it needs no listing.
        QTest::newRow("put into the start directory")
            << QStringList { "put", "up.txt" } << QStringList {} << "remote:home/u/up.txt" << QByteArray("up");
        QTest::newRow("put into a deep directory")
            << QStringList { "put", "up.txt", "/deep/a/b/c" } << QStringList { "/deep/a/b/c" }
            << "remote:deep/a/b/c/up.txt" << QByteArray("up");
    }
    void transfersListOnlyWhatTheLoginDidNot()
    {
        if (ServerFixture::runsPhpScript())
            QSKIP(kNeedsRequestLog);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, listed);
        QFETCH(QString, written);
        QFETCH(QByteArray, content);
        // Written for every row so the put rows find their source; the get rows leave it unused.
        writeFile(m_local->filePath("up.txt"), "up");
        const CliRun run = cli(QStringList { "-q" } + arguments);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        // written splits at its first colon. For example, "remote:home/u/up.txt" gives place
        // "remote" and relative "home/u/up.txt", which is read under m_root; "local:file.txt" is
        // read under m_local.
        const QString place = written.section(u':', 0, 0);
        const QString relative = written.section(u':', 1);
        QCOMPARE(readFile((place == u"local" ? m_local->path() : m_root) + u'/' + relative), content);
        QCOMPARE(loginCount(*m_server), 1);
        QCOMPARE(listedDirectories(*m_server), listed);
    }

    // A directory that can be entered but not read: the server refuses its listing and still
    // lists what lies below it.
    void ancestorThatCannotBeListed()
    {
        const QString ancestor = m_root + "/deep/a";
        // Saved so the scope guard can restore the original mode.
        const QFile::Permissions mode = QFile::permissions(ancestor);
        // Execute-only for owner, group and others: the directory can be passed through but not
        // read, so its own listing fails while paths below it still resolve.
        QVERIFY(QFile::setPermissions(ancestor, QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        // The temporary root must stay removable.
        const auto restore = qScopeGuard([&ancestor, mode] { QFile::setPermissions(ancestor, mode); });
        // If the directory can still be read in spite of its mode, the refusal cannot be produced,
        // so the test is skipped.
        if (!QDir(ancestor).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
            QSKIP("this user reads directories whatever their mode (root), and so does the server");

        // Listing the unreadable directory itself must fail with exit 1 and name the directory.
        const CliRun refused = cli({ "ls", "/deep/a" });
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("LIST failed: /deep/a"), refused.err.constData());

        // ls, get and put all succeed below the unreadable ancestor, which none of them needs to
        // list.
        const CliRun listed = cli({ "ls", "/deep/a/b/c" });
        QVERIFY2(listed.exitCode == 0, listed.err.constData());
        QCOMPARE(listed.out, QByteArray("file.txt\nsub/\n"));

        const CliRun fetched = cli({ "-q", "get", "/deep/a/b/c/file.txt" });
        QVERIFY2(fetched.exitCode == 0, fetched.err.constData());
        QCOMPARE(readFile(m_local->filePath("file.txt")), QByteArray("deep"));

        writeFile(m_local->filePath("up.txt"), "up");
        const CliRun stored = cli({ "-q", "put", "up.txt", "/deep/a/b/c" });
        QVERIFY2(stored.exitCode == 0, stored.err.constData());
        QCOMPARE(readFile(m_root + "/deep/a/b/c/up.txt"), QByteArray("up"));
    }
};

PLUMOXA_TEST(CliListingTest);
#include "CliListingTest.moc"
