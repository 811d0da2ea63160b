#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;
class QTemporaryDir;

// Runs a real plumoxa-server for a test: a temporary root, a password file beside it (not in it),
// and the server listening on 127.0.0.1 on a port of its own choosing.
//
//   ServerFixture server;              // or ServerFixture server({"--start-dir", "/home/u"});
//   QVERIFY(server.start());           // waits for the server's URL line, at most 15 seconds
//   server.url();                      // "http://127.0.0.1:PORT/plumoxa" (https with --tls-*)
//   server.rootPath();                 // the served directory on disk; fill it before or after start()
//   server.user(); server.password();  // the account the server accepts
//   server.log();                      // what the server wrote to standard error so far
//   QVERIFY(server.stop());            // SIGTERM; true when it ended by itself with status 0
//
// extraArgs go after --root, --user, --password-file and --listen (127.0.0.1:0 unless extraArgs
// give their own --listen). The destructor stops a
// server still running, killing it if it does not end within the deadline.
//
// With PLUMOXA_TEST_PHP_SCRIPT naming server/php/plumoxa.php (and PLUMOXA_TEST_PHP the php
// program, "php" by default), the same fixture serves the same root through that script instead:
// a copy configured for the fixture's root, user, password and start directory, under PHP's
// built-in web server. Only --start-dir carries over from extraArgs; start() refuses any other
// option, so a test of something only plumoxa-server has checks runsPhpScript() first.
//
// With PLUMOXA_TEST_PHP_HOST=apache as well, the copy is served by Apache 2 with mod_php, as on a
// web host (PLUMOXA_TEST_APACHE names the apache2 program, else it is looked for on PATH and in
// /usr/sbin): a configuration of the fixture's own in its temporary folder, the Debian .load files
// of mpm_prefork, authz_core and the PHP module, on a free port of 127.0.0.1. Run as root, Apache
// serves as www-data: the served root becomes www-data's when the server starts, and this process
// creates files with umask 0 from then on, so that whatever a test puts in the root stays readable
// and writable for the server. Environment switches are all a test class needs to run this way;
// tests/server/CMakeLists.txt has plumoxa_add_php_tests() to register classes of any folder.
class ServerFixture
{
public:
    explicit ServerFixture(QStringList extraArgs = {});
    ~ServerFixture();
    ServerFixture(const ServerFixture&) = delete;
    ServerFixture& operator=(const ServerFixture&) = delete;

    bool start();
    bool stop();

    QString url() const { return m_url; }
    // The options that make another server listen where this one listens.
    QStringList listenOptions() const;
    QString rootPath() const;
    QString user() const;
    QString password() const;
    QString log() const;
    // Opens a connection of its own, sends nothing on it and waits until the server closes it
    // for being idle: every connection idle since before the call has been closed by then.
    bool waitForIdleClose() const;

    // The plumoxa-server binary of this build.
    static QString serverPath();
    // Whether fixtures serve through the PHP script rather than plumoxa-server.
    static bool runsPhpScript();
    // Whether that script runs under Apache 2 with mod_php rather than PHP's built-in server.
    static bool runsUnderApache();
    // Gives a constant of the PHP script's configuration this value instead of the fixture's.
    void setPhpConstant(const QString& name, const QString& value);
    // The folder the PHP script is served from (its copy of the script lies there).
    QString documentRootPath() const;
    // A folder beside the root that only the server's account may use (the web server's, under
    // Apache started by root). The script remembers verified logins in its "logins" folder
    // unless a test sets PLUMOXA_LOGIN_CACHE_DIR otherwise.
    QString privatePath() const;
    // A bcrypt hash of the password as PLUMOXA_PASSWORD_HASH takes it: at bcrypt's lowest cost,
    // or at PHP's default cost, as a user makes it.
    enum class HashCost { Lowest, PhpDefault };
    static QString phpPasswordHash(const QString& password, HashCost cost = HashCost::Lowest);
    // Gives a php.ini setting this value for the script, under either web server (shorthand such
    // as "2M" as PHP reads it). Unless set, PHP's built-in server takes uploads of up to 64 MiB
    // (upload_max_filesize and post_max_size), and Apache keeps its installed php.ini's limits.
    void setPhpIni(const QString& name, const QString& value);

private:
    bool startServer();
    bool startPhpScript();
    bool startBuiltInServer(const QString& documentRoot);
    bool startApache(const QString& documentRoot);
    bool writeScript(const QString& documentRoot) const;
    // Starts the program with the arguments and waits for the line of its log that says it serves.
    bool startLoggingServer(const QString& program, const QStringList& args, const QByteArray& marker,
                            QByteArray& line);
    bool waitForLine(const QByteArray& marker, QByteArray& line);
    void keepPhpLog() const;

    QStringList m_extraArgs;
    QList<QPair<QString, QString>> m_phpConstants;
    QList<QPair<QString, QString>> m_phpIni;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_url;
};
