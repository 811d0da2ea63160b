#include "support/ServerFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <csignal>

#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kDeadlineMs = 15000;

// Where Debian keeps the LoadModule line of each Apache module.
constexpr char kApacheModules[] = "/etc/apache2/mods-available";

QString phpProgram()
{
    const QString program = qEnvironmentVariable("PLUMOXA_TEST_PHP");
    return program.isEmpty() ? QStringLiteral("php") : program;
}

QString apacheProgram()
{
    const QString program = qEnvironmentVariable("PLUMOXA_TEST_APACHE");
    if (!program.isEmpty())
        return program;
    const QString found = QStandardPaths::findExecutable(QStringLiteral("apache2"));
    return found.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("apache2"), { QStringLiteral("/usr/sbin") })
                           : found;
}

// The .load file of Debian's PHP module for Apache (php8.2.load and the like; the newest if there
// are several).
QString apachePhpModule()
{
    const QStringList names
        = QDir(QLatin1String(kApacheModules)).entryList({ QStringLiteral("php*.load") }, QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : QLatin1String(kApacheModules) + QLatin1Char('/') + names.last();
}

// A port of 127.0.0.1 that nothing listens on: the kernel's pick for port 0, let go again.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Settings in order, each name once: the defaults, then the test's own values in their place.
QList<QPair<QString, QString>> merged(QList<QPair<QString, QString>> defaults,
                                      const QList<QPair<QString, QString>>& chosen)
{
    for (const auto& [name, value] : chosen) {
        const auto same = std::find_if(defaults.begin(), defaults.end(),
                                       [&name = name](const auto& setting) { return setting.first == name; });
        if (same != defaults.end())
            same->second = value;
        else
            defaults.append(qMakePair(name, value));
    }
    return defaults;
}

QString timeZone()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

// Makes www-data, whom Apache serves as when root starts it, the owner of the served tree (so that
// the script may write and change modes there, as a web host's own files) and lets it pass through
// the fixture's folder to the document root. From then on this process creates files with umask 0,
// so that what a test adds to the root later stays writable for www-data as well.
bool shareWithTheWebServer(const QString& fixtureDir, const QString& documentRoot, const QString& servedRoot,
                           const QString& privateDir, uid_t uid, gid_t gid)
{
    ::umask(0);
    for (const QString& dir : { fixtureDir, documentRoot }) {
        if (::chmod(QFile::encodeName(dir).constData(), 0755) != 0)
            return false;
    }
    bool owned = true;
    for (const QString& tree : { servedRoot, privateDir }) {
        owned = ::lchown(QFile::encodeName(tree).constData(), uid, gid) == 0 && owned;
        QDirIterator entries(tree, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext())
            owned = ::lchown(QFile::encodeName(entries.next()).constData(), uid, gid) == 0 && owned;
    }
    return owned;
}

// A PHP single-quoted string literal.
QString phpLiteral(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Gives the line "const NAME = ...;" of the script's configuration the value.
bool setConstant(QString& script, const QString& name, const QString& value)
{
    const QRegularExpression line(QLatin1String("^const ") + name + QLatin1String(" = .*;$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(script);
    if (!match.hasMatch())
        return false;
    const QString replacement = QLatin1String("const ") + name + QLatin1String(" = ") + phpLiteral(value) + ';';
    script.replace(match.capturedStart(), match.capturedLength(), replacement);
    return true;
}

} // namespace

QString ServerFixture::phpPasswordHash(const QString& password, HashCost cost)
{
    QProcess php;
    const QString code = cost == HashCost::Lowest
        ? QStringLiteral("echo password_hash($argv[1], PASSWORD_BCRYPT, ['cost' => 4]);")
        : QStringLiteral("echo password_hash($argv[1], PASSWORD_DEFAULT);");
    php.start(phpProgram(), { QStringLiteral("-r"), code, QStringLiteral("--"), password });
    if (!php.waitForFinished(kDeadlineMs) || php.exitStatus() != QProcess::NormalExit || php.exitCode() != 0)
        return QString();
    return QString::fromUtf8(php.readAllStandardOutput());
}

namespace {

// A server outlives no test: should the test end without stopping it (a crash, a kill, a time-out),
// the kernel ends the server too. Apache, when it stops, signals its whole process group: it gets a
// session of its own, so that the test is not in that group.
void endWithTheTest(QProcess& process, bool ownSession = false)
{
    process.setChildProcessModifier([ownSession] {
        if (ownSession)
            ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
}

} // namespace

ServerFixture::ServerFixture(QStringList extraArgs)
    : m_extraArgs(std::move(extraArgs))
    , m_dir(std::make_unique<QTemporaryDir>())
{
    QDir(m_dir->path()).mkdir(QStringLiteral("root"));
    QDir(m_dir->path())
        .mkdir(QStringLiteral("private"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The server refuses a password file that others could read.
    QFile passwordFile(m_dir->filePath(QStringLiteral("password")));
    if (passwordFile.open(QIODevice::WriteOnly)
        && passwordFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        passwordFile.write(password().toUtf8() + '\n');
}

ServerFixture::~ServerFixture()
{
    stop();
}

QString ServerFixture::serverPath()
{
    return QStringLiteral(PLUMOXA_SERVER_PATH);
}

bool ServerFixture::runsPhpScript()
{
    return !qEnvironmentVariableIsEmpty("PLUMOXA_TEST_PHP_SCRIPT");
}

bool ServerFixture::runsUnderApache()
{
    return runsPhpScript() && qEnvironmentVariable("PLUMOXA_TEST_PHP_HOST") == QLatin1String("apache");
}

void ServerFixture::setPhpConstant(const QString& name, const QString& value)
{
    m_phpConstants.append(qMakePair(name, value));
}

void ServerFixture::setPhpIni(const QString& name, const QString& value)
{
    m_phpIni.append(qMakePair(name, value));
}

QStringList ServerFixture::listenOptions() const
{
    const QUrl url(m_url);
    return { QStringLiteral("--listen"), url.host() + u':' + QString::number(url.port()) };
}

QString ServerFixture::rootPath() const
{
    return m_dir->filePath(QStringLiteral("root"));
}

QString ServerFixture::documentRootPath() const
{
    return m_dir->filePath(QStringLiteral("www"));
}

QString ServerFixture::privatePath() const
{
    return m_dir->filePath(QStringLiteral("private"));
}

QString ServerFixture::user() const
{
    return QStringLiteral("tester");
}

QString ServerFixture::password() const
{
    // Characters a form value must escape, and a space, which it need not.
    return QStringLiteral("s3cret w&rd+=/");
}

bool ServerFixture::start()
{
    if (m_process)
        return false;
    return runsPhpScript() ? startPhpScript() : startServer();
}

bool ServerFixture::startServer()
{
    m_process = std::make_unique<QProcess>();
    endWithTheTest(*m_process);
    // A file, not a pipe: a pipe that the test does not drain could stall a chatty server.
    m_process->setStandardErrorFile(m_dir->filePath(QStringLiteral("server.log")), QIODevice::Append);
    QStringList args { QStringLiteral("--root"),          rootPath(),
                       QStringLiteral("--user"),          user(),
                       QStringLiteral("--password-file"), m_dir->filePath(QStringLiteral("password")) };
    // A test may listen elsewhere on the loopback (the IPv6 one).
    if (!m_extraArgs.contains(QStringLiteral("--listen")))
        args += { QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0") };
    args += m_extraArgs;
    m_process->start(serverPath(), args);
    if (!m_process->waitForStarted(kDeadlineMs))
        return false;
    QByteArray line;
    if (!waitForLine(QByteArray(), line))
        return false;
    m_url = QString::fromUtf8(line);
    return m_url.contains(QStringLiteral("://"));
}

bool ServerFixture::startPhpScript()
{
    const QString documentRoot = documentRootPath();
    if (!writeScript(documentRoot))
        return false;
    return runsUnderApache() ? startApache(documentRoot) : startBuiltInServer(documentRoot);
}

// Writes documentRoot/plumoxa.php, the script configured for this fixture.
bool ServerFixture::writeScript(const QString& documentRoot) const
{
    QString startDir = QStringLiteral("/");
    for (qsizetype i = 0; i < m_extraArgs.size(); i += 2) {
        if (m_extraArgs[i] != QLatin1String("--start-dir") || i + 1 >= m_extraArgs.size()) {
            qWarning("ServerFixture: the PHP script has no option %s", qPrintable(m_extraArgs[i]));
            return false;
        }
        startDir = m_extraArgs[i + 1];
    }
    QFile source(qEnvironmentVariable("PLUMOXA_TEST_PHP_SCRIPT"));
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QString script = QString::fromUtf8(source.readAll());
    const QString hash = phpPasswordHash(password());
    if (hash.isEmpty() || !setConstant(script, QStringLiteral("PLUMOXA_ROOT"), rootPath())
        || !setConstant(script, QStringLiteral("PLUMOXA_USER"), user())
        || !setConstant(script, QStringLiteral("PLUMOXA_PASSWORD_HASH"), hash)
        || !setConstant(script, QStringLiteral("PLUMOXA_START_DIR"), startDir)
        || !setConstant(script, QStringLiteral("PLUMOXA_LOGIN_CACHE_DIR"), privatePath() + QStringLiteral("/logins")))
        return false;
    for (const auto& [name, value] : std::as_const(m_phpConstants)) {
        if (!setConstant(script, name, value))
            return false;
    }
    QDir().mkpath(documentRoot);
    QFile copy(documentRoot + QStringLiteral("/plumoxa.php"));
    return copy.open(QIODevice::WriteOnly) && copy.write(script.toUtf8()) >= 0
        && copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                               | QFileDevice::ReadOther);
}

bool ServerFixture::startBuiltInServer(const QString& documentRoot)
{
    const auto settings = merged({ { QStringLiteral("upload_max_filesize"), QStringLiteral("64M") },
                                   { QStringLiteral("post_max_size"), QStringLiteral("64M") },
                                   { QStringLiteral("date.timezone"), timeZone() },
                                   { QStringLiteral("log_errors"), QStringLiteral("1") } },
                                 m_phpIni);
    QStringList args;
    for (const auto& [name, value] : settings)
        args += { QStringLiteral("-d"), name + QLatin1Char('=') + value };
    args += { QStringLiteral("-S"), QStringLiteral("127.0.0.1:0"), QStringLiteral("-t"), documentRoot };
    QByteArray line;
    if (!startLoggingServer(phpProgram(), args, QByteArrayLiteral("Development Server ("), line))
        return false;
    const QRegularExpressionMatch address
        = QRegularExpression(QStringLiteral("\\((http://127\\.0\\.0\\.1:\\d+)\\)")).match(QString::fromUtf8(line));
    if (!address.hasMatch())
        return false;
    m_url = address.captured(1) + QStringLiteral("/plumoxa.php");
    return true;
}

bool ServerFixture::startApache(const QString& documentRoot)
{
    const QString phpModule = apachePhpModule();
    const quint16 port = freePort();
    if (phpModule.isEmpty() || port == 0) {
        qWarning("ServerFixture: Apache needs the PHP module (libapache2-mod-php) and a free port");
        return false;
    }
    const QString dir = m_dir->path();
    const QString modules = QLatin1String(kApacheModules);
    // Apache refuses to serve as root; started by root it serves as www-data.
    QString account;
    if (::geteuid() == 0) {
        const passwd* web = ::getpwnam("www-data");
        if (!web || !shareWithTheWebServer(dir, documentRoot, rootPath(), privatePath(), web->pw_uid, web->pw_gid))
            return false;
        account = QStringLiteral("User #%1\nGroup #%2\n").arg(web->pw_uid).arg(web->pw_gid);
    }
    // The log goes to standard error, where the fixture keeps it, as it does the built-in server's.
    // The process counts are those Debian ships: a prefork server holds a process per kept-alive
    // connection and starts more at most once a second, so fewer idle ones would keep a client's
    // several connections waiting for seconds, which a web host does not.
    QString config = QStringLiteral("ServerRoot \"%1\"\n"
                                    "DefaultRuntimeDir \"%1\"\n"
                                    "PidFile \"%1/apache.pid\"\n"
                                    "Mutex file:%1\n"
                                    "ErrorLog /dev/stderr\n"
                                    "LogLevel warn\n"
                                    "Include %2/mpm_prefork.load\n"
                                    "Include %2/authz_core.load\n"
                                    "Include %3\n"
                                    "Listen 127.0.0.1:%4\n"
                                    "ServerName 127.0.0.1\n"
                                    "StartServers 5\n"
                                    "MinSpareServers 5\n"
                                    "MaxSpareServers 10\n"
                                    "KeepAlive On\n"
                                    "KeepAliveTimeout 5\n"
                                    "DocumentRoot \"%5\"\n"
                                    "<Directory \"%5\">\n"
                                    "    Require all granted\n"
                                    "</Directory>\n"
                                    "<FilesMatch \"\\.php$\">\n"
                                    "    SetHandler application/x-httpd-php\n"
                                    "</FilesMatch>\n")
                         .arg(dir, modules, phpModule, QString::number(port), documentRoot)
        + account;
    const auto settings = merged(
        { { QStringLiteral("date.timezone"), timeZone() }, { QStringLiteral("log_errors"), QStringLiteral("1") } },
        m_phpIni);
    for (const auto& [name, value] : settings)
        config += QStringLiteral("php_admin_value %1 \"%2\"\n").arg(name, value);
    const QString configPath = m_dir->filePath(QStringLiteral("apache.conf"));
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
        return false;
    file.close();

    QByteArray line;
    if (!startLoggingServer(apacheProgram(), { QStringLiteral("-f"), configPath, QStringLiteral("-DFOREGROUND") },
                            QByteArrayLiteral("resuming normal operations"), line))
        return false;
    m_url = QStringLiteral("http://127.0.0.1:%1/plumoxa.php").arg(port);
    return true;
}

bool ServerFixture::startLoggingServer(const QString& program, const QStringList& args, const QByteArray& marker,
                                       QByteArray& line)
{
    m_process = std::make_unique<QProcess>();
    endWithTheTest(*m_process, runsUnderApache());
    // PHP's built-in server stays one process, so that stopping it stops every request it serves.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PHP_CLI_SERVER_WORKERS"));
    m_process->setProcessEnvironment(environment);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // The server names its port and logs on standard error; the log is kept in the same file as
    // plumoxa-server's as it arrives.
    m_process->setReadChannel(QProcess::StandardError);
    m_process->start(program, args);
    if (!m_process->waitForStarted(kDeadlineMs) || !waitForLine(marker, line))
        return false;
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError, m_process.get(), [this] { keepPhpLog(); });
    return true;
}

// Reads the current channel up to the first line that holds the marker (any line for an empty
// marker); a PHP log keeps what was read on the way.
bool ServerFixture::waitForLine(const QByteArray& marker, QByteArray& line)
{
    const QDeadlineTimer deadline(kDeadlineMs);
    QByteArray output;
    for (;;) {
        qsizetype start = 0;
        for (qsizetype end = output.indexOf('\n'); end >= 0; end = output.indexOf('\n', start)) {
            const QByteArray candidate = output.mid(start, end - start);
            if (candidate.contains(marker)) {
                line = candidate;
                if (runsPhpScript()) {
                    QFile file(m_dir->filePath(QStringLiteral("server.log")));
                    if (file.open(QIODevice::Append))
                        file.write(output);
                }
                return true;
            }
            start = end + 1;
        }
        if (m_process->state() != QProcess::Running && m_process->bytesAvailable() == 0)
            return false;
        if (m_process->bytesAvailable() == 0 && !m_process->waitForReadyRead(int(deadline.remainingTime())))
            return false;
        output += m_process->readAll();
        if (deadline.hasExpired())
            return false;
    }
}

void ServerFixture::keepPhpLog() const
{
    if (!m_process)
        return;
    const QByteArray pending = m_process->readAllStandardError();
    if (pending.isEmpty())
        return;
    QFile file(m_dir->filePath(QStringLiteral("server.log")));
    if (file.open(QIODevice::Append))
        file.write(pending);
}

bool ServerFixture::stop()
{
    if (!m_process)
        return false;
    bool clean = false;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (m_process->waitForFinished(kDeadlineMs)) {
            clean = m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
        } else {
            m_process->kill();
            m_process->waitForFinished(kDeadlineMs);
        }
    }
    if (runsPhpScript())
        keepPhpLog();
    m_process.reset();
    return clean;
}

QString ServerFixture::log() const
{
    if (runsPhpScript())
        keepPhpLog();
    QFile file(m_dir->filePath(QStringLiteral("server.log")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool ServerFixture::waitForIdleClose() const
{
    const QUrl url(m_url);
    QTcpSocket probe;
    probe.connectToHost(url.host(), quint16(url.port()));
    if (!probe.waitForConnected(5000))
        return false;
    const QDeadlineTimer deadline(60000);
    while (probe.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (!probe.waitForReadyRead(int(deadline.remainingTime())) && probe.state() == QAbstractSocket::ConnectedState)
            break;
        probe.readAll();
    }
    return probe.state() != QAbstractSocket::ConnectedState;
}
