#include "session/SendRecvThread.h"

#include "session/SessionLog.h"
#include "session/ViewController.h"
#include "session/WindowTransfers.h"
#include "ui/WidgetPrompter.h"

#include <exception>

SendRecvThread::~SendRecvThread()
{
    if (m_thread.joinable())
        m_thread.join();
}

void SendRecvThread::startThread(std::function<void()> body, ViewController& controller)
{
    m_body = std::move(body);
    m_controller = &controller;
    m_thread = std::thread([this] { threadProc(); });
}

void SendRecvThread::threadProc()
{
    WindowTransfers& transfers = m_controller->transfers();
    // The operation's questions and panels belong to its window.
    WidgetPrompter::setThreadWindow(m_controller->mainWindow());
    try {
        m_body();
    } catch (const std::exception& error) {
        // The operations report their own failures; what escapes them only ends the operation.
        qCDebug(lcSession, "long operation ended by an exception: %s", error.what());
    } catch (...) {
        qCDebug(lcSession, "long operation ended by an exception");
    }
    transfers.endSubProcess();
}
