#pragma once

#include <QtGlobal>

#include <functional>
#include <thread>

class ViewController;

// The launcher of one long operation of a window: runs the operation's body on a worker thread of
// its own and, however the body ends, hands the end of the operation back to the window's GUI
// thread. The window keeps the launcher of its last operation; replacing or destroying it waits
// for that worker, which has nothing left to do by then.
class SendRecvThread final
{
public:
    SendRecvThread() = default;
    ~SendRecvThread();
    Q_DISABLE_COPY_MOVE(SendRecvThread)

    void startThread(std::function<void()> body, ViewController& controller);

private:
    void threadProc();

    ViewController* m_controller = nullptr;
    std::function<void()> m_body;
    std::thread m_thread;
};
