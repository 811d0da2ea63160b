#pragma once

#include "protocol/Endpoint.h"
#include "protocol/ServerFailure.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class PlumoClient;
class TransferHost;

// The figures over all the transfers of one operation so far.
struct TransferTally
{
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0; // of the files dispatched so far
    int filesDone = 0;
    int filesTotal = 0; // dispatched so far
    qint64 milliseconds = 0; // since the operation's first transfer was dispatched
};

// Runs the file transfers of one operation: with one connection each at once on the session's
// own client and the caller's thread, one after another as they come; with more, up to that many
// at a time, each on a connection of its own (a client of the same account that joins the
// session's login, made on a thread of the pool's and used by that thread alone). The caller
// walks the trees, asks the questions and makes the folders; it hands over each file as a job,
// which starts on the first free connection. Jobs that name the same target never overlap.
// A copy between accounts also reads from a second account: each connection then has a client
// of that account beside it, which joins that account's login in the same way.
//
// The first failure stops the dispatching: what is running finishes, what waits is dropped, and
// the caller learns of it at its next dispatch or when it finishes the pool. A failure that ended
// the login ends the session's login too, as it would have on the session's own client. A job
// reads no model object: it carries plain values.
class TransferPool final
{
public:
    // What stopped the transfers, for the caller to report: the message key, why, whether the
    // file was inside a folder being transferred, and the item the caller names in its report.
    struct Failure
    {
        QString reason;
        QString cause;
        bool nested = false;
        QString item;
        bool loginEnded = false; // the client's login ended with it (refused, or no whole reply)
        bool sourceLoginEnded = false; // so did the login of the account read from
    };
    // The clients one connection offers a job: one of the pool's account and, when the pool reads
    // from a second account, one of that account.
    struct Lane
    {
        PlumoClient& client;
        PlumoClient* source = nullptr;
    };
    struct Job
    {
        QString target; // the remote or local path the job writes
        qint64 size = 0; // the bytes it is expected to move
        Failure failure; // the report if it fails; run may set the reason and the cause
        // Sends, fetches or copies one file through the lane's clients; false when it failed.
        std::function<bool(Lane& lane, Failure& failure)> run;
    };
    using TallyObserver = std::function<void(const TransferTally& tally)>;

    // connections of 1 or less: every job runs at once through own, on the caller's thread (the
    // one that uses own). Otherwise jobs run on that many connections of the pool's, made when
    // they are first needed, which join own's login and send to endpoint.
    TransferPool(PlumoClient& own, int connections, Endpoint endpoint, TallyObserver observer = {});
    // The pool of a transfer's host: its session's client, its connections and account, and its
    // figures reported to it.
    static std::unique_ptr<TransferPool> of(TransferHost& host);
    // Waits for what runs.
    ~TransferPool();
    Q_DISABLE_COPY_MOVE(TransferPool)

    int connections() const { return m_connections; }
    // Jobs dispatched from now on also read from source's account: through source itself with
    // one connection, else through clients that join its login and send to endpoint. Called
    // before the first such job, once per pool.
    void readFrom(PlumoClient& source, Endpoint endpoint);
    // Hands a job over, waiting for a free connection and for any job on the same target to end.
    // False when a job has failed (this one, run at once, or an earlier one): nothing more is
    // dispatched.
    bool dispatch(Job job);
    // Waits until no job on this target is waiting or running.
    void settle(const QString& target);
    // Waits until every job has ended; false when one failed.
    bool finish();
    // Waits as finish does. After a failure that ended the login, ends own's too. When the
    // failed file was inside a folder, shows its own message (once), which the walk would have
    // shown where it stopped, before its caller's report.
    bool conclude();
    std::optional<Failure> failure() const;
    TransferTally tally() const;

private:
    // Runs a job through the lane's clients and records its end.
    void runJob(Lane& lane, Job& job, std::atomic<qint64>& current);
    // The life of one connection of the pool's, on a thread of its own.
    void serve(std::atomic<qint64>& current);
    bool hasFreeConnection() const;
    void report();

    PlumoClient& m_own;
    const int m_connections;
    const Endpoint m_endpoint;
    const std::optional<UploadLimit> m_uploadLimit; // as own's login named it
    PlumoClient* m_source = nullptr; // the account read from, if any
    Endpoint m_sourceEndpoint;
    TallyObserver m_observer;
    QElapsedTimer m_clock;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_waiting;
    QStringList m_targets; // of the jobs waiting and running
    int m_running = 0;
    int m_idle = 0;
    bool m_quit = false;
    std::optional<Failure> m_failure;
    bool m_reported = false; // conclude showed the failure's message
    TransferTally m_tally; // bytesDone counts the jobs that ended
    std::vector<std::unique_ptr<std::atomic<qint64>>> m_current; // bytes of each running connection
    std::vector<std::thread> m_threads;
};
