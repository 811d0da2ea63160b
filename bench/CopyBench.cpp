// A copy between two servers through the desktop windows: one plumoxa-server on 127.0.0.1 holds a
// large file (or a tree of small files), a second one receives it; the entry is copied in the
// first window and pasted in the second. Prints the time, the process's peak memory before and
// after, and what the paste added; the last line, "copy <seconds> <peak KiB> <added KiB>", is
// read by scripts/bench.
//
//   QT_QPA_PLATFORM=offscreen plumoxa-copy-bench [--mib 256]
//   QT_QPA_PLATFORM=offscreen plumoxa-copy-bench --files 300 [--connections 4]
//                                                [--proxy plumoxa-delay-proxy --delay-ms 20]
//
// --files copies a tree of that many 1 KiB files in ten folders; --proxy puts each server behind
// that delaying proxy, as distant servers; --connections is the pasting account's setting.
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/MyDocument.h"
#include "app/PlumoAppDelegate.h"
#include "document/ConnectSettings.h"
#include "session/ViewController.h"
#include "support/EventLoopWait.h"
#include "support/ScriptedPrompter.h"
#include "support/ServerFixture.h"
#include "ui/FileDropTableView.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>

#include <sys/resource.h>

#include <cstdio>

namespace {

// The process's peak resident size so far, which Linux reports in KiB. It is a high-water mark and
// never falls, so "after - before" is how far the paste raised the peak. It is zero when the paste
// stayed below a peak reached earlier.
long peakKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Written a block at a time, so making the file adds nothing to the figures.
bool writeRandomFile(const QString& path, qint64 mib)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // One 1 MiB block is reused and refilled with fresh random words on each pass, so only one MiB
    // is held while the file grows to mib MiB. For example, 256 gives 268435456 bytes.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 i = 0; i < mib; ++i) {
        // fillRange counts quint32 words: 1048576 / 4 = 262144 words cover the whole block.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()),
                                              block.size() / qsizetype(sizeof(quint32)));
        // A short write counts as a failure, and the file is left as far as it got.
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

// Ten folders of 1 KiB files, count files in all.
bool writeTree(const QString& root, int count)
{
    QByteArray block(1024, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        // i % 10 deals the files round-robin over d0 to d9, so 300 files put 30 in each folder,
        // and f7 lands in d7. Names carry i, so they never collide across folders.
        const QString folder = QStringLiteral("%1/d%2").arg(root).arg(i % 10);
        QFile file(QStringLiteral("%1/f%2.bin").arg(folder).arg(i));
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()),
                                              block.size() / qsizetype(sizeof(quint32)));
        // mkpath also succeeds when the folder already exists, so running it for every file is
        // harmless. It must come before open, because the first file of each folder creates it.
        if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(block) != block.size())
            return false;
    }
    return true;
}

// Every file below root with its contents.
QMap<QString, QByteArray> filesBelow(const QString& root)
{
    QMap<QString, QByteArray> files;
    // Walks the whole tree, files only. Keys are relative to root, so two trees under different
    // roots compare equal when their names and contents match. A file that cannot be opened is
    // left out without notice.
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(root).relativeFilePath(file.fileName()), file.readAll());
    }
    return files;
}

// The server's URL, or that of a delaying proxy in front of it, started as proxy.
QString reachedThrough(const ServerFixture& server, QProcess& proxy, const QString& program, int delayMs)
{
    QUrl url(server.url());
    // Without a proxy program, the server is reached directly at its own URL.
    if (program.isEmpty())
        return url.toString();
    proxy.start(program,
                { QStringLiteral("--to"), QStringLiteral("%1:%2").arg(url.host()).arg(url.port()),
                  QStringLiteral("--delay-ms"), QString::number(delayMs) });
    // The proxy's first output line is its listening address; this waits up to 10 s for it. An
    // empty result makes main skip the window and report that it did not connect.
    if (!proxy.waitForStarted() || !QTest::qWaitFor([&] { return proxy.canReadLine(); }, 10000))
        return QString();
    const QString listening = QString::fromLatin1(proxy.readLine()).trimmed();
    // Only host and port are swapped for the proxy's "host:port", so the rest of the server URL is
    // kept as it was.
    url.setHost(listening.section(u':', 0, 0));
    url.setPort(listening.section(u':', 1).toInt());
    return url.toString();
}

// Opens a window whose document carries the server's account and the given connections setting. It
// returns it only if it is connected right after connectButton returns; there is no waiting in
// between.
DocumentWindow* openWindow(DocumentController& framework, const ServerFixture& server, const QString& url,
                           int connections)
{
    DocumentWindow* window = framework.newDocument();
    ConnectSettings setting;
    setting.setUrl(url);
    setting.setConnections(connections);
    setting.setUserId(server.user());
    setting.setPassword(server.password());
    setting.setTimeout(120);
    window->document().applyConnectionSetting(setting);
    // The window has to be exposed before the connect button is pressed.
    if (!QTest::qWaitForWindowExposed(window))
        return nullptr;
    window->controller().connectButton();
    return window->controller().isConnected() ? window : nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption mibOption(QStringLiteral("mib"), QStringLiteral("File size in MiB."), QStringLiteral("n"),
                                       QStringLiteral("256"));
    const QCommandLineOption filesOption(QStringLiteral("files"), QStringLiteral("A tree of n files of 1 KiB instead."),
                                         QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption connectionsOption(
        QStringLiteral("connections"), QStringLiteral("Files at once of the pasting account."), QStringLiteral("n"),
        QString::number(ConnectSettings::kDefaultConnections));
    const QCommandLineOption proxyOption(QStringLiteral("proxy"), QStringLiteral("The delaying proxy program."),
                                         QStringLiteral("path"));
    const QCommandLineOption delayOption(QStringLiteral("delay-ms"), QStringLiteral("The proxy's delay each way."),
                                         QStringLiteral("ms"), QStringLiteral("20"));
    parser.addOptions({ mibOption, filesOption, connectionsOption, proxyOption, delayOption });
    parser.process(app);
    const qint64 mib = parser.value(mibOption).toLongLong();
    const int files = parser.value(filesOption).toInt();
    // The name of the entry in both servers' roots: the folder "tree" or the file "big.bin".
    const QString entry = files > 0 ? QStringLiteral("tree") : QStringLiteral("big.bin");

    ScriptedPrompter prompter;
    PlumoAppDelegate delegate;
    ServerFixture source;
    ServerFixture target;
    const QString sourcePath = QDir(source.rootPath()).filePath(entry);
    // The source data is written into the source root before the servers start. A failure in
    // writing or in starting is reported with the same message.
    if (!(files > 0 ? writeTree(sourcePath, files) : writeRandomFile(sourcePath, mib)) || !source.start()
        || !target.start()) {
        std::fprintf(stderr, "copy-bench: the servers did not start\n");
        return 1;
    }
    QProcess sourceProxy;
    QProcess targetProxy;
    const QString proxy = parser.value(proxyOption);
    const int delayMs = parser.value(delayOption).toInt();
    const QString sourceUrl = reachedThrough(source, sourceProxy, proxy, delayMs);
    const QString targetUrl = reachedThrough(target, targetProxy, proxy, delayMs);
    DocumentController framework(delegate);
    // The copying window always uses 1 connection; only the pasting window takes --connections.
    DocumentWindow* from = sourceUrl.isEmpty() ? nullptr : openWindow(framework, source, sourceUrl, 1);
    DocumentWindow* into = targetUrl.isEmpty()
        ? nullptr
        : openWindow(framework, target, targetUrl, parser.value(connectionsOption).toInt());
    if (!from || !into) {
        std::fprintf(stderr, "copy-bench: a window did not connect\n");
        return 1;
    }
    ViewController& sourceController = from->controller();
    // The names shown in column 1 of the source table, used to find the row of the entry to
    // select.
    const QStringList names = [&] {
        QStringList shown;
        for (int row = 0; row < sourceController.tableModel().rowCount(); ++row)
            shown.append(sourceController.tableModel().index(row, 1).data().toString());
        return shown;
    }();
    sourceController.fileView()->selectRows({ int(names.indexOf(entry)) });
    // The copy happens before the clock starts, so only the paste is timed.
    sourceController.copy();

    // Taken after both servers, listings and windows are up, so their memory is already in the
    // baseline peak.
    const long before = peakKiB();
    QElapsedTimer clock;
    clock.start();
    into->controller().transfers().paste();
    // Waits up to 600000 ms (ten minutes), taking canClose on the pasting window as the end of the
    // paste.
    if (!waitInEventLoop([&] { return into->controller().canClose(); }, 600000)) {
        std::fprintf(stderr, "copy-bench: the paste did not end\n");
        return 1;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const long after = peakKiB();
    const QString arrived = QDir(target.rootPath()).filePath(entry);
    // A tree must match path by path and byte by byte. The big file is checked by size only, for
    // example mib 256 against 256 << 20 = 268435456 bytes.
    const bool whole
        = files > 0 ? filesBelow(arrived) == filesBelow(sourcePath) : QFileInfo(arrived).size() == mib << 20;
    // Any message the prompter collected counts as a failure, even when the data arrived whole.
    if (!whole || !prompter.messages().isEmpty()) {
        std::fprintf(stderr, "copy-bench: the copy failed: %s\n", qPrintable(prompter.messages().join(u"; ")));
        return 1;
    }
    const QString what = files > 0 ? QStringLiteral("%1 files of 1 KiB").arg(files) : QStringLiteral("%1 MiB").arg(mib);
    std::printf("copied %s between two servers in %.2f s; peak memory %.1f MiB before the paste, "
                "%.1f MiB after (%.1f MiB added)\n",
                qPrintable(what), seconds, before / 1024.0, after / 1024.0, (after - before) / 1024.0);
    // The line scripts/bench reads: seconds to three decimals, the peak after the paste, and the
    // KiB it added.
    std::printf("copy %.3f %ld %ld\n", seconds, after, after - before);
    delete into;
    delete from;
    return 0;
}
