#pragma once

#include <QPointer>
#include <QString>

class CopyWindow;
class QObject;
class ServerCopy;

// One entry of the copy buffer as a paste reads it back: where it lives in which window, and
// whether it was cut. Copying it runs on the pasting window's worker thread and drives the
// source window's client.
class CopySource final
{
public:
    // fullPath is split at its last "/".
    // source is the window the entry was copied in, or none.
    CopySource(const QString& fullPath, bool isCut, CopyWindow* source);

    QString directory() const { return m_directory; }
    QString fileName() const { return m_fileName; }
    QString fullPath() const;
    bool isCut() const { return m_cut; }
    // The source window while it lives, else null.
    CopyWindow* sourceWindow() const { return m_alive ? m_source : nullptr; }

    // Why pasting this entry into targetDirectory of destination's account would harm it: the
    // entry would land on itself (its own folder, for a copy as for a cut) or a folder in itself or
    // below itself. Null when the paste is safe. Places are compared by account (URL and user)
    // and full path, whichever windows show them. Called on the pasting window's worker.
    QString pasteRefusal(CopyWindow& destination, const QString& targetDirectory) const;

    // Copies the entry into the paste's target directory, holding its window for the paste; a
    // cut entry copied whole is left for the paste to remove once every file arrived. Throws
    // PlumoException("copyTo", message) on failure.
    void copyTo(ServerCopy& destination) const;

private:
    QString m_directory;
    QString m_fileName;
    bool m_cut = false;
    CopyWindow* m_source = nullptr;
    // The source window's context: null once the window is gone.
    QPointer<QObject> m_alive;
};
