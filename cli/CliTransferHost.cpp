/*
 * Serves transfers on the terminal. Ctrl-C sets a process-wide flag that the transfer engine reads
 * as its cancel state, and each finished file may print a line with its size and rate on standard
 * error. Session queries pass straight through to the RemoteSession.
 */
#include "CliTransferHost.h"

#include "engine/RemoteSession.h"
#include "util/MyUtil.h"

#include <csignal>
#include <cstdio>

namespace {

// Global because a signal handler can reach no object. Atomic because the handler and the transfer
// threads both touch it.
std::atomic<bool> g_interrupted = false;

extern "C" void onInterrupt(int)
{
    // A second Ctrl-C ends the program as usual.
    g_interrupted = true;
    std::signal(SIGINT, SIG_DFL);
}

QString humanBytes(double bytes)
{
    const char* units[] = { "B", "KiB", "MiB", "GiB", "TiB" };
    int unit = 0;
    // Divides until the value is below 1024 or the unit is TiB. For example, 1536 bytes gives 1.5
    // KiB, and 900 stays 900 B with no decimals.
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    return QString::number(bytes, 'f', unit == 0 ? 0 : 1) + u' ' + QLatin1StringView(units[unit]);
}

} // namespace

CliTransferHost::CliTransferHost(RemoteSession& session, bool showProgress, int connections)
    : m_session(session)
    , m_showProgress(showProgress)
    , m_connections(connections)
{ }

void CliTransferHost::catchInterrupt()
{
    std::signal(SIGINT, onInterrupt);
}

bool CliTransferHost::isCanceled() const
{
    return g_interrupted;
}

// A false value is ignored, so once a Ctrl-C has set the flag it stays set for the rest of the
// run.
void CliTransferHost::setCancel(bool cancel)
{
    // Only the user cancels here; the walks' own resets must not swallow a Ctrl-C.
    if (cancel)
        g_interrupted = true;
}

void CliTransferHost::updateProgressTitle(const QString&, const QString&, const char*)
{
    // The terminal shows a line per file when it has gone over (transferred).
}

Endpoint CliTransferHost::transferEndpoint()
{
    return m_session.endpoint();
}

bool CliTransferHost::fullpathListFileDisplay(FileDisplayCollection& listing)
{
    return m_session.fullpathListFileDisplay(listing);
}

void CliTransferHost::transferred(const QString& name, qint64 bytes, qint64 milliseconds)
{
    if (!m_showProgress)
        return;
    // Clamped to 1 ms, so a file that finished in 0 ms is divided by 0.001 s rather than by zero.
    const double seconds = std::max<qint64>(milliseconds, 1) / 1000.0;
    const QMutexLocker lock(&m_printing);
    std::fprintf(stderr, "%s  %lld bytes  %s/s\n", MyUtil::printable(name).toLocal8Bit().constData(),
                 static_cast<long long>(bytes), humanBytes(bytes / seconds).toLocal8Bit().constData());
    std::fflush(stderr);
}

void CliTransferHost::addDummyDirectory(FileDisplayCollection& listing, const QString& name)
{
    m_session.addDummyDirectory(listing, name);
}
