#pragma once

#include <QThread>

// The thread an object belongs to: the one that made it. The remote model the views show is
// changed only there; in builds that check threads (debug and sanitizer builds, where
// PLUMOXA_CHECK_THREADS is defined) a change from any other thread stops the program at once,
// naming the operation, instead of racing with the views.
class ThreadAffinity
{
public:
    ThreadAffinity()
        : m_owner(QThread::currentThread())
    { }

    QThread* ownerThread() const { return m_owner; }

    // Stops the program when the calling thread is not the owner (in builds that check threads).
    void assertOwnerThread(const char* operation) const
    {
#ifdef PLUMOXA_CHECK_THREADS
        if (QThread::currentThread() != m_owner)
            failOffThread(operation);
#else
        Q_UNUSED(operation);
#endif
    }

private:
    [[noreturn]] static void failOffThread(const char* operation);

    QThread* m_owner;
};
