#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class HttpTransport;

// The thread a client's HTTP exchanges run on, with the one transport they share, so that the
// connection to the server is kept open between commands. The transport blocks on its socket,
// so the thread needs no event loop; jobs are handed over with a mutex and a condition.
class ExchangeThread
{
public:
    ExchangeThread();
    ~ExchangeThread();
    Q_DISABLE_COPY_MOVE(ExchangeThread)

    // Runs job on the exchange thread and returns when it has finished. Meanwhile the calling
    // thread runs the steps the job hands back.
    void run(const std::function<void(HttpTransport&)>& job);
    // Called by the job: runs step on the thread waiting in run, and returns when it has run. The
    // results of a reply reach the client's caller this way while the reply still arrives.
    void handBack(const std::function<void()>& step);

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    const std::function<void(HttpTransport&)>* m_job = nullptr;
    const std::function<void()>* m_step = nullptr; // handed back, not run yet
    bool m_done = false;
    bool m_quit = false;
    std::thread m_thread;
};
