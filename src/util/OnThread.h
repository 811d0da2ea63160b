#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>

// Runs a step on the thread of an object and waits for its result; on that thread itself it runs
// at once. This is the one way a worker reaches what another thread owns: a transfer's worker
// the window's model, views and clipboard, the exchange thread the client's caller, any thread
// the desktop's questions.
template<typename Step> auto onThreadOf(const QObject& context, Step step)
{
    if (QThread::currentThread() == context.thread())
        return step();
    auto* target = const_cast<QObject*>(&context);
    using Result = decltype(step());
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(target, step, Qt::BlockingQueuedConnection);
    } else {
        Result result {};
        QMetaObject::invokeMethod(
            target, [&result, &step] { result = step(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}
