/*
 * Checks the failure replies of the file server under test: a failed command must end in one
 * failure line carrying a fixed code, and a successful CONN must announce the host's upload limit.
 * The init slot builds a tree of folders and files under the fixture's root, including a read-only
 * folder and a link leading out of the root, then starts a server. Each slot sends raw requests
 * through RawExchange and inspects the reply body, mostly through readFailure. TreeSnapshot
 * compares the root before and after, so a failed command cannot leave changes behind. Rows that
 * only make sense for the other kind of server are skipped through serverFor.
 */
#include "RawExchange.h"
#include "ReplyReader.h"
#include "TreeSnapshot.h"
#include "support/ServerFixture.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using TestFiles::readFile;
using TestFiles::writeFile;

namespace {

using Params = QList<QByteArray>;

// What the failure line of a reply says.
struct FailureLine
{
    // The value of the code attribute, for example not_found or too_large.
    QByteArray code;
    // Decimal byte count from the limit attribute; stays empty unless the line carries one, which
    // the pattern allows only next to setting.
    QByteArray limit;
    // Name of the host setting that imposed the limit; set only together with limit.
    QByteArray setting;
    // The human-readable reason, kept with its entities undecoded.
    QByteArray text;
};

// A failed reply is the three items the client reads, then exactly one failure line:
//   <failure code="CODE">TEXT</failure>   or, for too_large,
//   <failure code="too_large" limit="BYTES" setting="NAME">TEXT</failure>
// TEXT is one line of words that holds no tag character or quote but as an entity.
bool readFailure(const QByteArray& body, bool loginSucceeded, const QByteArray& command, FailureLine& failure)
{
    // The three items the reply must start with, built byte for byte: for a correct login and MKD
    // this is login_result TRUE, command MKD, command_result FALSE, each on its own line.
    const QByteArray items = "<login_result>" + QByteArray(loginSucceeded ? "TRUE" : "FALSE")
        + "</login_result>\n<command>" + command + "</command>\n<command_result>FALSE</command_result>\n";
    // Anchored at both ends of the remainder, so any text after the failure line, such as a second
    // failure line or more items, fails the match. Code is lowercase letters and underscores;
    // limit and setting come together or not at all.
    static const QRegularExpression line(
        QStringLiteral("^<failure code=\"([a-z_]+)\"(?: limit=\"(\\d+)\" setting=\"([A-Za-z_-]+)\")?>"
                       "((?:[^<>\"&\\x00-\\x1f]|&(?:amp|lt|gt|quot);)+)</failure>\\n$"));
    // Anything else here, such as a successful reply or an error page, is reported with its first
    // 300 bytes and counts as no failure.
    if (!body.startsWith(items)) {
        qWarning("not a failed reply: %s", body.left(300).constData());
        return false;
    }
    // The pattern is matched against everything after the three items, decoded as UTF-8.
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(body.mid(items.size())));
    if (!match.hasMatch()) {
        qWarning("no single failure line after the items: %s", body.mid(items.size()).constData());
        return false;
    }
    // Captures 2 and 3 come back empty when the optional limit group did not take part, which is
    // what failedCommandSaysWhy relies on for its empty-limit check.
    failure = { match.captured(1).toUtf8(), match.captured(2).toUtf8(), match.captured(3).toUtf8(),
                match.captured(4).toUtf8() };
    // The pattern accepts a text made only of spaces; trimming rejects that, so a line such as a
    // failure with code failed and a single space as its text still fails the check.
    return !failure.text.trimmed().isEmpty();
}

// Permission bits bind every server but one run as root, except under Apache, which serves as www-data.
bool permissionsApply()
{
    // True when the effective user id is not 0, or when ServerFixture::runsUnderApache() says so
    // even though the test itself runs as root.
    return ::geteuid() != 0 || ServerFixture::runsUnderApache();
}

} // namespace

// Every failed reply says why in a failure line whose code is the same from every server, and a
// successful CONN announces the largest upload the host takes; replies that succeed are as they
// always were.
class ServerFailureTest : public QObject
{
    Q_OBJECT

private:
    // Replaced in each init and reset in cleanup, so every test function gets a fresh server and
    // tree.
    std::unique_ptr<ServerFixture> m_server;
    // Cached root path of m_server, also used in cleanup after the server may have changed
    // permissions.
    QString m_root;

    // Starts a server of the kind the run is for; the PHP settings count only for the script, the
    // arguments only for plumoxa-server. Null when this run is for the other kind of server.
    static std::unique_ptr<ServerFixture> serverFor(const QString& host, const QStringList& serverArgs,
                                                    const QStringList& phpIni)
    {
        // Returns null when the row's host and the run's kind disagree: a php row in a run for the
        // server binary, or the reverse.
        if ((host == QLatin1String("php")) != ServerFixture::runsPhpScript())
            return nullptr;
        // Server arguments are dropped for the script; phpIni below is applied either way.
        auto server = std::make_unique<ServerFixture>(host == QLatin1String("php") ? QStringList() : serverArgs);
        // phpIni is read as name/value pairs; a trailing name without a value is ignored because i
        // + 1 must stay below the size.
        for (qsizetype i = 0; i + 1 < phpIni.size(); i += 2)
            server->setPhpIni(phpIni[i], phpIni[i + 1]);
        return server;
    }

private slots:
    // /d/file.txt, /d/empty/, /d/full/x, /d/ro/inner.txt in a read-only /d/ro, /d/escape leading
    // to a folder beside the root; /s/file.txt and /s/empty/ for the commands that succeed.
    void init()
    {
        // A default fixture; the limit tests build their own servers instead of this one.
        m_server = std::make_unique<ServerFixture>();
        m_root = m_server->rootPath();
        writeFile(m_root + "/d/file.txt", "text");
        QVERIFY(QDir().mkpath(m_root + "/d/empty"));
        writeFile(m_root + "/d/full/x", "x");
        writeFile(m_root + "/d/ro/inner.txt", "inner");
        // 0555 leaves /d/ro readable and enterable but not writable, which the permission_denied
        // rows depend on; cleanup restores 0755.
        QCOMPARE(::chmod(QFile::encodeName(m_root + "/d/ro").constData(), 0555), 0);
        // The folder beside the root, which the link below leads to.
        QVERIFY(QDir().mkpath(m_root + "/../outside"));
        // Resolved from root/d, ../../outside climbs past the root to the sibling folder made
        // above, so LIST through it must look missing.
        QVERIFY(QFile::link("../../outside", m_root + "/d/escape"));
        writeFile(m_root + "/s/file.txt", "text");
        QVERIFY(QDir().mkpath(m_root + "/s/empty"));
        // Started only after the tree exists, so the server sees the full layout from its first
        // request.
        QVERIFY(m_server->start());
    }
    // Runs even when a test fails partway, so the temporary tree never stays locked.
    void cleanup()
    {
        // So that the temporary folder can go, whoever runs the test.
        ::chmod(QFile::encodeName(m_root + "/d/ro").constData(), 0755);
        // The server is stopped after the chmod so the read-only folder is already writable when
        // the fixture's root is removed.
        m_server.reset();
    }

    // Each row names the folder, the command, its params and the failure code the reply must
    // carry.
    void failedCommandSaysWhy_data()
    {
        // Sent as the dir field; a value without a leading slash, such as d, is expected to be
        // not_found.
        QTest::addColumn<QByteArray>("dir");
        QTest::addColumn<QByteArray>("cmd");
        QTest::addColumn<Params>("params");
        QTest::addColumn<bool>("upload"); // STOR with param0 as the file name
        // Expected code attribute; none of these rows expects too_large, so limit must stay empty.
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("LIST missing") << QByteArray("/nowhere") << QByteArray("LIST") << Params {} << false
                                      << QByteArray("not_found");
        QTest::newRow("LIST relative") << QByteArray("d") << QByteArray("LIST") << Params {} << false
                                       << QByteArray("not_found");
        QTest::newRow("LIST above the root")
            << QByteArray("/..") << QByteArray("LIST") << Params {} << false << QByteArray("not_found");
        QTest::newRow("LIST through a link leading outside")
            << QByteArray("/d/escape") << QByteArray("LIST") << Params {} << false << QByteArray("not_found");
        QTest::newRow("LIST a file") << QByteArray("/d/file.txt") << QByteArray("LIST") << Params {} << false
                                     << QByteArray("not_directory");
        QTest::newRow("RETR missing") << QByteArray("/d") << QByteArray("RETR") << Params { "ghost" } << false
                                      << QByteArray("not_found");
        QTest::newRow("RETR in a missing folder")
            << QByteArray("/nowhere") << QByteArray("RETR") << Params { "x" } << false << QByteArray("not_found");
        QTest::newRow("RETR a folder") << QByteArray("/d") << QByteArray("RETR") << Params { "full" } << false
                                       << QByteArray("not_file");
        QTest::newRow("RETR name with a slash") << QByteArray("/") << QByteArray("RETR") << Params { "d/file.txt" }
                                                << false << QByteArray("name_not_allowed");
        QTest::newRow("MKD existing") << QByteArray("/d") << QByteArray("MKD") << Params { "empty" } << false
                                      << QByteArray("exists");
        QTest::newRow("MKD ..") << QByteArray("/d") << QByteArray("MKD") << Params { ".." } << false
                                << QByteArray("name_not_allowed");
        QTest::newRow("MKD name with a line break")
            << QByteArray("/d") << QByteArray("MKD") << Params { "a\nb" } << false << QByteArray("name_not_allowed");
        QTest::newRow("MKD in a file") << QByteArray("/d/file.txt") << QByteArray("MKD") << Params { "x" } << false
                                       << QByteArray("not_directory");
        QTest::newRow("RM a folder") << QByteArray("/d") << QByteArray("RM") << Params { "empty" } << false
                                     << QByteArray("not_file");
        QTest::newRow("RM missing") << QByteArray("/d") << QByteArray("RM") << Params { "ghost" } << false
                                    << QByteArray("not_found");
        QTest::newRow("RMD not empty") << QByteArray("/d") << QByteArray("RMD") << Params { "full" } << false
                                       << QByteArray("not_empty");
        QTest::newRow("RMD a file") << QByteArray("/d") << QByteArray("RMD") << Params { "file.txt" } << false
                                    << QByteArray("not_directory");
        QTest::newRow("REN onto an existing name")
            << QByteArray("/d") << QByteArray("REN") << Params { "file.txt", "empty" } << false << QByteArray("exists");
        QTest::newRow("REN missing") << QByteArray("/d") << QByteArray("REN") << Params { "ghost", "x" } << false
                                     << QByteArray("not_found");
        // Only one param is sent, so the new name is empty.
        QTest::newRow("REN to an empty name") << QByteArray("/d") << QByteArray("REN") << Params { "file.txt" } << false
                                              << QByteArray("name_not_allowed");
        // The two CHMOD rows expect any mode other than three digits, such as 0644 or rwx, to be
        // refused as bad_mode.
        QTest::newRow("CHMOD four digits") << QByteArray("/d") << QByteArray("CHMOD") << Params { "file.txt", "0644" }
                                           << false << QByteArray("bad_mode");
        QTest::newRow("CHMOD letters") << QByteArray("/d") << QByteArray("CHMOD") << Params { "file.txt", "rwx" }
                                       << false << QByteArray("bad_mode");
        QTest::newRow("CHMOD missing") << QByteArray("/d") << QByteArray("CHMOD") << Params { "ghost", "644" } << false
                                       << QByteArray("not_found");
        // An unrecognised command word yields the generic failed code rather than a specific one.
        QTest::newRow("unknown word") << QByteArray("/d") << QByteArray("DELE") << Params { "file.txt" } << false
                                      << QByteArray("failed");
        // Upload is false, so STOR arrives as a plain form without a file part and is expected to
        // fail as failed.
        QTest::newRow("STOR as a form") << QByteArray("/d") << QByteArray("STOR") << Params { "new.txt" } << false
                                        << QByteArray("failed");
        // These and the STOR row below need the 0555 mode from init to bind; the test skips them
        // when it cannot.
        QTest::newRow("MKD in a read-only folder")
            << QByteArray("/d/ro") << QByteArray("MKD") << Params { "x" } << false << QByteArray("permission_denied");
        QTest::newRow("RM in a read-only folder") << QByteArray("/d/ro") << QByteArray("RM") << Params { "inner.txt" }
                                                  << false << QByteArray("permission_denied");
        QTest::newRow("STOR into a missing folder")
            << QByteArray("/nowhere") << QByteArray("STOR") << Params { "f" } << true << QByteArray("not_found");
        QTest::newRow("STOR into a file")
            << QByteArray("/d/file.txt") << QByteArray("STOR") << Params { "f" } << true << QByteArray("not_directory");
        QTest::newRow("STOR onto a folder")
            << QByteArray("/d") << QByteArray("STOR") << Params { "full" } << true << QByteArray("not_file");
        QTest::newRow("STOR named ..") << QByteArray("/d") << QByteArray("STOR") << Params { ".." } << true
                                       << QByteArray("name_not_allowed");
        QTest::newRow("STOR into a read-only folder")
            << QByteArray("/d/ro") << QByteArray("STOR") << Params { "f" } << true << QByteArray("permission_denied");
    }
    // Sends one row's request and checks that the reply is a failure with the expected code and
    // that the tree did not change.
    void failedCommandSaysWhy()
    {
        QFETCH(QByteArray, dir);
        QFETCH(QByteArray, cmd);
        QFETCH(Params, params);
        QFETCH(bool, upload);
        QFETCH(QByteArray, code);
        // Under root the permission bits from init do not stop the server, so these rows would
        // succeed and are skipped.
        if (code == "permission_denied" && !permissionsApply())
            QSKIP("permission bits do not bind a server run as root");
        // Taken before the request so any file created, removed or renamed by the failed command
        // shows up in the comparison at the end.
        const QStringList before = TreeSnapshot::take(m_root);
        RawExchange exchange(m_server->url());
        // params.value(0) returns an empty name for rows without params instead of reading past
        // the list.
        const HttpReply http = upload ? exchange.store(*m_server, dir, params.value(0), "content")
                                      : exchange.command(*m_server, dir, cmd, params);
        // A failed command is still an HTTP success; the failure is carried only in the body.
        QCOMPARE(http.status, 200);
        FailureLine failure;
        // true for the login item, since every row uses the fixture's correct credentials.
        QVERIFY(readFailure(http.body, true, cmd, failure));
        QCOMPARE(failure.code, code);
        // Only too_large failures carry a limit; any other code with a limit attribute is an
        // error.
        QVERIFY(failure.limit.isEmpty());
        QCOMPARE(TreeSnapshot::take(m_root), before);
    }

    // One row sends a plain form, the other a multipart upload, both with a wrong password.
    void wrongLoginSaysLogin_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("command") << false;
        QTest::newRow("upload") << true;
    }
    void wrongLoginSaysLogin()
    {
        QFETCH(bool, upload);
        // Built by hand rather than from the fixture's credentials so the password can be wrong
        // while the user is real.
        RawExchange::Fields fields { { "user", m_server->user().toUtf8() },
                                     { "password", "wrong" },
                                     { "dir", "/d" },
                                     { "cmd", upload ? "STOR" : "MKD" },
                                     { "param0", "intruder" } };
        RawExchange exchange(m_server->url());
        // The upload variant names the file intruder, the same name as param0, so the existence
        // check below covers both paths.
        const HttpReply http = upload ? exchange.post(RawExchange::multipartBody(fields, "intruder", "data"),
                                                      "multipart/form-data; boundary=" + RawExchange::boundary())
                                      : exchange.postForm(fields);
        FailureLine failure;
        // The command item still echoes STOR or MKD although the login failed.
        QVERIFY(readFailure(http.body, false, upload ? "STOR" : "MKD", failure));
        QCOMPARE(failure.code, QByteArray("login"));
        // Neither path may create anything after a failed login.
        QVERIFY(!QFileInfo::exists(m_root + "/d/intruder"));
    }

    // Rows pair a server kind with limit settings, a file size, and the reply that size must get.
    void uploadOverTheHostLimitIsTooLarge_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("serverArgs");
        QTest::addColumn<QStringList>("phpIni");
        QTest::addColumn<RawExchange::Fields>("extraFields");
        QTest::addColumn<int>("size");
        // Whether the reply's login item is expected to say TRUE; the post_max_size row expects
        // FALSE.
        QTest::addColumn<bool>("loginChecked");
        // A row with an empty limit expects the upload to succeed and the file to be stored.
        QTest::addColumn<QByteArray>("limit"); // empty: the file is stored
        QTest::addColumn<QByteArray>("setting");
        const QStringList maxUpload { "--max-upload-bytes", "1000" };
        // 64K is 65536 bytes and 1M is 1048576 bytes, the numbers that appear in the rows below.
        const QStringList phpLimits { "upload_max_filesize", "64K", "post_max_size", "1M" };
        // Exactly 1000 bytes fits a limit of 1000; one byte more, in the next row, is refused with
        // limit 1000.
        QTest::newRow("plumoxa-server, at the limit") << "server" << maxUpload << QStringList() << RawExchange::Fields()
                                                      << 1000 << true << QByteArray() << QByteArray();
        QTest::newRow("plumoxa-server, over max-upload-bytes")
            << "server" << maxUpload << QStringList() << RawExchange::Fields() << 1001 << true << QByteArray("1000")
            << QByteArray("max-upload-bytes");
        QTest::newRow("PHP, at upload_max_filesize") << "php" << QStringList() << phpLimits << RawExchange::Fields()
                                                     << 65536 << true << QByteArray() << QByteArray();
        QTest::newRow("PHP, over upload_max_filesize")
            << "php" << QStringList() << phpLimits << RawExchange::Fields() << 65537 << true << QByteArray("65536")
            << QByteArray("upload_max_filesize");
        // 1100000 bytes is above post_max_size's 1048576, so the whole request is too large and
        // the login is expected as FALSE.
        QTest::newRow("PHP, over post_max_size")
            << "php" << QStringList() << phpLimits << RawExchange::Fields() << 1100000 << false << QByteArray("1048576")
            << QByteArray("post_max_size");
        // The extra MAX_FILE_SIZE field of 1000 is stricter than both ini limits, so a 1001-byte
        // file is refused under that setting's name.
        QTest::newRow("PHP, over the form's MAX_FILE_SIZE")
            << "php" << QStringList() << phpLimits << RawExchange::Fields { { "MAX_FILE_SIZE", "1000" } } << 1001
            << true << QByteArray("1000") << QByteArray("MAX_FILE_SIZE");
    }
    // Uploads one file of the row's size to /up on a dedicated server and checks either the stored
    // file or the too_large failure.
    void uploadOverTheHostLimitIsTooLarge()
    {
        QFETCH(QString, host);
        QFETCH(QStringList, serverArgs);
        QFETCH(QStringList, phpIni);
        QFETCH(RawExchange::Fields, extraFields);
        QFETCH(int, size);
        QFETCH(bool, loginChecked);
        QFETCH(QByteArray, limit);
        QFETCH(QByteArray, setting);
        // A dedicated server, because the limits must be set before it starts.
        const auto server = serverFor(host, serverArgs, phpIni);
        if (!server)
            QSKIP("a limit of the other kind of server");
        // The upload target is created before start so every row writes into an existing, empty
        // folder.
        const QString dir = server->rootPath() + "/up";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(server->start());
        // size bytes of the letter u, compared byte for byte after a successful store.
        const QByteArray content(size, 'u');
        // extraFields come after the fields made by RawExchange::request.
        const RawExchange::Fields fields = RawExchange::request(*server, "/up", "STOR") + extraFields;
        const HttpReply http = RawExchange(server->url())
                                   .post(RawExchange::multipartBody(fields, "file.bin", content),
                                         "multipart/form-data; boundary=" + RawExchange::boundary());
        QCOMPARE(http.status, 200);
        // Rows at the limit must succeed and leave exactly the sent content on disk.
        if (limit.isEmpty()) {
            QVERIFY(ReplyReader::fromUtf8(http.body).commandSucceeded());
            QCOMPARE(readFile(dir + "/file.bin"), content);
            return;
        }
        FailureLine failure;
        // loginChecked picks whether the expected prefix says TRUE or FALSE.
        QVERIFY(readFailure(http.body, loginChecked, "STOR", failure));
        QCOMPARE(failure.code, QByteArray("too_large"));
        QCOMPARE(failure.limit, limit);
        QCOMPARE(failure.setting, setting);
        // Nothing stored, no temporary file left.
        QCOMPARE(TreeSnapshot::entryCount(dir), 0);
    }

    // PHP runs only: the server binary rejects an oversized form with status 400, which
    // ServerProcessTest checks.
    void formOverPostMaxSizeIsTooLarge()
    {
        if (!ServerFixture::runsPhpScript())
            QSKIP("plumoxa-server answers a form over --max-form-bytes with status 400");
        ServerFixture server;
        // 64K is 65536 bytes, the limit the failure line must name.
        server.setPhpIni("post_max_size", "64K");
        QVERIFY(server.start());
        // A 70000-byte folder name pushes the form past 65536 bytes.
        const HttpReply http = RawExchange(server.url()).command(server, "/", "MKD", { QByteArray(70000, 'n') });
        QCOMPARE(http.status, 200);
        FailureLine failure;
        // The command item is expected empty and login FALSE, since neither field is read from a
        // body that big.
        QVERIFY(readFailure(http.body, false, QByteArray(), failure));
        QCOMPARE(failure.code, QByteArray("too_large"));
        QCOMPARE(failure.limit, QByteArray("65536"));
        QCOMPARE(failure.setting, QByteArray("post_max_size"));
    }

    // Rows give the limit settings and the upload_limit line CONN must add, or nothing.
    void connAnnouncesTheUploadLimit_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("serverArgs");
        QTest::addColumn<QStringList>("phpIni");
        QTest::addColumn<QByteArray>("announced"); // empty: no upload_limit line
        QTest::newRow("plumoxa-server without a limit") << "server" << QStringList() << QStringList() << QByteArray();
        QTest::newRow("plumoxa-server with --max-upload-bytes")
            << "server" << QStringList { "--max-upload-bytes", "5000" } << QStringList()
            << QByteArray("<upload_limit setting=\"max-upload-bytes\">5000</upload_limit>\n");
        // 2M is 2097152, well under 8M, so upload_max_filesize is the one announced.
        QTest::newRow("PHP, upload_max_filesize the smaller")
            << "php" << QStringList() << QStringList { "upload_max_filesize", "2M", "post_max_size", "8M" }
            << QByteArray("<upload_limit setting=\"upload_max_filesize\">2097152</upload_limit>\n");
        // 8m is 8388608; announcing 8323072 leaves 65536 bytes for the other form fields, and that
        // is still under 64M.
        QTest::newRow("PHP, post_max_size the smaller, less room for the fields")
            << "php" << QStringList() << QStringList { "upload_max_filesize", "64M", "post_max_size", "8m" }
            << QByteArray("<upload_limit setting=\"post_max_size\">8323072</upload_limit>\n");
        // post_max_size 0 counts as no limit, so 1g, 1073741824 bytes, is announced.
        QTest::newRow("PHP, post_max_size unlimited")
            << "php" << QStringList() << QStringList { "upload_max_filesize", "1g", "post_max_size", "0" }
            << QByteArray("<upload_limit setting=\"upload_max_filesize\">1073741824</upload_limit>\n");
        // 128K is 131072; less 65536 leaves 65536, which is below 100000 and so wins.
        QTest::newRow("PHP, in bytes and kilobytes")
            << "php" << QStringList() << QStringList { "upload_max_filesize", "100000", "post_max_size", "128K" }
            << QByteArray("<upload_limit setting=\"post_max_size\">65536</upload_limit>\n");
    }
    // Sends CONN and checks the announced limit line, where it sits, and that a reader of the
    // reply still sees an ordinary success.
    void connAnnouncesTheUploadLimit()
    {
        QFETCH(QString, host);
        QFETCH(QStringList, serverArgs);
        QFETCH(QStringList, phpIni);
        QFETCH(QByteArray, announced);
        const auto server = serverFor(host, serverArgs, phpIni);
        if (!server)
            QSKIP("a limit of the other kind of server");
        // The sub folder is the only entry this test puts in the root before the server starts.
        QVERIFY(QDir().mkpath(server->rootPath() + "/sub"));
        QVERIFY(server->start());
        // CONN with dir ~ is expected to report / as the current folder in the prefix below.
        const HttpReply http = RawExchange(server->url()).command(*server, "~", "CONN");
        // Directly after command_result, where a client that does not know it skips it.
        const QByteArray start = "<login_result>TRUE</login_result>\n<command>CONN</command>\n"
                                 "<command_result>TRUE</command_result>\n"
            + announced + "<current_dir>/</current_dir>\n";
        QVERIFY2(http.body.startsWith(start), http.body.constData());
        // With a limit, upload_limit appears twice, its opening and closing tag, so exactly one
        // element; without one it must not appear at all.
        QCOMPARE(http.body.count("upload_limit"), announced.isEmpty() ? 0 : 2);
        // The reader must still see one result and one line under /, so the extra element does not
        // change how existing replies parse.
        const ReplyReader reply = ReplyReader::fromUtf8(http.body);
        QVERIFY(reply.commandSucceeded());
        QCOMPARE(reply.resultCount(), 1);
        QCOMPARE(reply.linesOf("/").size(), 1);
    }

    // Byte for byte what the reply of each command was before failures said why.
    void successRepliesAreUnchanged_data()
    {
        // These rows work in /s, which the failure rows leave alone.
        QTest::addColumn<QByteArray>("dir");
        QTest::addColumn<QByteArray>("cmd");
        QTest::addColumn<Params>("params");
        // A non-empty block also makes the expected result_count 1 rather than 0.
        QTest::addColumn<QByteArray>("blocks"); // what follows result_count
        QTest::newRow("MKD") << QByteArray("/s") << QByteArray("MKD") << Params { "new" } << QByteArray();
        QTest::newRow("RM") << QByteArray("/s") << QByteArray("RM") << Params { "file.txt" } << QByteArray();
        QTest::newRow("RMD") << QByteArray("/s") << QByteArray("RMD") << Params { "empty" } << QByteArray();
        QTest::newRow("REN") << QByteArray("/s") << QByteArray("REN") << Params { "file.txt", "renamed" }
                             << QByteArray();
        QTest::newRow("CHMOD") << QByteArray("/s") << QByteArray("CHMOD") << Params { "file.txt", "600" }
                               << QByteArray();
        QTest::newRow("STOR") << QByteArray("/s") << QByteArray("STOR") << Params { "stored.txt" } << QByteArray();
        // The retr block holds file.txt's contents as written by init.
        QTest::newRow("RETR") << QByteArray("/s") << QByteArray("RETR") << Params { "file.txt" }
                              << QByteArray("<retr>dGV4dA==\n</retr>\n");
        QTest::newRow("LIST") << QByteArray("/s/empty") << QByteArray("LIST") << Params {}
                              << QByteArray("<list path=\"/s/empty\">\n</list>\n");
    }
    // Runs each command successfully and requires the full body to equal the expected bytes
    // exactly.
    void successRepliesAreUnchanged()
    {
        QFETCH(QByteArray, dir);
        QFETCH(QByteArray, cmd);
        QFETCH(Params, params);
        QFETCH(QByteArray, blocks);
        RawExchange exchange(m_server->url());
        // STOR goes as a multipart upload of the content stored; every other command goes as a
        // form.
        const HttpReply http = cmd == "STOR" ? exchange.store(*m_server, dir, params.value(0), "stored")
                                             : exchange.command(*m_server, dir, cmd, params);
        // current_dir echoes the dir sent, and result_count is 1 only for the rows that carry a
        // block.
        QCOMPARE(http.body,
                 "<login_result>TRUE</login_result>\n<command>" + cmd
                     + "</command>\n<command_result>TRUE</command_result>\n<current_dir>" + dir
                     + "</current_dir>\n<result_count>" + (blocks.isEmpty() ? "0" : "1") + "</result_count>\n"
                     + blocks);
    }
};

// Adds this class to the project's test registry.
PLUMOXA_TEST(ServerFailureTest);
#include "ServerFailureTest.moc"
