/*
 * Runs a local event loop with a 1 ms timer that quits it once done holds or the deadline passes;
 * done is checked before starting and again after.
 */
#include "support/EventLoopWait.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

bool waitInEventLoop(const std::function<bool()>& done, int milliseconds)
{
    if (done())
        return true;
    const QDeadlineTimer deadline(milliseconds);
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    check.start(1);
    loop.exec();
    // Checked once more, so done turning true at the deadline still counts.
    return done();
}
