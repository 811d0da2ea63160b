/*
 * Exercises the client's get and put against a local test server, and against a scripted responder
 * for replies that a real server should not give. init gives each test a remote start directory,
 * mapped to m_root, holding a text file, nested folders and a three-byte binary file, plus an
 * empty local folder. Results are checked by reading the files on either side, mostly through
 * tree(), which flattens a folder into sorted "path=content" strings so that whole trees compare
 * in one QCOMPARE. The responder tests check that control bytes in names are printed as text and
 * that names holding slashes or climbing parts never lead to a file being written.
 */
#include "CliRun.h"

#include "support/CannedResponder.h"
#include "support/ServerFixture.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using TestFiles::readFile;
using TestFiles::writeFile;

namespace {

// Every file below root, as "relative/path=content", sorted.
QStringList tree(const QString& root)
{
    QStringList files;
    // Hidden and System entries are included so that dot files and special entries left behind
    // also show up in the comparison.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Content is read as Latin-1, one character per byte, so binary content survives: the
        // bytes 00 01 ff become U+0000 U+0001 U+00FF.
        files.append(QDir(root).relativeFilePath(path) + u'=' + QString::fromLatin1(readFile(path)));
    }
    // Sorting makes the result independent of the order in which the directory is iterated.
    files.sort();
    return files;
}

// Builds a canned reply in the server's XML form: a successful login and command result, current
// directory /, and one list element for path with one path element per listing line. The lines are
// inserted without escaping, so the test controls every byte the client parses.
QByteArray listReply(const char* command, const QByteArray& path, const QList<QByteArray>& lines)
{
    QByteArray body = "<login_result>TRUE</login_result><command>" + QByteArray(command)
        + "</command><command_result>TRUE</command_result><current_dir>/</current_dir><result_count>1</result_count>"
          "<list path=\""
        + path + "\">";
    for (const QByteArray& line : lines)
        body += "<path>" + line + "</path>";
    return CannedResponder::response(body + "</list>");
}

} // namespace

// get and put of files and trees, conflicts, hidden items and names a server should never send.
class CliTransferTest : public QObject
{
    Q_OBJECT

private:
    // Recreated by init for every test, so no test sees another's files.
    std::unique_ptr<ServerFixture> m_server;
    QString m_root;
    std::unique_ptr<QTemporaryDir> m_local;

    CliRun cli(const QStringList& arguments) { return CliRun::on(*m_server, arguments, m_local->path()); }
    QString local(const QString& relative) const { return m_local->filePath(relative); }

private slots:
    void init()
    {
        m_server = std::make_unique<ServerFixture>(QStringList { "--start-dir", "/home/u" });
        // m_root is the start directory itself, so a remote path relative to /home/u maps directly
        // onto it.
        m_root = m_server->rootPath() + "/home/u";
        writeFile(m_root + "/a.txt", "alpha");
        writeFile(m_root + "/tree/one.txt", "1");
        writeFile(m_root + "/tree/sub/two.txt", "2");
        // The length is given explicitly because the literal contains a zero byte, which would
        // otherwise end the string.
        writeFile(m_root + "/tree/sub/deeper/three.bin", QByteArray("\x00\x01\xff", 3));
        QVERIFY(m_server->start());
        m_local = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        m_server.reset();
        m_local.reset();
    }

    void getFiles_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("written");
        QTest::newRow("into the working folder") << QStringList { "get", "a.txt" } << "a.txt";
        QTest::newRow("to a path") << QStringList { "get", "/home/u/a.txt", "renamed.txt" } << "renamed.txt";
        // The current folder given as the destination keeps the file's own name inside it.
        QTest::newRow("into a folder") << QStringList { "get", "a.txt", "." } << "a.txt";
    }
    void getFiles()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, written);
        const CliRun run = cli(arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(readFile(local(written)), QByteArray("alpha"));
    }

    void getTree()
    {
        // The relative name tree resolves against the start directory, giving /home/u/tree.
        const CliRun run = cli({ "get", "-r", "tree" });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(tree(local("tree")),
                 QStringList({ "one.txt=1", "sub/deeper/three.bin=" + QString::fromLatin1("\x00\x01\xff", 3),
                               "sub/two.txt=2" }));
    }

    // A tree of many files goes up and comes down whole however many files move at once.
    void treesGoUpAndDownAtEachWidth_data()
    {
        QTest::addColumn<QString>("connections");
        for (const char* connections : { "1", "4", "16" })
            QTest::newRow(connections) << QString::fromLatin1(connections);
    }
    void treesGoUpAndDownAtEachWidth()
    {
        QFETCH(QString, connections);
        // 40 files spread over the five folders d0 to d4, where file i holds i*997 copies of one
        // letter. For example, f0.txt is empty and f39.txt holds 38883 bytes of 'n'.
        for (int i = 0; i < 40; ++i)
            writeFile(local(QStringLiteral("many/d%1/f%2.txt").arg(i % 5).arg(i)),
                      QByteArray(i * 997, char('a' + i % 26)));
        // Snapshot of what goes up, compared with both the remote copy and the copy fetched back.
        const QStringList sent = tree(local("many"));

        // The row's width is passed as -j in both directions.
        const CliRun put = cli({ "-j", connections, "put", "-r", local("many") });
        QCOMPARE(put.exitCode, 0);
        QCOMPARE(tree(m_root + "/many"), sent);
        // Fetched into back rather than over many, so the returned tree is compared with sent and
        // not with the original files.
        const CliRun get = cli({ "-j", connections, "get", "-r", "many", local("back") });
        QCOMPARE(get.exitCode, 0);
        QCOMPARE(tree(local("back")), sent);
    }

    // A remote folder holding doc/ beside doc.txt (and lib/ beside libfoo.so) comes down with
    // each file in its own folder, also into a local copy that holds a file of the sibling's name.
    void getTreeWithPrefixNamedSiblings_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("topAfter");
        QTest::newRow("skip existing") << QStringList { "--skip-existing" } << QByteArray("local top");
        QTest::newRow("overwrite") << QStringList { "--overwrite" } << QByteArray("top");
    }
    void getTreeWithPrefixNamedSiblings()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, topAfter);
        // Remotely, doc/ and lib/ sit beside doc.txt and libfoo.so.
        writeFile(m_root + "/proj/doc/inner.txt", "inner");
        writeFile(m_root + "/proj/doc.txt", "top");
        writeFile(m_root + "/proj/lib/x.so", "x");
        writeFile(m_root + "/proj/libfoo.so", "foo");
        // Locally, doc/ already holds a doc.txt and proj/doc.txt holds other text. Only
        // proj/doc.txt conflicts; doc/doc.txt has no remote counterpart and must be left as it is.
        writeFile(local("proj/doc/doc.txt"), "keep");
        writeFile(local("proj/doc.txt"), "local top");

        const CliRun run = cli(QStringList { "get", "-r" } + options + QStringList { "proj" });

        QCOMPARE(run.exitCode, 0);
        // topAfter shows the conflict option applied to doc.txt alone; every other file is either
        // new or untouched.
        QCOMPARE(tree(local("proj")),
                 QStringList({ "doc.txt=" + QString::fromLatin1(topAfter), "doc/doc.txt=keep", "doc/inner.txt=inner",
                               "lib/x.so=x", "libfoo.so=foo" }));
    }

    void getConflicts_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("content");
        // Without an option an existing file is refused: exit 1 and the local content is
        // unchanged.
        QTest::newRow("refused without an option") << QStringList {} << 1 << QByteArray("local");
        QTest::newRow("overwrite") << QStringList { "--overwrite" } << 0 << QByteArray("alpha");
        QTest::newRow("skip") << QStringList { "--skip-existing" } << 0 << QByteArray("local");
    }
    void getConflicts()
    {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, content);
        // A single file and a file inside the tree both already exist locally.
        writeFile(local("a.txt"), "local");
        writeFile(local("tree/one.txt"), "local");
        const CliRun file = cli(QStringList { "get" } + options + QStringList { "a.txt" });
        QCOMPARE(file.exitCode, exitCode);
        QCOMPARE(readFile(local("a.txt")), content);
        // A tree merges into an existing folder; only existing files conflict.
        const CliRun folder = cli(QStringList { "get", "-r" } + options + QStringList { "tree" });
        QCOMPARE(folder.exitCode, exitCode);
        // Only the pre-existing one.txt depends on the option. two.txt was absent and arrives in
        // every row, the refused one included.
        QCOMPARE(readFile(local("tree/one.txt")), content == "alpha" ? QByteArray("1") : QByteArray("local"));
        QCOMPARE(readFile(local("tree/sub/two.txt")), QByteArray("2"));
        // Nothing half-written is left beside the targets.
        QCOMPARE(QDir(local("tree")).entryList(QDir::Files | QDir::Hidden), QStringList { "one.txt" });
    }

    void putTreeSkipsHiddenItems()
    {
        // .hidden.txt and the whole .git folder must stay behind; inner/ and visible.txt go up.
        writeFile(local("up/visible.txt"), "v");
        writeFile(local("up/.hidden.txt"), "h");
        writeFile(local("up/.git/config"), "c");
        writeFile(local("up/inner/deep.txt"), "d");
        writeFile(local("single.txt"), "s");
        // A folder and a single file are sent together, with the remote tree folder as their
        // destination.
        const CliRun run = cli({ "put", "-r", "up", "single.txt", "/home/u/tree" });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(tree(m_root + "/tree/up"), QStringList({ "inner/deep.txt=d", "visible.txt=v" }));
        QCOMPARE(readFile(m_root + "/tree/single.txt"), QByteArray("s"));
    }

    void putConflicts_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("content");
        // Refused leaves the remote "alpha"; overwrite replaces it with the local "new".
        QTest::newRow("refused without an option") << QStringList {} << 1 << QByteArray("alpha");
        QTest::newRow("overwrite") << QStringList { "--overwrite" } << 0 << QByteArray("new");
        QTest::newRow("skip") << QStringList { "--skip-existing" } << 0 << QByteArray("alpha");
    }
    void putConflicts()
    {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, content);
        // The remote a.txt already holds "alpha" from init.
        writeFile(local("a.txt"), "new");
        const CliRun run = cli(QStringList { "put" } + options + QStringList { "a.txt" });
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(readFile(m_root + "/a.txt"), content);
    }

    // A folder beside a file whose name it begins (doc/ and doc.txt, lib/ and libfoo.so): each
    // file goes to its own folder, with a question only where its own name exists.
    void putTreeWithPrefixNamedSiblings_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QByteArray>("fileAfter");
        QTest::newRow("doc/ and doc.txt, skip existing")
            << "doc"
            << "doc.txt" << QStringList { "--skip-existing" } << false << QByteArray("top");
        QTest::newRow("doc/ and doc.txt, skipping the one that exists")
            << "doc"
            << "doc.txt" << QStringList { "--skip-existing" } << true << QByteArray("old");
        QTest::newRow("doc/ and doc.txt, overwriting the one that exists")
            << "doc"
            << "doc.txt" << QStringList { "--overwrite" } << true << QByteArray("top");
        QTest::newRow("lib/ and libfoo.so")
            << "lib"
            << "libfoo.so" << QStringList { "--skip-existing" } << false << QByteArray("top");
        QTest::newRow("test/ and test.py") << "test"
                                           << "test.py" << QStringList { "--overwrite" } << false << QByteArray("top");
    }
    void putTreeWithPrefixNamedSiblings()
    {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(QStringList, options);
        QFETCH(bool, fileExists);
        QFETCH(QByteArray, fileAfter);
        // The remote folder holds a file of the sibling's name, which must never be replaced.
        writeFile(m_root + "/proj/" + folder + "/" + file, "keep");
        if (fileExists)
            writeFile(m_root + "/proj/" + file, "old");
        // Locally the folder holds only inner.txt, so the remote folder's copy of the file's name
        // is neither sent nor a conflict.
        writeFile(local("proj/" + folder + "/inner.txt"), "inner");
        writeFile(local("proj/" + file), "top");

        const CliRun run = cli(QStringList { "put", "-r" } + options + QStringList { "proj" });

        QCOMPARE(run.exitCode, 0);
        // In every row the remote folder keeps its own file of the sibling's name.
        QCOMPARE(readFile(m_root + "/proj/" + folder + "/" + file), QByteArray("keep"));
        QCOMPARE(readFile(m_root + "/proj/" + folder + "/inner.txt"), QByteArray("inner"));
        QCOMPARE(readFile(m_root + "/proj/" + file), fileAfter);
    }

    // Only folders and regular files go up: a pipe or a link to nothing inside a folder is passed
    // over (a pipe would wait for a writer, a link would arrive as an empty file), and named on
    // the command line it is refused.
    void putPassesOverWhatIsNotAFile()
    {
        writeFile(local("up/real.txt"), "r");
        // mkfifo returns 0 on success; mode 0600 gives the owner read and write access.
        QCOMPARE(::mkfifo(QFile::encodeName(local("up/pipe")).constData(), 0600), 0);
        // A symbolic link pointing to a path that does not exist.
        QVERIFY(QFile::link(local("nowhere"), local("up/dangling.txt")));
        // A second pipe at the top level, to be named directly on the command line.
        QCOMPARE(::mkfifo(QFile::encodeName(local("pipe")).constData(), 0600), 0);

        const CliRun tree = cli({ "put", "-r", "up" });
        QCOMPARE(tree.exitCode, 0);
        // Only real.txt arrives; neither the pipe nor the link appears remotely.
        QCOMPARE(QDir(m_root + "/up").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "real.txt" });

        const CliRun pipe = cli({ "put", "pipe" });
        // Named directly, the pipe is refused with exit 1 and nothing is created remotely.
        QCOMPARE(pipe.exitCode, 1);
        QVERIFY2(pipe.err.contains("not a file or a folder"), pipe.err.constData());
        QVERIFY(!QFileInfo::exists(m_root + "/pipe"));
    }

    void putFolderOverARemoteFile()
    {
        // Locally a.txt is a folder while remotely it is a file; with --overwrite the folder
        // replaces the file and its content arrives inside it.
        writeFile(local("a.txt/inside.txt"), "i");
        const CliRun run = cli({ "put", "-r", "--overwrite", "a.txt" });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(readFile(m_root + "/a.txt/inside.txt"), QByteArray("i"));
    }

    void putMissingLocalFile()
    {
        const CliRun run = cli({ "put", "nothing-here.txt" });
        QCOMPARE(run.exitCode, 1);
        // The error names the missing file.
        QVERIFY(run.err.contains("nothing-here.txt"));
    }

    void controlCharactersNeverReachTheTerminal()
    {
        CannedResponder hostile;
        // A file name holding escape and bell bytes among printable characters.
        const QByteArray name = "\x1b]0;owned\x07\x1b[2Jevil.txt";
        // A listing line in long format, with the name last.
        const QByteArray line = "-rw-r--r-- 1 u g 3 Jan  1  2020 " + name;
        // The responder answers the login and then the ls listing with the same line.
        hostile.script({ listReply("CONN", "/", { line }), listReply("LIST", "/", { line }) });
        // Run directly against the responder with its URL and user u, without a ServerFixture.
        const CliRun run = CliRun::run({ "--url", hostile.url(), "--user", "u", "ls" }, QString(), QStringLiteral("p"));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!run.out.contains('\x1b'));
        QVERIFY(!run.out.contains('\x07'));
        // Each control byte is printed as a backslash-x escape with two lowercase hex digits,
        // while printable characters pass through unchanged.
        QCOMPARE(run.out, QByteArray("\\x1b]0;owned\\x07\\x1b[2Jevil.txt\n"));
    }

    void hostileNamesNeverReachOutside_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("refused"); // names starting with "." are hidden rows, never fetched
        // Rows not refused exit 0 with nothing written.
        QTest::newRow("parent") << QByteArray("../x") << false;
        QTest::newRow("dot dot") << QByteArray("..") << false;
        QTest::newRow("slash") << QByteArray("a/b") << true;
        QTest::newRow("climbing inside") << QByteArray("x/../../y") << true;
        QTest::newRow("absolute") << QByteArray("/tmp/evil") << true;
    }
    void hostileNamesNeverReachOutside()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, refused);
        CannedResponder hostile;
        // The root lists one folder, evil, and evil lists one file whose name is the row's name.
        const QByteArray directory = "drwxr-xr-x 1 u g 0 Jan  1  2020 evil";
        const QByteArray file = "-rw-r--r-- 1 u g 3 Jan  1  2020 " + name;
        // The third reply answers a RETR with file content, in case the client does fetch the
        // file.
        hostile.script(
            { listReply("CONN", "/", { directory }), listReply("LIST", "/evil", { file }),
              CannedResponder::response("<login_result>TRUE</login_result><command>RETR</command>"
                                        "<command_result>TRUE</command_result><current_dir>/evil</current_dir>"
                                        "<result_count>1</result_count><retr>YmFk\n</retr>") });
        // The client works in outer/work, so a name climbing one level would land in outer. The
        // whole of outer must stay empty, which also shows that nothing was written inside work.
        QTemporaryDir outer;
        QVERIFY(QDir().mkpath(outer.filePath("work")));
        const CliRun run = CliRun::run({ "--url", hostile.url(), "--user", "u", "get", "-r", "evil" },
                                       outer.filePath("work"), QStringLiteral("p"));
        QCOMPARE(run.exitCode, refused ? 1 : 0);
        // A refused name is quoted in the error.
        if (refused)
            QVERIFY2(run.err.contains(name), run.err.constData());
        QCOMPARE(tree(outer.path()), QStringList());
    }
};

PLUMOXA_TEST(CliTransferTest);
#include "CliTransferTest.moc"
