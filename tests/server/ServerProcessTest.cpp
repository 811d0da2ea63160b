/*
 * Tests the server binary as a process: option checks and exit statuses, the URL line it prints,
 * GET and POST on any path, the form-size limit, signals, compression, concurrency, the request
 * log and TLS. Cases where the server must not start run it directly through runServer and look at
 * exit code and output streams. Cases that need a running server use ServerFixture, or start the
 * binary with QProcess and read the URL from its first output line. rawExchange talks plain bytes
 * over a socket when the test must set HTTP headers itself.
 */
#include "RawExchange.h"
#include "ReplyReader.h"
#include "support/ServerFixture.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>

namespace {

// Outcome of a server run; exitCode stays -1 when the process timed out or did not exit normally.
struct Finished
{
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs the server binary directly, for the cases in which it must not start.
Finished runServer(const QStringList& args, const QProcessEnvironment& environment)
{
    // Runs the server with the given arguments and environment and waits up to 15 seconds for it
    // to exit.
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(ServerFixture::serverPath(), args);
    Finished result;
    // A server that is still running after 15 seconds is killed and a default result, exit code -1
    // and no output, is returned.
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(15000);
        return result;
    }
    // A crash is reported as -1 so it never matches the expected status 2.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

// The inherited environment without PLUMOXA_PASSWORD, so the server finds no password there.
QProcessEnvironment environmentWithoutPassword()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PLUMOXA_PASSWORD"));
    return environment;
}

// Sends raw bytes and reads until the server closes the connection or the deadline passes.
QByteArray rawExchange(const QString& url, const QByteArray& request)
{
    // Host and port come from the URL printed by the server; the path is not used, since the
    // request line is in request.
    const QUrl parsed(url);
    QTcpSocket socket;
    socket.connectToHost(parsed.host(), quint16(parsed.port()));
    // An empty result means no connection within 10 seconds.
    if (!socket.waitForConnected(10000))
        return QByteArray();
    socket.write(request);
    QByteArray response;
    // Keeps reading until 10 seconds pass without new data or the peer closes; the final readAll
    // takes what arrived with the close.
    while (socket.waitForReadyRead(10000))
        response += socket.readAll();
    return response + socket.readAll();
}

} // namespace

// The program around the protocol: options and exit statuses, the URL line, GET, bad requests,
// stopping on signals, TLS, concurrency and the request log.
class ServerProcessTest : public QObject
{
    Q_OBJECT

private slots:
    // Without a password in the environment the server must exit with status 2, write nothing to
    // standard output, and mention the password on standard error.
    void refusesToStartWithoutAPassword()
    {
        QTemporaryDir dir;
        // Port 0 lets the system pick a free port, should the server get that far.
        const Finished finished = runServer({ "--root", dir.path(), "--user", "u", "--listen", "127.0.0.1:0" },
                                            environmentWithoutPassword());
        QCOMPARE(finished.exitCode, 2);
        QVERIFY(finished.standardOutput.isEmpty());
        QVERIFY(finished.standardError.contains("password"));
    }

    // Each row breaks exactly one rule; ROOT stands for a temporary folder that exists.
    void badOptionsGiveUsageAndStatus2_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("unknown option") << QStringList { "--root", "ROOT", "--user", "u", "--bogus" };
        QTest::newRow("missing root") << QStringList { "--user", "u" };
        QTest::newRow("missing user") << QStringList { "--root", "ROOT" };
        QTest::newRow("option without value") << QStringList { "--root", "ROOT", "--user" };
        QTest::newRow("listen without port")
            << QStringList { "--root", "ROOT", "--user", "u", "--listen", "127.0.0.1" };
        // 70000 is above 65535, the largest TCP port.
        QTest::newRow("listen port too large")
            << QStringList { "--root", "ROOT", "--user", "u", "--listen", "127.0.0.1:70000" };
        QTest::newRow("unknown charset") << QStringList { "--root", "ROOT", "--user", "u", "--charset", "latin1" };
        QTest::newRow("certificate without key")
            << QStringList { "--root", "ROOT", "--user", "u", "--tls-cert", "cert.pem" };
        QTest::newRow("form limit not a number")
            << QStringList { "--root", "ROOT", "--user", "u", "--max-form-bytes", "lots" };
        QTest::newRow("upload limit zero")
            << QStringList { "--root", "ROOT", "--user", "u", "--max-upload-bytes", "0" };
        QTest::newRow("upload limit negative")
            << QStringList { "--root", "ROOT", "--user", "u", "--max-upload-bytes", "-5" };
        QTest::newRow("root missing") << QStringList { "--root", "ROOT/nowhere", "--user", "u" };
        QTest::newRow("start directory missing")
            << QStringList { "--root", "ROOT", "--user", "u", "--start-dir", "/no" };
        QTest::newRow("start directory relative")
            << QStringList { "--root", "ROOT", "--user", "u", "--start-dir", "sub" };
        QTest::newRow("start directory above the root")
            << QStringList { "--root", "ROOT", "--user", "u", "--start-dir", "/.." };
        // ROOT/sub is a folder, so it cannot be read as a certificate or a key.
        QTest::newRow("unusable certificate")
            << QStringList { "--root", "ROOT", "--user", "u", "--tls-cert", "ROOT/sub", "--tls-key", "ROOT/sub" };
    }
    // Runs one row and requires status 2, no standard output, and some message on standard error.
    void badOptionsGiveUsageAndStatus2()
    {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        // Made so that ROOT/sub exists for the unusable certificate row.
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        // Substituted in every argument, including values such as ROOT/nowhere.
        args.replaceInStrings("ROOT", dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A password is set so that the row's option, not a missing password, is what fails.
        environment.insert("PLUMOXA_PASSWORD", "pw");
        // Every row fails before the server would listen.
        const Finished finished = runServer(args, environment);
        QCOMPARE(finished.exitCode, 2);
        QVERIFY(finished.standardOutput.isEmpty());
        QVERIFY(!finished.standardError.isEmpty());
    }

    // Starts the server by hand with a password containing a space, taken only from the
    // environment, and logs in with it.
    void passwordFromTheEnvironment()
    {
        QTemporaryDir dir;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PLUMOXA_PASSWORD", "from env");
        process.setProcessEnvironment(environment);
        process.start(ServerFixture::serverPath(), { "--root", dir.path(), "--user", "u", "--listen", "127.0.0.1:0" });
        QVERIFY(process.waitForReadyRead(15000));
        const QString url = QString::fromUtf8(process.readLine()).trimmed();
        QVERIFY(url.startsWith("http://127.0.0.1:"));
        QVERIFY(url.endsWith("/plumoxa"));
        const HttpReply http = RawExchange(url).postForm(
            { { "user", "u" }, { "password", "from env" }, { "dir", "/" }, { "cmd", "LIST" } });
        QVERIFY(ReplyReader::fromUtf8(http.body).commandSucceeded());
        // On Unix terminate sends SIGTERM, after which the server must exit with status 0.
        process.terminate();
        QVERIFY(process.waitForFinished(15000));
        QCOMPARE(process.exitCode(), 0);
    }

    // Checks the URL's parts through the fixture: a real port, plain http, and the /plumoxa path.
    void printsOneUrlLine()
    {
        ServerFixture server;
        QVERIFY(server.start());
        QVERIFY(QUrl(server.url()).port() > 0);
        QCOMPARE(QUrl(server.url()).scheme(), QString("http"));
        QCOMPARE(QUrl(server.url()).path(), QString("/plumoxa"));
        QVERIFY(server.stop());
    }

    // Both signals must end the server with a normal exit and status 0.
    void stopsCleanlyOnSignals_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void stopsCleanlyOnSignals()
    {
        QFETCH(int, signal);
        QTemporaryDir dir;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PLUMOXA_PASSWORD", "pw");
        process.setProcessEnvironment(environment);
        process.start(ServerFixture::serverPath(), { "--root", dir.path(), "--user", "u", "--listen", "127.0.0.1:0" });
        QVERIFY(process.waitForReadyRead(15000));
        const QString url = QString::fromUtf8(process.readLine()).trimmed();
        // One served request first, so the signal reaches a server that is already answering.
        QVERIFY(ReplyReader::fromUtf8(
                    RawExchange(url)
                        .postForm({ { "user", "u" }, { "password", "pw" }, { "dir", "/" }, { "cmd", "LIST" } })
                        .body)
                    .commandSucceeded());
        // Sent with kill rather than QProcess so the row's own signal, including SIGINT, is used.
        QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
        QVERIFY(process.waitForFinished(15000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

    // A GET gets one plain-text line starting with the program name, and any other path gets the
    // same line.
    void getAnswersWithAPlainTextLine()
    {
        ServerFixture server;
        QVERIFY(server.start());
        const HttpReply http = RawExchange(server.url()).get();
        QCOMPARE(http.status, 200);
        QVERIFY(http.contentType.startsWith("text/plain"));
        QVERIFY(http.body.startsWith("plumoxa-server"));
        // Exactly one line break in the body, so a single line.
        QCOMPARE(http.body.count('\n'), 1);
        const HttpReply elsewhere = RawExchange(QString(server.url()).replace("/plumoxa", "/any/path")).get();
        QCOMPARE(elsewhere.body, http.body);
    }

    // A POST to a path other than /plumoxa is served as if it were sent to /plumoxa.
    void answersPostOnAnyPath()
    {
        ServerFixture server;
        QVERIFY(server.start());
        const QString other = QString(server.url()).replace("/plumoxa", "/cgi-bin/other.cgi");
        RawExchange::Fields fields = RawExchange::request(server, "/", "LIST");
        QVERIFY(ReplyReader::fromUtf8(RawExchange(other).postForm(fields).body).commandSucceeded());
    }

    // The bad requests that any server refuses are in ServerCommandTest; these need the option.
    void requestsOverTheFormLimitGetStatus400_data()
    {
        // Rows give a content type and a body that together exceed the 256-byte form limit.
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        // The credentials come from a fixture object that is never started.
        const QByteArray login = RawExchange::formBody(RawExchange::credentials(ServerFixture()));
        const QByteArray multipart = "multipart/form-data; boundary=" + RawExchange::boundary();
        QTest::newRow("form over the limit") << QByteArray("application/x-www-form-urlencoded")
                                             << QByteArray(login + "&dir=/&cmd=LIST&param0=" + QByteArray(300, 'x'));
        // Here the directory field, / plus 300 bytes, is what exceeds the limit, while the file
        // part is only four bytes.
        QTest::newRow("multipart fields over the limit")
            << multipart
            << RawExchange::multipartBody(RawExchange::request(ServerFixture(), "/" + QByteArray(300, 'd'), "STOR"),
                                          "f.txt", "data");
    }
    // An oversized form must get status 400 and a Bad request body, create nothing, and leave the
    // server able to serve.
    void requestsOverTheFormLimitGetStatus400()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        ServerFixture server({ "--max-form-bytes", "256" });
        QVERIFY(server.start());
        RawExchange exchange(server.url());
        const HttpReply http = exchange.post(body, contentType);
        QCOMPARE(http.status, 400);
        QVERIFY(http.body.startsWith("Bad request"));
        // The root is still empty, so neither the MKD-free LIST form nor the upload wrote
        // anything.
        QVERIFY(QDir(server.rootPath()).isEmpty());
        // The server goes on serving.
        RawExchange::Fields fields = RawExchange::request(server, "/", "LIST");
        QVERIFY(ReplyReader::fromUtf8(RawExchange(server.url()).postForm(fields).body).commandSucceeded());
    }

    // A 100-byte name plus the login fields is expected to fit within the same 256-byte limit and
    // be served.
    void formWithinTheLimitIsServed()
    {
        ServerFixture server({ "--max-form-bytes", "256" });
        QVERIFY(server.start());
        RawExchange::Fields fields = RawExchange::request(server, "/", "MKD");
        fields.append(qMakePair(QByteArrayLiteral("param0"), QByteArray(100, 'n')));
        QVERIFY(ReplyReader::fromUtf8(RawExchange(server.url()).postForm(fields).body).commandSucceeded());
    }

    // With br listed first in Accept-Encoding, the reply must still not be Brotli-encoded.
    void gzipRatherThanBrotli()
    {
        ServerFixture server;
        QVERIFY(server.start());
        const QByteArray body = RawExchange::formBody(RawExchange::credentials(server)) + "&dir=/&cmd=LIST";
        // Connection: close makes the server end the connection after replying, which is what ends
        // rawExchange's read loop.
        const QByteArray response = rawExchange(server.url(),
                                                "POST /plumoxa HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                                "Accept-Encoding: br, gzip, deflate\r\n"
                                                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                                                    + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QVERIFY2(response.startsWith("HTTP/1.1 200"), response.constData());
        QVERIFY(!response.contains("Content-Encoding: br"));
    }

    // While one upload is stalled halfway, other requests must still be answered, and the upload
    // must finish once the rest arrives.
    void servesRequestsConcurrently()
    {
        ServerFixture server;
        QVERIFY(QDir().mkpath(server.rootPath() + "/up"));
        QVERIFY(server.start());
        // An upload that has sent only part of its body holds its connection open...
        RawExchange::Fields fields = RawExchange::request(server, "/up", "STOR");
        // 1024 * 1024 bytes, that is 1048576, the size checked at the end.
        const QByteArray body = RawExchange::multipartBody(fields, "slow.bin", QByteArray(1024 * 1024, 'x'));
        const QUrl url(server.url());
        QTcpSocket upload;
        upload.connectToHost(url.host(), quint16(url.port()));
        QVERIFY(upload.waitForConnected(10000));
        upload.write("POST /plumoxa HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary="
                     + RawExchange::boundary() + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
                     + body.left(body.size() / 2));
        // Any entry in /up, hidden ones included, shows the server has begun receiving the upload
        // before the other requests are sent.
        QTRY_VERIFY_WITH_TIMEOUT(
            !QDir(server.rootPath() + "/up").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), 20000);
        // ...while other requests are answered.
        RawExchange::Fields list = RawExchange::request(server, "/", "LIST");
        // Three LIST requests while the upload's connection stays open.
        for (int i = 0; i < 3; ++i)
            QVERIFY(ReplyReader::fromUtf8(RawExchange(server.url()).postForm(list).body).commandSucceeded());
        // The second half completes the declared Content-Length.
        upload.write(body.mid(body.size() / 2));
        // The file must reach the full 1048576 bytes within 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile(server.rootPath() + "/up/slow.bin").size() == 1024 * 1024, 20000);
    }

    // Two requests must give two log lines with a UTC timestamp, quoted user, command and folder,
    // and a result, while the wrong password never appears.
    void logsOneLinePerRequest()
    {
        ServerFixture server;
        // A folder name with a space, to check that dir is logged quoted and whole.
        QVERIFY(QDir().mkpath(server.rootPath() + "/logged dir"));
        QVERIFY(server.start());
        RawExchange exchange(server.url());
        exchange.command(server, "/logged dir", "LIST");
        // A wrong password, so the second line must say LOGIN_FAILED.
        exchange.postForm({ { "user", "tester" }, { "password", "nope" }, { "dir", "/" }, { "cmd", "MKD" } });
        // Log writes may lag the replies, so the test waits up to 10 seconds for two lines.
        QTRY_VERIFY_WITH_TIMEOUT(server.log().count('\n') >= 2, 10000);
        const QStringList lines = server.log().split('\n', Qt::SkipEmptyParts);
        // Each line starts with a timestamp such as 2000-01-01T00:00:00Z followed by a space.
        QVERIFY(lines[0].contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ ")));
        QVERIFY2(lines[0].contains("user=\"tester\" cmd=\"LIST\" dir=\"/logged dir\" result=TRUE bytes="),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].contains("cmd=\"MKD\" dir=\"/\" result=LOGIN_FAILED"), qPrintable(lines[1]));
        QVERIFY(!server.log().contains("nope"));
    }

    // Makes a throwaway self-signed certificate with the openssl tool, starts the server with it,
    // and serves one LIST over https.
    void servesHttpsWithACertificate()
    {
        QTemporaryDir keys;
        const QString cert = keys.filePath("cert.pem");
        const QString key = keys.filePath("key.pem");
        QProcess openssl;
        openssl.start("openssl",
                      { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "1",
                        "-subj", "/CN=127.0.0.1" });
        // Generating an RSA key can be slow, hence the 60-second wait.
        QVERIFY(openssl.waitForFinished(60000));
        QCOMPARE(openssl.exitCode(), 0);
        ServerFixture server({ "--tls-cert", cert, "--tls-key", key });
        QVERIFY(server.start());
        // With a certificate and key the printed URL uses https.
        QVERIFY(server.url().startsWith("https://127.0.0.1:"));
        RawExchange::Fields fields = RawExchange::request(server, "/", "LIST");
        QVERIFY(ReplyReader::fromUtf8(RawExchange(server.url()).postForm(fields).body).commandSucceeded());
    }
};

PLUMOXA_TEST(ServerProcessTest);
#include "ServerProcessTest.moc"
