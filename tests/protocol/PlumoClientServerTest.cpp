/*
 * Exercises PlumoClient against a live ServerFixture, checking both what each call returns and
 * what actually changed on the server's disk or in the RecordingTarget's event log. Each test
 * calls startServer, which seeds home/u with a.txt holding "alpha" and an empty sub directory. It
 * then points a fresh RecordingTarget's account at the server and builds the client on that
 * target. After every test function or data row, cleanup tears the three down again.
 * namesListedFor rebuilds one directory's listing from the flat event strings the target records.
 */
#include "protocol/PlumoClient.h"
#include "support/ServerFixture.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include "RecordingTarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using TestFiles::readFile;
using TestFiles::writeFile;

namespace {

// The names listed for one directory in the recorded events.
QStringList namesListedFor(const QStringList& events, const QString& directory)
{
    // Walks the events in order: each "path:" event decides whether the lines that follow belong
    // to the wanted directory, and each "line:" event inside it contributes only the text after
    // its last space, so "path:/home/u" followed by a line ending " a.txt" yields "a.txt"; a
    // directory listed twice contributes its names twice.
    QStringList names;
    bool inside = false;
    for (const QString& event : events) {
        if (event.startsWith(u"path:"))
            inside = event.mid(5) == directory;
        else if (inside && event.startsWith(u"line:"))
            names.append(event.section(u' ', -1));
    }
    return names;
}

} // namespace

// The client against a real server: each command one POST, results handed to the target.
class PlumoClientServerTest : public QObject
{
    Q_OBJECT

private:
    // The client keeps a raw pointer to m_target, so the client must be released before the target
    // it reports to.
    std::unique_ptr<ServerFixture> m_server;
    std::unique_ptr<RecordingTarget> m_target;
    std::unique_ptr<PlumoClient> m_client;

    void startServer(const QStringList& args = {})
    {
        m_server = std::make_unique<ServerFixture>(args);
        writeFile(m_server->rootPath() + "/home/u/a.txt", "alpha");
        QVERIFY(QDir().mkpath(m_server->rootPath() + "/home/u/sub"));
        QVERIFY(m_server->start());
        m_target = std::make_unique<RecordingTarget>();
        m_target->account.url = m_server->url();
        m_target->account.user = m_server->user();
        m_target->account.password = m_server->password();
        m_client = std::make_unique<PlumoClient>(m_target.get());
    }

private slots:
    // Resets in dependency order: the client first, since it still points at the target, and the
    // server last.
    void cleanup()
    {
        m_client.reset();
        m_target.reset();
        m_server.reset();
    }

    void connectListsDownToTheStartingDirectory()
    {
        startServer({ "--start-dir", "/home/u" });
        QVERIFY(m_client->connect(true));
        QVERIFY(m_client->isConnect());
        QCOMPARE(m_target->directories, QStringList { "/home/u" });
        // Ancestors first, each listing completed; the client's own directory stays "~".
        QCOMPARE(m_target->events.filter(QStringLiteral("path:")),
                 QStringList({ "path:/", "path:/home", "path:/home/u" }));
        // One "end" per completed listing: /, /home and /home/u.
        QCOMPARE(m_target->events.count(QStringLiteral("end")), 3);
        QCOMPARE(namesListedFor(m_target->events, "/home/u"), QStringList({ "a.txt", "sub" }));
        QCOMPARE(m_client->currentDirectory(), QStringLiteral("~"));
    }

    void everyCommandDoesWhatItSays()
    {
        startServer();
        const QString root = m_server->rootPath();
        QVERIFY(m_client->connect(true));

        QVERIFY(m_client->list(QStringLiteral("/home/u")));
        QCOMPARE(m_target->directories.last(), QStringLiteral("/home/u"));
        QCOMPARE(namesListedFor(m_target->events, "/home/u"), QStringList({ "a.txt", "sub" }));
        // A listing made through list() leaves no trailing "end", unlike the ones connect makes.
        QVERIFY(!m_target->events.endsWith(QStringLiteral("end")));

        // The length is passed explicitly because the data begins with a NUL byte; the payload
        // also carries 0xff, CR/LF and boundary-like dashes that a form body could confuse.
        const QByteArray binary("\x00\xff\r\n--0xKhTmLbOuNdArY--\r\n", 24);
        // The name mixes non-ASCII text, a space, '+' and '&', all of which mean something in URL
        // or form encoding; the relative name lands under /home/u, as the next check shows.
        QVERIFY(m_client->stor(QStringLiteral("日本 b+c&d.bin"), binary));
        QCOMPARE(readFile(root + "/home/u/日本 b+c&d.bin"), binary);

        QByteArray content("kept:");
        // retr appends to the buffer instead of replacing it, so the "kept:" prefix survives ahead
        // of the downloaded bytes.
        QVERIFY(m_client->retr(QStringLiteral("日本 b+c&d.bin"), content));
        QCOMPARE(content, "kept:" + binary);

        QVERIFY(m_client->mkd(QStringLiteral("new dir")));
        QVERIFY(QFileInfo(root + "/home/u/new dir").isDir());
        QVERIFY(m_client->chmod(QStringLiteral("a.txt"), QStringLiteral("600")));
        struct stat status
        {
        };
        QCOMPARE(::stat(QFile::encodeName(root + "/home/u/a.txt").constData(), &status), 0);
        // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
        // sticky bits, so mode string "600" must show up as exactly 0600.
        QCOMPARE(status.st_mode & 07777, 0600u);
        QVERIFY(m_client->renameFileFrom(QStringLiteral("a.txt"), QStringLiteral("z.txt")));
        QCOMPARE(readFile(root + "/home/u/z.txt"), QByteArray("alpha"));
        QVERIFY(m_client->rm(QStringLiteral("z.txt")));
        QVERIFY(!QFileInfo::exists(root + "/home/u/z.txt"));
        // Succeeds because "new dir" was created empty and nothing was put in it.
        QVERIFY(m_client->rmd(QStringLiteral("new dir")));
        QVERIFY(!QFileInfo::exists(root + "/home/u/new dir"));
        // commandResult reflects the last command, the rmd just above.
        QVERIFY(m_client->commandResult());
        QVERIFY(m_client->isConnect());
    }

    void percentSignsReachTheServerAsTyped()
    {
        startServer();
        QVERIFY(m_client->connect(true));
        m_client->setCurrentDirectory(QStringLiteral("/home/u"));
        // "a%41" must stay literal rather than being decoded to "aA", and the trailing '%' must
        // not break the request.
        QVERIFY(m_client->mkd(QStringLiteral("a%41 100%")));
        QVERIFY(QFileInfo(m_server->rootPath() + "/home/u/a%41 100%").isDir());
        // "%2e%2e" must become a file of that literal name, not a reference to the parent
        // directory.
        QVERIFY(m_client->renameFileFrom(QStringLiteral("a.txt"), QStringLiteral("%2e%2e")));
        QCOMPARE(readFile(m_server->rootPath() + "/home/u/%2e%2e"), QByteArray("alpha"));
    }

    void namesTheUploadCannotCarryAreNotSent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("double quote") << "say \"hi\".txt";
        QTest::newRow("line break") << "a\nb";
        QTest::newRow("carriage return") << "a\rb";
    }
    void namesTheUploadCannotCarryAreNotSent()
    {
        QFETCH(QString, name);
        startServer();
        QVERIFY(m_client->connect(true));
        m_client->setCurrentDirectory(QStringLiteral("/home/u"));
        // Names containing a double quote, LF or CR are refused before sending: the session stays
        // up and only a.txt remains.
        QVERIFY(!m_client->stor(name, "x"));
        QVERIFY(m_client->isConnect());
        QCOMPARE(QDir(m_server->rootPath() + "/home/u").entryList(QDir::Files), QStringList { "a.txt" });
    }

    void refusedCommandsKeepTheSession_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("rm of a missing file") << "rm";
        QTest::newRow("rmd of a full directory") << "rmd";
        QTest::newRow("retr of a directory") << "retr";
        QTest::newRow("rename onto an existing name") << "ren";
        QTest::newRow("chmod with a bad mode") << "chmod";
    }
    void refusedCommandsKeepTheSession()
    {
        QFETCH(QString, command);
        startServer();
        // Placing a file in sub makes rmd of it fail and makes sub an existing target for the
        // rename row.
        writeFile(m_server->rootPath() + "/home/u/sub/x", "x");
        QVERIFY(m_client->connect(true));
        m_client->setCurrentDirectory(QStringLiteral("/home/u"));
        QByteArray content;
        bool result = true;
        if (command == u"rm")
            result = m_client->rm(QStringLiteral("missing"));
        else if (command == u"rmd")
            result = m_client->rmd(QStringLiteral("sub"));
        else if (command == u"retr")
            result = m_client->retr(QStringLiteral("sub"), content);
        else if (command == u"ren")
            result = m_client->renameFileFrom(QStringLiteral("a.txt"), QStringLiteral("sub"));
        else
            result = m_client->chmod(QStringLiteral("a.txt"), QStringLiteral("8x9"));
        QVERIFY(!result);
        QVERIFY(!m_client->commandResult());
        QVERIFY(m_client->isConnect());
        // content is empty for the retr row and untouched by the others.
        QVERIFY(content.isEmpty());
        // Processes pending events so that any queued disconnect notice reaches the target before
        // the count below.
        QTest::qWait(0);
        QCOMPARE(m_target->disconnects, 0);
        QCOMPARE(readFile(m_server->rootPath() + "/home/u/a.txt"), QByteArray("alpha"));
    }

    // The server closes a connection left idle for a second; after each pause longer than that,
    // the next command goes out once, on a new connection, and does what it says.
    void commandsAfterPausesLongerThanTheIdleTimeOut()
    {
        startServer({ "--idle-timeout", "1", "--start-dir", "/home/u" });
        QVERIFY(m_client->connect(true));
        QVERIFY(m_server->waitForIdleClose());
        QVERIFY(m_client->list(QStringLiteral("/home/u")));
        // Taking the last name confirms the listing made on the new connection ran through to sub.
        QCOMPARE(namesListedFor(m_target->events, "/home/u").last(), QStringLiteral("sub"));
        QVERIFY(m_server->waitForIdleClose());
        m_client->setCurrentDirectory(QStringLiteral("/home/u"));
        QVERIFY(m_client->stor(QStringLiteral("b.txt"), "bravo"));
        QVERIFY(m_server->waitForIdleClose());
        QByteArray content;
        QVERIFY(m_client->retr(QStringLiteral("b.txt"), content));
        QCOMPARE(content, QByteArray("bravo"));
        QVERIFY(m_server->waitForIdleClose());
        // Disconnecting and reconnecting after the connection has already gone idle must both
        // still succeed.
        QVERIFY(m_client->connect(false));
        QVERIFY(m_client->connect(true));
        QVERIFY(m_client->isConnect());
        QTest::qWait(0);
        QCOMPARE(m_target->disconnects, 0);
        // Nothing was sent twice.
        QCOMPARE(m_server->log().count(QStringLiteral(" cmd=")), 5);
    }

    // A disconnect closes the kept connection: a server that serves one connection at a time
    // and keeps idle ones for a minute takes the next client's login at once.
    void disconnectClosesTheKeptConnection()
    {
        startServer({ "--max-connections", "1", "--idle-timeout", "60" });
        QVERIFY(m_client->connect(true));
        QVERIFY(m_client->connect(false));
        RecordingTarget other;
        other.account = m_target->account;
        // With a short timeout against the server's one-minute idle hold, this login succeeds only
        // if the first client's connection is really closed.
        other.account.timeout = 5;
        PlumoClient second(&other);
        QVERIFY(second.connect(true));
    }

    // A server on the IPv6 loopback: the URL's address in brackets, the Host header with them.
    void serverOnTheIpv6Loopback()
    {
        // Port 0 lets the system pick a free port; url() reports the one actually bound.
        startServer({ "--listen", "[::1]:0" });
        QVERIFY2(m_server->url().startsWith(u"http://[::1]:"), qPrintable(m_server->url()));
        QVERIFY(m_client->connect(true));
        QVERIFY(m_client->list(QStringLiteral("/home/u")));
        QVERIFY(m_client->stor(QStringLiteral("v6.txt"), "six"));
        QByteArray content;
        QVERIFY(m_client->retr(QStringLiteral("v6.txt"), content));
        QCOMPARE(content, QByteArray("six"));
    }

    void wrongPasswordDisconnectsOnce()
    {
        startServer();
        m_target->account.password = QStringLiteral("wrong");
        QVERIFY(!m_client->connect(true));
        QVERIFY(!m_client->isConnect());
        // QTRY_COMPARE waits because the disconnect can be delivered asynchronously; exactly one
        // is expected, and the failed login produces no listing events.
        QTRY_COMPARE(m_target->disconnects, 1);
        QVERIFY(m_target->events.isEmpty());
    }

    void shiftJisServerIsReadInShiftJis()
    {
        startServer({ "--charset", "shift_jis" });
        writeFile(m_server->rootPath() + "/home/u/日本語.txt", "j");
        QVERIFY(m_client->connect(true));
        QVERIFY(m_client->list(QStringLiteral("/home/u")));
        // The encoding is identified from the server's replies after a listing, and the file name
        // must decode back to the same Japanese text.
        QCOMPARE(m_client->replyEncoding(), ReplyEncoding::ShiftJis);
        QVERIFY(namesListedFor(m_target->events, "/home/u").contains(QStringLiteral("日本語.txt")));
    }
};

// Registers the class with the suite's runner; the .moc include is required because the Q_OBJECT
// class is defined in this .cpp.
PLUMOXA_TEST(PlumoClientServerTest);
#include "PlumoClientServerTest.moc"
