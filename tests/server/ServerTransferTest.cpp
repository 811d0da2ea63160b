/*
 * Drives the file server's STOR and RETR commands over HTTP and checks both the reply and what is
 * left on disk. Each test function gets a fresh ServerFixture from init, serving a root whose /up
 * folder the tests fill, with PHP's upload limits raised to 64M. Requests go out through
 * RawExchange or a hand-built socket, replies are read with ReplyReader, and TreeSnapshot counts
 * or describes the files. Where the server runs as a PHP script, a few rows are skipped, and the
 * cut-off upload is watched from the socket instead of from the folder.
 */
#include "RawExchange.h"
#include "ReplyReader.h"
#include "TreeSnapshot.h"
#include "support/ServerFixture.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <memory>

#include <sys/stat.h>

namespace {

// Returns size pseudo-random bytes. The generator is seeded with the size, so a given length
// always yields the same content from run to run and a failing row can be repeated.
QByteArray randomBytes(qsizetype size)
{
    // Uninitialized skips zero-filling, since the loop below overwrites every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char& byte : bytes)
        byte = char(generator.generate());
    return bytes;
}

// Returns the whole file, or an empty array when it cannot be opened. A missing file therefore
// compares equal to empty expected content, and the entry counts in the tests catch that case.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the file, or truncates an existing one, before writing the content.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// What PHP hands the script is all it has of an upload's name; the raw header is gone.
constexpr char kPhpCutsFileNames[] = "PHP's form parser ends a file name at a double quote or a line break";

} // namespace

// STOR and RETR: whole uploads, uploads cut off or left without their closing boundary, and
// downloads of every remainder of three bytes.
class ServerTransferTest : public QObject
{
    Q_OBJECT

private:
    // Created by init and destroyed by cleanup, so each test function and each of its data rows
    // runs against a fresh server and root.
    std::unique_ptr<ServerFixture> m_server;
    // Path on disk of the folder that requests name as "/up".
    QString m_dir;

    // Opens a connection and sends the headers of a STOR whose body has the given length.
    std::unique_ptr<QTcpSocket> openUpload(qsizetype bodyLength)
    {
        const QUrl url(m_server->url());
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(url.host(), quint16(url.port()));
        // Gives up after 10 seconds and returns null, which callers check with QVERIFY.
        if (!socket->waitForConnected(10000))
            return nullptr;
        // Only the headers go out here. Content-Length announces the full body, so the server
        // waits for all of it, and the caller writes the body itself, in whole or in part.
        socket->write("POST " + url.path().toUtf8() + " HTTP/1.1\r\nHost: " + url.host().toUtf8()
                      + "\r\nContent-Type: multipart/form-data; boundary=" + RawExchange::boundary()
                      + "\r\nContent-Length: " + QByteArray::number(bodyLength) + "\r\n\r\n");
        return socket;
    }

    // Builds a complete multipart body that stores fileName with this content into /up.
    // RawExchange::request supplies the STOR fields from the fixture, and multipartBody adds the
    // file part.
    QByteArray uploadBody(const QByteArray& fileName, const QByteArray& content) const
    {
        const RawExchange::Fields fields = RawExchange::request(*m_server, "/up", "STOR");
        return RawExchange::multipartBody(fields, fileName, content);
    }

private slots:
    void init()
    {
        m_server = std::make_unique<ServerFixture>();
        // Files of several MiB, over Debian's php.ini limits that Apache keeps.
        m_server->setPhpIni("upload_max_filesize", "64M");
        m_server->setPhpIni("post_max_size", "64M");
        // The upload folder is created before the server starts and is empty at the start of every
        // test, which the entry counts below rely on.
        m_dir = m_server->rootPath() + "/up";
        QVERIFY(QDir().mkpath(m_dir));
        QVERIFY(m_server->start());
    }
    // Destroys the fixture after each test function, before the next init builds a new one.
    void cleanup() { m_server.reset(); }

    // Each row stores one file into /up. replace marks rows where a file of that name exists
    // beforehand.
    void storeWritesTheFile_data()
    {
        QTest::addColumn<QByteArray>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("replace");
        QTest::newRow("new file") << QByteArray("new.txt") << QByteArray("hello\n") << false;
        QTest::newRow("empty file") << QByteArray("empty") << QByteArray() << false;
        QTest::newRow("replaces a file") << QByteArray("old.txt") << QByteArray("newer") << true;
        // The explicit length of 13 keeps everything past the embedded NUL: the twelve written
        // bytes plus the literal's terminating NUL. Bytes like these resemble line ends and
        // boundary dashes inside a multipart body.
        QTest::newRow("binary with CR LF and dashes")
            << QByteArray("bin") << QByteArray("\r\n--\r\n\0\xff--0x", 13) << false;
        QTest::newRow("name with spaces and UTF-8")
            << QByteArray("my caf\xc3\xa9 file.txt") << QByteArray("x") << false;
        QTest::newRow("name with a quote") << QByteArray("say \"hi\".txt") << QByteArray("q") << false;
        // 3 * 1024 * 1024 + 1 = 3145729 bytes of seeded random data.
        QTest::newRow("3 MiB") << QByteArray("large.bin") << randomBytes(3 * 1024 * 1024 + 1) << false;
    }
    void storeWritesTheFile()
    {
        QFETCH(QByteArray, fileName);
        QFETCH(QByteArray, content);
        QFETCH(bool, replace);
        // Rows whose names contain a double quote are skipped when the server is the PHP script.
        if (ServerFixture::runsPhpScript() && fileName.contains('"'))
            QSKIP(kPhpCutsFileNames);
        const QString path = m_dir + '/' + QString::fromUtf8(fileName);
        if (replace) {
            // The old content is longer than any new content in the rows. A replacement that
            // overwrote in place without truncating would leave a tail and fail the content check.
            writeFile(path, "the old content, longer than the new");
            // Mode 0640 is set so the check after the store can show that replacing keeps the old
            // file's permission bits.
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        }
        const HttpReply http = RawExchange(m_server->url()).store(*m_server, "/up", fileName, content);
        // Success and failure both come back as HTTP 200; the outcome is read from the reply body.
        QCOMPARE(http.status, 200);
        const ReplyReader reply = ReplyReader::fromUtf8(http.body);
        QVERIFY(reply.commandSucceeded());
        QCOMPARE(reply.command(), QString("STOR"));
        QCOMPARE(reply.currentDir(), QString("/up"));
        QCOMPARE(readFile(path), content);
        // Exactly one entry in /up means no temporary or second file is left beside the stored
        // one.
        QCOMPARE(TreeSnapshot::entryCount(m_dir), 1);
        if (replace) {
            struct stat status;
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
            // Only the permission bits are compared; the 0777 mask drops the file type and the
            // special bits.
            QCOMPARE(int(status.st_mode & 0777), 0640);
        }
    }

    // Each row names a store that must fail: the target is an existing directory or a link to one,
    // the folder is missing or is a file, or the name contains a line break.
    void storeFails_data()
    {
        QTest::addColumn<QByteArray>("dir");
        QTest::addColumn<QByteArray>("fileName");
        QTest::newRow("onto a directory") << QByteArray("/up") << QByteArray("sub");
        QTest::newRow("onto a link to a directory") << QByteArray("/up") << QByteArray("sublink");
        QTest::newRow("into a missing directory") << QByteArray("/nowhere") << QByteArray("f");
        QTest::newRow("into a file") << QByteArray("/up/keep.txt") << QByteArray("f");
        QTest::newRow("name with a line break") << QByteArray("/up") << QByteArray("a\nb");
    }
    void storeFails()
    {
        QFETCH(QByteArray, dir);
        QFETCH(QByteArray, fileName);
        // The line-break row is skipped under PHP, which cuts the name before the script sees it.
        if (ServerFixture::runsPhpScript() && fileName.contains('\n'))
            QSKIP(kPhpCutsFileNames);
        // The directory, the link to it and a plain file are created in every row, so each row's
        // target exists. The link is relative and points at sub inside /up.
        QVERIFY(QDir().mkpath(m_dir + "/sub"));
        QVERIFY(QFile::link("sub", m_dir + "/sublink"));
        writeFile(m_dir + "/keep.txt", "keep");
        // The snapshot covers the whole root, so any file written, removed or changed anywhere
        // fails the comparison.
        const QStringList before = TreeSnapshot::take(m_server->rootPath());
        const HttpReply http = RawExchange(m_server->url()).store(*m_server, dir, fileName, "content");
        QCOMPARE(http.status, 200);
        const ReplyReader reply = ReplyReader::fromUtf8(http.body);
        // Login must succeed, so the failure is the command's own and not an authentication
        // refusal.
        QVERIFY(reply.loginSucceeded());
        QVERIFY(!reply.commandSucceeded());
        QCOMPARE(TreeSnapshot::take(m_server->rootPath()), before);
    }

    void storeWithWrongPasswordWritesNothing()
    {
        // The fields are built by hand, with the fixture's user but a wrong password, instead of
        // coming from RawExchange::request.
        RawExchange::Fields fields {
            { "user", m_server->user().toUtf8() }, { "password", "wrong" }, { "dir", "/up" }, { "cmd", "STOR" }
        };
        const HttpReply http = RawExchange(m_server->url())
                                   .post(RawExchange::multipartBody(fields, "f.txt", "data"),
                                         "multipart/form-data; boundary=" + RawExchange::boundary());
        // No HTTP status is asserted here, only the login flag and the still-empty folder.
        QVERIFY(!ReplyReader::fromUtf8(http.body).loginSucceeded());
        QCOMPARE(TreeSnapshot::entryCount(m_dir), 0);
    }

    void uploadCutOffHalfWayLeavesTheOldFile()
    {
        writeFile(m_dir + "/target.bin", "old content");
        // With 8 MiB of content, the half that is sent (about 4 MiB) is a partial body the server
        // is still waiting on when the socket is aborted.
        const QByteArray body = uploadBody("target.bin", randomBytes(8 * 1024 * 1024));
        auto socket = openUpload(body.size());
        QVERIFY(socket);
        // Half the body is sent. Since Content-Length announced all of it, the server cannot take
        // the upload as whole.
        socket->write(body.left(body.size() / 2));
        if (ServerFixture::runsPhpScript()) {
            // PHP keeps an upload in a folder of its own until the body is whole.
            QTRY_VERIFY_WITH_TIMEOUT(socket->bytesToWrite() == 0, 20000);
        } else {
            // The temporary file appears beside the target while the body streams in.
            QTRY_VERIFY_WITH_TIMEOUT(TreeSnapshot::entryCount(m_dir) == 2, 20000);
        }
        // abort drops the connection at once without flushing, so the server sees the body end
        // short of its announced length.
        socket->abort();
        // Back to one entry: the partial file is gone once the connection has dropped.
        QTRY_VERIFY_WITH_TIMEOUT(TreeSnapshot::entryCount(m_dir) == 1, 20000);
        QCOMPARE(readFile(m_dir + "/target.bin"), QByteArray("old content"));
        if (ServerFixture::runsPhpScript()) {
            // PHP's built-in server is one process: it answers this after it has let go of the upload.
            const HttpReply listed = RawExchange(m_server->url()).command(*m_server, "/up", "LIST");
            // One listed line shows the aborted upload left nothing beside target.bin.
            QCOMPARE(ReplyReader::fromUtf8(listed.body).linesOf("/up").size(), 1);
            QCOMPARE(readFile(m_dir + "/target.bin"), QByteArray("old content"));
        } else {
            // The log line is polled for, since it may be written some time after the abort.
            QTRY_VERIFY_WITH_TIMEOUT(m_server->log().contains("result=BAD_REQUEST"), 10000);
        }
    }

    // cut is the number of bytes chopped off the end of an otherwise well-formed upload body.
    void uploadWithoutClosingBoundaryIsRefused_data()
    {
        QTest::addColumn<int>("cut");
        QTest::newRow("closing dashes missing") << 4;
        QTest::newRow("closing boundary missing") << 23;
    }
    void uploadWithoutClosingBoundaryIsRefused()
    {
        QFETCH(int, cut);
        if (ServerFixture::runsPhpScript() && cut == 4)
            QSKIP("PHP takes a file part that ended at its delimiter as whole, closing dashes or not");
        writeFile(m_dir + "/target.bin", "old content");
        const QByteArray body = uploadBody("target.bin", "new content").chopped(cut);
        const HttpReply http
            = RawExchange(m_server->url()).post(body, "multipart/form-data; boundary=" + RawExchange::boundary());
        // Here the HTTP status itself must be 400, unlike command failures, which come back as
        // 200.
        QCOMPARE(http.status, 400);
        QCOMPARE(readFile(m_dir + "/target.bin"), QByteArray("old content"));
        QCOMPARE(TreeSnapshot::entryCount(m_dir), 1);
    }

    // The one, two and three byte rows cover each length remainder modulo 3, which base64 renders
    // with two padding characters, one, or none: 'a' gives YQ==, 'ab' YWI= and 'abc' YWJj.
    void retrSendsTheFileAsOneBase64Block_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray("a");
        QTest::newRow("two bytes") << QByteArray("ab");
        QTest::newRow("three bytes") << QByteArray("abc");
        // 49153 bytes is one past 49152, a multiple of both 16384 and 3. The expected text is a
        // single toBase64 of the whole content, so padding may appear only at its very end.
        QTest::newRow("piece boundary plus one") << randomBytes(3 * 16384 + 1);
        QTest::newRow("5 MiB") << randomBytes(5 * 1024 * 1024);
    }
    void retrSendsTheFileAsOneBase64Block()
    {
        QFETCH(QByteArray, content);
        writeFile(m_dir + "/file.bin", content);
        // RETR takes the file name as its argument, relative to /up.
        const HttpReply http = RawExchange(m_server->url()).command(*m_server, "/up", "RETR", { "file.bin" });
        QCOMPARE(http.status, 200);
        QCOMPARE(http.contentType, QByteArray("text/html; charset=utf-8"));
        // The expected reply is spelled out byte for byte, including the order of the tags, the
        // line breaks and the newline before the closing retr tag.
        const QByteArray expected = "<login_result>TRUE</login_result>\n<command>RETR</command>\n"
                                    "<command_result>TRUE</command_result>\n<current_dir>/up</current_dir>\n"
                                    "<result_count>1</result_count>\n<retr>"
            + content.toBase64() + "\n</retr>\n";
        // Comparing sizes first gives a short failure message when the lengths differ, before the
        // full comparison of up to about 6.7 MiB of base64.
        QCOMPARE(http.body.size(), expected.size());
        QVERIFY(http.body == expected);
        // ReplyReader decodes the block back to the original bytes.
        QCOMPARE(ReplyReader::fromUtf8(http.body).content(), content);
    }

    void retrOfALinkInsideReadsItsTarget()
    {
        writeFile(m_dir + "/real.txt", "real");
        // The link's target is relative, so it resolves to real.txt inside /up.
        QVERIFY(QFile::link("real.txt", m_dir + "/alias"));
        const HttpReply http = RawExchange(m_server->url()).command(*m_server, "/up", "RETR", { "alias" });
        // The reply carries the target's content, not the link's own text.
        QCOMPARE(ReplyReader::fromUtf8(http.body).content(), QByteArray("real"));
    }
};

PLUMOXA_TEST(ServerTransferTest);
#include "ServerTransferTest.moc"
