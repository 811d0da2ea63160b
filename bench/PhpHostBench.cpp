// Many small files through server/php/plumoxa.php under Apache 2 with mod_php, as on a web host:
// plumoxa-cli uploads a folder of small files (put -r) and downloads it again (get -r), once with
// the script as shipped and once with its login cache off, so that every request runs the full
// password check (bcrypt at PHP's default cost). Prints a line per run,
// "php <cache|nocache> <files> <up seconds> <down seconds>", read by scripts/bench.
//
//   plumoxa-php-bench --cli <plumoxa-cli> --script <plumoxa.php> [--files 200]
#include "support/ServerFixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Each of the CLI's transfers may take this long at the most.
constexpr int kTransferDeadlineMs = 30 * 60 * 1000;

bool writeSmallFiles(const QString& directory, int count)
{
    if (!QDir().mkpath(directory))
        return false;
    QByteArray content(1024, Qt::Uninitialized);
    for (int i = 1; i <= count; ++i) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(content.data()),
                                              content.size() / qsizetype(sizeof(quint32)));
        QFile file(directory + QStringLiteral("/f%1.bin").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
    }
    return true;
}

// Seconds that plumoxa-cli took for the command; negative when it failed.
double timeCli(const QString& cli, const ServerFixture& server, const QStringList& command)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PLUMOXA_PASSWORD"), server.password());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(cli,
                  QStringList { QStringLiteral("-q"), QStringLiteral("--url"), server.url(), QStringLiteral("--user"),
                                server.user() }
                      + command);
    if (!process.waitForFinished(kTransferDeadlineMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

// One upload and one download of the folder; false when a step failed.
bool run(const QString& cli, int files, bool cache)
{
    QTemporaryDir local;
    const QString source = local.filePath(QStringLiteral("small"));
    const QString target = local.filePath(QStringLiteral("back"));
    if (!local.isValid() || !writeSmallFiles(source, files) || !QDir().mkpath(target))
        return false;
    ServerFixture server;
    // The hash as a user makes it (PHP's default cost), not the fixture's cheap one.
    server.setPhpConstant(QStringLiteral("PLUMOXA_PASSWORD_HASH"),
                          ServerFixture::phpPasswordHash(server.password(), ServerFixture::HashCost::PhpDefault));
    if (!cache)
        server.setPhpConstant(QStringLiteral("PLUMOXA_LOGIN_CACHE_SECONDS"), QStringLiteral("0"));
    if (!server.start())
        return false;
    const double up
        = timeCli(cli, server, { QStringLiteral("put"), QStringLiteral("-r"), source, QStringLiteral("/") });
    const double down
        = timeCli(cli, server, { QStringLiteral("get"), QStringLiteral("-r"), QStringLiteral("/small"), target });
    if (up < 0 || down < 0 || QDir(target + QStringLiteral("/small")).entryList(QDir::Files).size() != files)
        return false;
    std::printf("php %s %d %.3f %.3f\n", cache ? "cache" : "nocache", files, up, down);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption cliOption(QStringLiteral("cli"), QStringLiteral("The plumoxa-cli program."),
                                       QStringLiteral("path"));
    const QCommandLineOption scriptOption(QStringLiteral("script"), QStringLiteral("server/php/plumoxa.php."),
                                          QStringLiteral("path"));
    const QCommandLineOption filesOption(QStringLiteral("files"), QStringLiteral("Files of 1 KiB."),
                                         QStringLiteral("count"), QStringLiteral("200"));
    parser.addOptions({ cliOption, scriptOption, filesOption });
    parser.process(app);
    // The fixture serves through the script under Apache when these say so.
    qputenv("PLUMOXA_TEST_PHP_SCRIPT", QFile::encodeName(parser.value(scriptOption)));
    qputenv("PLUMOXA_TEST_PHP_HOST", "apache");
    const int files = std::max(1, parser.value(filesOption).toInt());
    for (const bool cache : { true, false }) {
        if (!run(parser.value(cliOption), files, cache)) {
            std::fprintf(stderr, "the run with the login cache %s failed\n", cache ? "on" : "off");
            return 1;
        }
    }
    return 0;
}
