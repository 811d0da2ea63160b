/*
 * Runs a local demonstration server. start() fills a temporary directory with a small sample tree
 * and a password file, launches the server on the loopback interface and keeps the URL it prints
 * first, which setting() then hands out as connection settings. stop() ends the process politely,
 * then by force, and the destructor calls it. The temporary directory and everything in it belong
 * to m_dir.
 */
#include "app/DemoServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

#include <sys/prctl.h>

namespace {

// The wait allowed for each step: starting, reading the URL, terminating and killing.
constexpr int kDeadlineMs = 15000;
constexpr char kUser[] = "demo";
constexpr char kPassword[] = "plumoxa-demo";

// A file that cannot be opened is skipped without a report.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

} // namespace

DemoServer::DemoServer()
    : m_dir(std::make_unique<QTemporaryDir>())
{ }

DemoServer::~DemoServer()
{
    stop();
}

QString DemoServer::defaultServerPath()
{
    // A server next to this executable wins over one found on PATH; the result is empty when
    // neither exists.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/plumoxa-server");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("plumoxa-server"));
}

QString DemoServer::rootPath() const
{
    return m_dir->filePath(QStringLiteral("root"));
}

void DemoServer::fillRoot() const
{
    const QDir root(rootPath());
    // mkpath also creates missing parents, so each nested path needs only one entry.
    for (const char* directory : { "Documents/Reports", "Photos/2026", "Projects/plumoxa/src", "Public" })
        root.mkpath(QString::fromLatin1(directory));
    writeFile(root.filePath(QStringLiteral("README.txt")),
              "This folder is served by plumoxa-server for the Plumoxa demonstration.\n");
    writeFile(root.filePath(QStringLiteral("Documents/notes.txt")), "Things to try: upload, rename, chmod.\n");
    writeFile(root.filePath(QStringLiteral("Documents/Reports/2026-q3.csv")), "quarter,total\nq3,42\n");
    writeFile(root.filePath(QStringLiteral("Photos/2026/beach.jpg")), QByteArray(2048, '\xff'));
    writeFile(root.filePath(QStringLiteral("Projects/plumoxa/src/main.cpp")), "int main() { return 0; }\n");
    writeFile(root.filePath(QStringLiteral("Public/index.html")), "<html><body>Hello</body></html>\n");
    writeFile(root.filePath(QStringLiteral(".hidden-settings")), "hidden\n");
}

bool DemoServer::start(const QString& serverPath)
{
    // A failed start leaves m_process set, so a later call also returns false until stop() clears
    // it.
    if (m_process || !m_dir->isValid())
        return false;
    QDir(m_dir->path()).mkdir(QStringLiteral("root"));
    fillRoot();
    const QString passwordFile = m_dir->filePath(QStringLiteral("password"));
    writeFile(passwordFile, QByteArray(kPassword) + '\n');
    // The server refuses a password file that others could read.
    QFile::setPermissions(passwordFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    m_process = std::make_unique<QProcess>();
    // The server's error output goes to a log inside the temporary directory.
    m_process->setStandardErrorFile(m_dir->filePath(QStringLiteral("server.log")));
    // Should this program die without stopping it, the server goes too.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Port 0 lets the system pick a free port, which is why the URL has to be read back from the
    // server.
    m_process->start(serverPath,
                     { QStringLiteral("--root"), rootPath(), QStringLiteral("--user"), QString::fromLatin1(kUser),
                       QStringLiteral("--password-file"), passwordFile, QStringLiteral("--listen"),
                       QStringLiteral("127.0.0.1:0") });
    if (!m_process->waitForStarted(kDeadlineMs))
        return false;
    // The server announces its URL on the first line of its output.
    const QDeadlineTimer deadline(kDeadlineMs);
    QByteArray output;
    // Output can arrive in pieces. The loop reads until a newline appears, the shared deadline
    // runs out or a wait for data fails, for instance because the server exited.
    while (!output.contains('\n') && !deadline.hasExpired()) {
        if (m_process->bytesAvailable() == 0 && !m_process->waitForReadyRead(int(deadline.remainingTime())))
            break;
        output += m_process->readAllStandardOutput();
    }
    if (!output.contains('\n'))
        return false;
    // Only the text before the first newline counts, trimmed of surrounding spaces.
    m_url = QString::fromUtf8(output.left(output.indexOf('\n'))).trimmed();
    // A first line not starting with http counts as a failed start.
    return m_url.startsWith(QStringLiteral("http"));
}

ConnectSettings DemoServer::setting() const
{
    ConnectSettings setting;
    setting.setDescription(QStringLiteral("Plumoxa demo"));
    // Empty unless start() succeeded.
    setting.setUrl(m_url);
    setting.setUserId(QString::fromLatin1(kUser));
    setting.setPassword(QString::fromLatin1(kPassword));
    return setting;
}

void DemoServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // terminate sends SIGTERM; kill, used only when that is not honoured in time, sends
        // SIGKILL.
        m_process->terminate();
        if (!m_process->waitForFinished(kDeadlineMs)) {
            m_process->kill();
            m_process->waitForFinished(kDeadlineMs);
        }
    }
    m_process.reset();
}
