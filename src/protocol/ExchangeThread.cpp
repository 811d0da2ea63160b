#include "protocol/ExchangeThread.h"

#include "protocol/HttpTransport.h"

ExchangeThread::ExchangeThread()
    : m_thread([this] { loop(); })
{ }

ExchangeThread::~ExchangeThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ExchangeThread::run(const std::function<void(HttpTransport&)>& job)
{
    std::unique_lock lock(m_mutex);
    // The client lets one caller in at a time; should a second one get here, it waits its turn
    // rather than replacing the job under way.
    Q_ASSERT_X(!m_job, "ExchangeThread::run", "a second exchange while one runs");
    m_changed.wait(lock, [this] { return !m_job; });
    m_job = &job;
    m_done = false;
    m_changed.notify_all();
    for (;;) {
        m_changed.wait(lock, [this, &job] { return m_step || (m_done && m_job == &job); });
        if (!m_step)
            break;
        const auto& step = *m_step;
        lock.unlock();
        step();
        lock.lock();
        m_step = nullptr;
        m_changed.notify_all();
    }
    m_job = nullptr;
    m_changed.notify_all();
}

void ExchangeThread::handBack(const std::function<void()>& step)
{
    Q_ASSERT(std::this_thread::get_id() == m_thread.get_id());
    std::unique_lock lock(m_mutex);
    m_step = &step;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_step; });
}

void ExchangeThread::loop()
{
    // Made and destroyed on this thread, which its sockets belong to.
    HttpTransport transport;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || (m_job && !m_done); });
        if (m_quit)
            return;
        const auto& job = *m_job;
        lock.unlock();
        job(transport);
        lock.lock();
        m_done = true;
        m_changed.notify_all();
    }
}
