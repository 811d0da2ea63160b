/*
 * Runs plumoxa-cli against a fixture server seeded with a small home tree and checks the output,
 * the server-side effects and the exit codes. init starts a fresh server for each test, with plain
 * files, a dot file, a directory, a relative symlink and a sparse file over 4 GiB, and cleanup
 * stops it. The tests cover listing formats, remote edits checked on disk, refused commands
 * against usage errors, login failures, the password sources, and account documents written by one
 * run and read by later ones.
 */
#include "CliRun.h"

#include "document/DocumentFile.h"
#include "support/CannedResponder.h"
#include "support/ServerFixture.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using TestFiles::readFile;
using TestFiles::writeFile;

// Listing, remote edits, accounts and exit codes.
class CliCommandTest : public QObject
{
    Q_OBJECT

private:
    // Made again for each test in init and dropped in cleanup, so edits made by one test never
    // reach another.
    std::unique_ptr<ServerFixture> m_server;
    QString m_root;

private slots:
    void init()
    {
        // The start directory makes relative paths in commands resolve under /home/u.
        m_server = std::make_unique<ServerFixture>(QStringList { "--start-dir", "/home/u" });
        m_root = m_server->rootPath();
        writeFile(m_root + "/home/u/b.txt", "bee");
        writeFile(m_root + "/home/u/a file.txt", "a");
        writeFile(m_root + "/home/u/.profile", "p");
        writeFile(m_root + "/home/u/docs/x", "x");
        // A relative symlink, which ls shows with its target as "link -> b.txt".
        QVERIFY(QFile::link("b.txt", m_root + "/home/u/link"));
        // A sparse file past 4 GiB: its size must come through whole.
        QFile big(m_root + "/home/u/big.bin");
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 5 × 1,073,741,824 + 7 = 5,368,709,127 bytes; resizing makes the size without writing the
        // data.
        QVERIFY(big.resize(5LL * 1024 * 1024 * 1024 + 7));
        big.close();
        QVERIFY(m_server->start());
    }
    void cleanup() { m_server.reset(); }

    void lsFormats_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("expected");
        // Names are sorted, names that start with a dot are hidden and directories get a trailing
        // slash.
        QTest::newRow("plain, sorted, dot names hidden")
            << QStringList { "ls" } << QByteArray("a file.txt\nb.txt\nbig.bin\ndocs/\nlink\n");
        QTest::newRow("all") << QStringList { "ls", "-a" }
                             << QByteArray(".profile\na file.txt\nb.txt\nbig.bin\ndocs/\nlink\n");
        QTest::newRow("absolute directory") << QStringList { "ls", "/home/u/docs" } << QByteArray("x\n");
        // The path resolves to docs, so the listing matches the absolute row.
        QTest::newRow("relative with dots") << QStringList { "ls", "docs/../docs/." } << QByteArray("x\n");
    }
    void lsFormats()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, expected);
        const CliRun run = CliRun::on(*m_server, arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, expected);
    }

    void lsTsvCarriesEveryColumn()
    {
        const CliRun run = CliRun::on(*m_server, { "ls", "--tsv" });
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> lines = run.out.split('\n');
        // Five entries each end in a newline, so split gives a sixth, empty element; index 0 is "a
        // file.txt", 2 is big.bin, 3 is docs and 4 is link.
        QCOMPARE(lines.size(), 6);
        const auto columns = [&](int line) { return lines.at(line).split('\t'); };
        // Column 3 holds the full byte size, column 5 the name, and column 0 starts with the type
        // letter; each line has six columns.
        QCOMPARE(columns(2).value(3), QByteArray("5368709127"));
        QCOMPARE(columns(2).value(5), QByteArray("big.bin"));
        QVERIFY(columns(3).value(0).startsWith('d'));
        QVERIFY(columns(4).value(0).startsWith('l'));
        QCOMPARE(columns(4).value(5), QByteArray("link -> b.txt"));
        QCOMPARE(columns(0).size(), 6);

        // The aligned -l output must carry the same size and link target.
        const CliRun aligned = CliRun::on(*m_server, { "ls", "-l" });
        QCOMPARE(aligned.exitCode, 0);
        QVERIFY(aligned.out.contains("5368709127"));
        QVERIFY(aligned.out.contains("link -> b.txt\n"));
    }

    void remoteEdits()
    {
        // The steps depend on each other: mkdir makes the directory that mv renames and rmdir then
        // removes by absolute path.
        QCOMPARE(CliRun::on(*m_server, { "mkdir", "new dir" }).exitCode, 0);
        QVERIFY(QFileInfo(m_root + "/home/u/new dir").isDir());
        QCOMPARE(CliRun::on(*m_server, { "mv", "new dir", "renamed" }).exitCode, 0);
        QVERIFY(QFileInfo(m_root + "/home/u/renamed").isDir());
        QCOMPARE(CliRun::on(*m_server, { "rmdir", "/home/u/renamed" }).exitCode, 0);
        QVERIFY(!QFileInfo::exists(m_root + "/home/u/renamed"));
        QCOMPARE(CliRun::on(*m_server, { "chmod", "640", "b.txt" }).exitCode, 0);
        struct stat status
        {
        };
        QCOMPARE(::stat(QFile::encodeName(m_root + "/home/u/b.txt").constData(), &status), 0);
        // Mode 640 is octal, so it is compared with the permission bits of the file's mode.
        QCOMPARE(status.st_mode & 0777, 0640u);
        // A single rm run takes two names, and both must go.
        QCOMPARE(CliRun::on(*m_server, { "rm", "b.txt", "a file.txt" }).exitCode, 0);
        QVERIFY(!QFileInfo::exists(m_root + "/home/u/b.txt"));
        QVERIFY(!QFileInfo::exists(m_root + "/home/u/a file.txt"));
    }

    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("message");
        // Exit 1 means the server refused the command; the usage rows below expect 2; messages are
        // matched as substrings.
        QTest::newRow("refused: rm of a missing file")
            << QStringList { "rm", "missing" } << 1 << QByteArray("remove failed: missing");
        QTest::newRow("refused: rmdir of a full directory")
            << QStringList { "rmdir", "docs" } << 1 << QByteArray("remove failed");
        QTest::newRow("refused: bad mode")
            << QStringList { "chmod", "9x9", "b.txt" } << 1 << QByteArray("CHMOD failed");
        QTest::newRow("refused: list of a missing directory")
            << QStringList { "ls", "nowhere" } << 1 << QByteArray("LIST failed");
        QTest::newRow("usage: unknown command") << QStringList { "frobnicate" } << 2 << QByteArray("unknown command");
        QTest::newRow("usage: unknown option") << QStringList { "ls", "-z" } << 2 << QByteArray("unknown option -z");
        QTest::newRow("usage: directory without -r") << QStringList { "get", "docs" } << 2 << QByteArray("use -r");
        QTest::newRow("usage: both conflict options")
            << QStringList { "get", "--overwrite", "--skip-existing", "b.txt" } << 2 << QByteArray("exclude");
        QTest::newRow("usage: a path as new name")
            << QStringList { "mv", "b.txt", "../x" } << 2 << QByteArray("plain name");
        // Both ends of the 1 to 16 range are tested, with 0 and 17.
        QTest::newRow("usage: no connection for transfers")
            << QStringList { "-j", "0", "ls" } << 2 << QByteArray("-j needs a whole number from 1 to 16");
        QTest::newRow("usage: more connections than allowed")
            << QStringList { "-j", "17", "ls" } << 2 << QByteArray("-j needs a whole number from 1 to 16");
    }
    void exitCodes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, message);
        const CliRun run = CliRun::on(*m_server, arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), run.err.constData());
    }

    void loginFailures_data()
    {
        QTest::addColumn<bool>("refusedPort");
        QTest::newRow("wrong password") << false;
        QTest::newRow("connection refused") << true;
    }
    void loginFailures()
    {
        QFETCH(bool, refusedPort);
        QString url = m_server->url();
        // The responder is destroyed at the end of this block, before the run, and only its URL is
        // kept; that row sends the right password so only the connection can fail.
        if (refusedPort) {
            CannedResponder closed;
            url = closed.url();
        }
        const CliRun run = CliRun::run({ "--url", url, "--user", m_server->user(), "ls" }, QString(),
                                       refusedPort ? m_server->password() : QStringLiteral("wrong"));
        QCOMPARE(run.exitCode, 3);
        QVERIFY(run.err.contains("connect failed"));
    }

    void noPasswordIsAUsageError()
    {
        // No password is supplied, which is a usage error (exit 2), and the message names
        // PLUMOXA_PASSWORD.
        const CliRun run = CliRun::run(CliRun::account(*m_server) + QStringList { "ls" });
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.err.contains("PLUMOXA_PASSWORD"));
    }

    void passwordFromStandardInput()
    {
        // The password slot is empty and the password comes on standard input with a trailing
        // newline.
        const CliRun run = CliRun::run(CliRun::account(*m_server) + QStringList { "--password-stdin", "ls", "docs" },
                                       QString(), QString(), m_server->password().toUtf8() + "\n");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("x\n"));
    }

    void accountDocumentRoundTrip()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("office.plumoxa");
        // The description holds & and < to test escaping; a time-out of 30.5 is shown later as 30.
        const CliRun created = CliRun::run({ "account", "create", file, "--url", m_server->url(), "--user",
                                             m_server->user(), "--description", "R&D <office>", "--timeout", "30.5" },
                                           QString(), m_server->password());
        QCOMPARE(created.exitCode, 0);
        ConnectSettings settings;
        QVERIFY(DocumentFile::read(file, settings));
        QCOMPARE(settings.description(), QStringLiteral("R&D <office>"));
        // The document keeps the password, yet show must not print it.
        QCOMPARE(settings.password(), m_server->password());

        const CliRun shown = CliRun::run({ "account", "show", file });
        QCOMPARE(shown.exitCode, 0);
        QCOMPARE(shown.out,
                 QByteArray("description: R&D <office>\nurl: " + m_server->url().toUtf8()
                            + "\nuser: " + m_server->user().toUtf8() + "\ntimeout: 30\n"));
        QVERIFY(!shown.out.contains(m_server->password().toUtf8()));

        // -a takes the URL, user and password from the document.
        const CliRun listed = CliRun::run({ "-a", file, "ls", "docs" });
        QCOMPARE(listed.exitCode, 0);
        QCOMPARE(listed.out, QByteArray("x\n"));
    }

    void accountCreateChecksTheUrl()
    {
        QTemporaryDir dir;
        const CliRun run
            = CliRun::run({ "account", "create", dir.filePath("a.plumoxa"), "--url", "ftp://x", "--user", "u" },
                          QString(), QStringLiteral("pw"));
        // An ftp URL is rejected as a usage error before any file is written.
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.err.contains("Invalid URL"));
        QVERIFY(!QFileInfo::exists(dir.filePath("a.plumoxa")));
    }

    // What a document cannot keep is refused before anything is written.
    void accountCreateRefusesWhatTheDocumentCannotKeep_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("message");
        // Each value exits with 2 and leaves no document behind.
        QTest::newRow("control character")
            << QStringList { "--description", "bell\a" }
            << QByteArray("a setting holds a control character, which a document cannot keep");
        QTest::newRow("infinite time-out")
            << QStringList { "--timeout", "inf" } << QByteArray("--timeout needs a positive number of seconds");
        QTest::newRow("time-out not a number")
            << QStringList { "--timeout", "nan" } << QByteArray("--timeout needs a positive number of seconds");
    }
    void accountCreateRefusesWhatTheDocumentCannotKeep()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        const CliRun run = CliRun::run(QStringList { "account", "create", dir.filePath("a.plumoxa"), "--url",
                                                     "http://example.com/p", "--user", "u" }
                                           + options,
                                       QString(), QStringLiteral("pw"));
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), run.err.constData());
        QVERIFY(!QFileInfo::exists(dir.filePath("a.plumoxa")));
    }

    // A damaged document is reported with where it broke, not used as an empty account.
    void damagedAccountDocumentIsReported()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("a.plumoxa");
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // A control character in an attribute makes the XML unreadable; show exits with 1 and
        // reports the line and column.
        damaged.write("<plumoxa><settings description=\"a\x01\" url=\"http://h/s\"/></plumoxa>");
        damaged.close();
        const CliRun run = CliRun::run({ "account", "show", file });
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("the document is damaged: line 1, column"), run.err.constData());
    }

    void helpForProgramAndCommand()
    {
        // Both program help and command help exit with 0 and print to standard output.
        const CliRun program = CliRun::run({ "--help" });
        QCOMPARE(program.exitCode, 0);
        QVERIFY(program.out.contains("Usage: plumoxa-cli"));
        const CliRun command = CliRun::run({ "get", "--help" });
        QCOMPARE(command.exitCode, 0);
        QVERIFY(command.out.contains("get [-r]"));
    }
};

PLUMOXA_TEST(CliCommandTest);
#include "CliCommandTest.moc"
