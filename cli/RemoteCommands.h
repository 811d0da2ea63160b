#pragma once

#include "CommandLine.h"

#include "document/ConnectSettings.h"
#include "engine/RemoteSession.h"
#include "util/RemotePath.h"

// The commands that work on the server: each logs in first, then lists what it needs through the
// session's directory tree, as the window does.
class RemoteCommands
{
public:
    RemoteCommands(const ConnectSettings& settings, bool quiet);

    // Logs in; kLoginFailed (after a message) when that fails.
    int connect();
    int run(const QString& command, const CommandWords& words);

private:
    // A path as typed on the command line, read against the starting directory.
    RemotePath resolved(const QString& typed) const;
    int ls(const CommandWords& words);
    int get(const CommandWords& words);
    int put(const CommandWords& words);
    int simple(const QString& command, const CommandWords& words);

    // The entry at an absolute path other than "/" as its parent's listing holds it; null when
    // the parent cannot be listed or holds no such name. parentListing, when given, receives the
    // parent's listing or null.
    FileDisplay* entryInParent(const QString& absolute, FileDisplayCollection** parentListing = nullptr);
    // The message for a key and a name on standard error, with why it failed when that is known
    // ("KEY: NAME: cause"); a null cause is the last command's. kRefused.
    int failed(const char* key, const QString& name, const QString& cause = QString());
    QString withCause(const QString& message, const QString& cause = QString());
    static int usageError(const QString& text);

    ConnectSettings m_settings;
    bool m_quiet;
    RemoteSession m_session;
    QString m_start; // the starting directory the server named
};
