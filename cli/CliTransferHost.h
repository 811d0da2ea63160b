#pragma once

#include "engine/TransferHost.h"

#include <QMutex>

#include <atomic>

class RemoteSession;

// Runs transfers for the terminal: one progress line per file on standard error (when it is a
// terminal and not quiet), cancel on Ctrl-C after the files under way.
class CliTransferHost final : public TransferHost
{
public:
    CliTransferHost(RemoteSession& session, bool showProgress, int connections);

    RemoteSession& session() override { return m_session; }
    bool isCanceled() const override;
    void setCancel(bool cancel) override;
    void updateProgressTitle(const QString& fileName, const QString& directory, const char* formatKey) override;
    QString lastDirectory() const override { return m_lastDirectory; }
    void setLastDirectory(const QString& directory) override { m_lastDirectory = directory; }
    bool fullpathListFileDisplay(FileDisplayCollection& listing) override;
    void addDummyDirectory(FileDisplayCollection& listing, const QString& name) override;
    int transferConnections() const override { return m_connections; }
    Endpoint transferEndpoint() override;
    void transferred(const QString& name, qint64 bytes, qint64 milliseconds) override;

    // Makes Ctrl-C request a cancel instead of ending the program at once.
    static void catchInterrupt();

private:
    RemoteSession& m_session;
    bool m_showProgress;
    int m_connections;
    QString m_lastDirectory;
    // Transfers end on several threads at once: one line at a time.
    QMutex m_printing;
};
