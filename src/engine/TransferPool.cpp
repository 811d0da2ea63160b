/*
 * Runs the file jobs of one operation, either synchronously on the session's own client when one
 * connection is allowed, or on up to that many worker threads, each logged in with a client of its
 * own. One mutex guards the queue, the idle and running counts, the targets in flight, the tally
 * and the first failure, and one condition variable wakes dispatchers, workers and waiters at each
 * change. dispatch hands jobs in, settle waits for one path, finish and conclude wait for all, and
 * the destructor drains the queue before joining the threads. Progress is summed into a
 * TransferTally and handed to the observer.
 */
#include "engine/TransferPool.h"

#include "engine/RemoteSession.h"
#include "engine/TransferHost.h"
#include "protocol/PlumoClient.h"
#include "protocol/ResultTarget.h"
#include "util/MyUtil.h"

#include <algorithm>

namespace {

// What a connection of the pool hands the results of its replies to: it logs in with the
// session's account and changes nothing of the session's model, which its thread may not touch.
class PoolTarget final : public ResultTarget
{
public:
    explicit PoolTarget(Endpoint endpoint)
        : m_endpoint(std::move(endpoint))
    { }

    Endpoint endpoint() const override { return m_endpoint; }
    // A pool connection keeps no directory and no listing of the session's model.
    void setCurrentDirectory(const QString&) override { }
    ListingReceiver* fileDisplayController() override { return nullptr; }
    // The job that met the end of the login fails with the client's reason.
    void disconnected() override { }

private:
    const Endpoint m_endpoint;
};

} // namespace

// connections is clamped: 0 or less gives 1.
TransferPool::TransferPool(PlumoClient& own, int connections, Endpoint endpoint, TallyObserver observer)
    : m_own(own)
    , m_connections(std::max(1, connections))
    , m_endpoint(std::move(endpoint))
    , m_uploadLimit(own.uploadLimit())
    , m_observer(std::move(observer))
{
    // One running byte count per connection, each behind a pointer because std::atomic cannot be
    // moved as a vector grows.
    for (int i = 0; i < m_connections; ++i)
        m_current.push_back(std::make_unique<std::atomic<qint64>>(0));
}

std::unique_ptr<TransferPool> TransferPool::of(TransferHost& host)
{
    const int connections = host.transferConnections();
    // A single connection uses the session's client, so it needs no account.
    return std::make_unique<TransferPool>(host.session().client(), connections,
                                          connections > 1 ? host.transferEndpoint() : Endpoint(),
                                          [&host](const TransferTally& tally) { host.transferTally(tally); });
}

void TransferPool::readFrom(PlumoClient& source, Endpoint endpoint)
{
    // Workers read the source under the same lock.
    const std::lock_guard lock(m_mutex);
    m_source = &source;
    m_sourceEndpoint = std::move(endpoint);
}

TransferPool::~TransferPool()
{
    // Queued jobs still run before the workers are told to quit.
    finish();
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

bool TransferPool::hasFreeConnection() const
{
    // With 3 connections, 2 threads and none idle, no queued job waits for them, yet a third
    // thread may start.
    return m_waiting.size() < std::size_t(m_idle) || int(m_threads.size()) < m_connections;
}

bool TransferPool::dispatch(Job job)
{
    std::unique_lock lock(m_mutex);
    // Elapsed time counts from the first job.
    if (!m_clock.isValid())
        m_clock.start();
    // One connection: the job runs here, on the caller's thread.
    if (m_connections == 1) {
        if (m_failure)
            return false;
        ++m_tally.filesTotal;
        m_tally.bytesTotal += job.size;
        // Unlocked before report, which takes the mutex through tally, and before the job runs.
        lock.unlock();
        report();
        // The session's client reports its progress to the pool as well as to whoever listened.
        const PlumoClient::Progress listener = m_own.transferProgress();
        std::atomic<qint64>& current = *m_current.front();
        m_own.setTransferProgress([this, &current, listener](qint64 done, qint64 total) {
            current = done;
            report();
            if (listener)
                listener(done, total);
        });
        // The source is whatever readFrom set.
        Lane lane { m_own, m_source };
        runJob(lane, job, current);
        m_own.setTransferProgress(listener);
        lock.lock();
        return !m_failure;
    }
    // A second job for a path in flight waits, as does one with no free connection.
    m_changed.wait(lock, [&] { return m_failure || (!m_targets.contains(job.target) && hasFreeConnection()); });
    if (m_failure)
        return false;
    // A new thread starts only when the idle ones already have a job each; then threads is below
    // connections, so the counter index is valid.
    if (m_waiting.size() >= std::size_t(m_idle)) {
        std::atomic<qint64>& current = *m_current.at(m_threads.size());
        ++m_idle;
        m_threads.emplace_back([this, &current] { serve(current); });
    }
    m_targets.append(job.target);
    ++m_tally.filesTotal;
    m_tally.bytesTotal += job.size;
    m_waiting.push_back(std::move(job));
    lock.unlock();
    m_changed.notify_all();
    report();
    return true;
}

void TransferPool::serve(std::atomic<qint64>& current)
{
    // Each worker logs in on its own, with the session's account and upload limit.
    PoolTarget target(m_endpoint);
    PlumoClient client(&target);
    client.joinLogin(m_uploadLimit);
    client.setTransferProgress([this, &current](qint64 done, qint64) {
        current = done;
        report();
    });
    // Made for the first job that reads from a second account; its progress is not counted,
    // as the stored copy's is.
    std::optional<PoolTarget> sourceTarget;
    std::optional<PlumoClient> source;
    Lane lane { client };
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Returns only with an empty queue, so quitting still drains what was dispatched.
        m_changed.wait(lock, [this] { return m_quit || !m_waiting.empty(); });
        if (m_waiting.empty())
            return;
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        --m_idle;
        ++m_running;
        // After a failure, queued jobs are dropped unrun.
        if (m_failure) {
            // Dispatched before the failure, not started: dropped.
            m_targets.removeOne(job.target);
            --m_running;
        } else {
            if (m_source && !source) {
                sourceTarget.emplace(m_sourceEndpoint);
                source.emplace(&*sourceTarget);
                source->joinLogin(m_source->uploadLimit());
                lane.source = &*source;
            }
            // The job runs unlocked so other workers and dispatch go on.
            lock.unlock();
            runJob(lane, job, current);
            lock.lock();
        }
        ++m_idle;
        m_changed.notify_all();
    }
}

void TransferPool::runJob(Lane& lane, Job& job, std::atomic<qint64>& current)
{
    current = 0;
    const bool done = job.run(lane, job.failure);
    // The login state after the run tells conclude which login ended.
    job.failure.loginEnded = !lane.client.isConnect();
    job.failure.sourceLoginEnded = lane.source && !lane.source->isConnect();
    {
        const std::lock_guard lock(m_mutex);
        current = 0;
        // Only worker jobs count as running and hold a target.
        if (m_connections > 1) {
            m_targets.removeOne(job.target);
            --m_running;
        }
        if (done) {
            ++m_tally.filesDone;
            m_tally.bytesDone += job.size;
        } else if (!m_failure) {
            m_failure = job.failure;
        }
    }
    m_changed.notify_all();
    report();
}

void TransferPool::settle(const QString& target)
{
    std::unique_lock lock(m_mutex);
    // With one connection no target is held, so this returns at once.
    m_changed.wait(lock, [&] { return !m_targets.contains(target); });
}

bool TransferPool::finish()
{
    std::unique_lock lock(m_mutex);
    // With one connection the queue stays empty and nothing counts as running, so this returns at
    // once.
    m_changed.wait(lock, [this] { return m_waiting.empty() && m_running == 0; });
    return !m_failure;
}

bool TransferPool::conclude()
{
    if (finish())
        return true;
    const Failure failed = *failure();
    // Each client whose login ended is told so.
    if (failed.loginEnded)
        m_own.loginEnded();
    if (failed.sourceLoginEnded && m_source)
        m_source->loginEnded();
    // A nested failure is shown once, however often conclude runs.
    if (failed.nested && !m_reported) {
        m_reported = true;
        MyUtil::failureBox(MyUtil::localized(failed.reason), failed.cause);
    }
    return false;
}

std::optional<TransferPool::Failure> TransferPool::failure() const
{
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

TransferTally TransferPool::tally() const
{
    const std::lock_guard lock(m_mutex);
    TransferTally tally = m_tally;
    // Running files add their bytes so far to the finished ones.
    for (const auto& current : m_current)
        tally.bytesDone += *current;
    // A body counts its form fields too: a running file is never shown as more than all of it.
    tally.bytesDone = std::min(tally.bytesDone, tally.bytesTotal);
    tally.milliseconds = m_clock.isValid() ? m_clock.elapsed() : 0;
    return tally;
}

void TransferPool::report()
{
    // tally takes the mutex, so report is called only with it released.
    if (m_observer)
        m_observer(tally());
}
