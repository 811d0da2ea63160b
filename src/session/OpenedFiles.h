#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

class ViewController;

// Remote files opened with the desktop's applications. Open fetches the selected file into a
// private folder of the window and hands the copy to the application the desktop chooses for it
// (QDesktopServices). Edit does the same and then watches the copy: each change is offered for
// upload, and before it overwrites the remote file a fresh listing shows whether that file
// changed on the server since it was opened. A copy whose content is what the server has is
// never uploaded, and an editor that saves by writing a new file and renaming it over the copy
// is followed. Fetches and uploads are the window's long operations: an upload waits until no
// other operation holds the client. The private copies go with this object (the window).
class OpenedFiles final : public QObject
{
    Q_OBJECT

public:
    explicit OpenedFiles(ViewController& controller, QObject* parent = nullptr);
    ~OpenedFiles() override;
    Q_DISABLE_COPY_MOVE(OpenedFiles)

    // The selected file, fetched and opened; Edit also watches it.
    void openFile();
    void editFile();
    // Before the window closes: true when every edited copy is on the server, or the user lets
    // the changes go.
    bool mayClose();
    // The local copy of an edited remote file (full path), empty when none.
    QString editedCopy(const QString& remotePath) const;

private:
    // A remote file being edited through its local copy.
    struct Edit
    {
        QString directory;
        QString name;
        QString localPath;
        // What the server listed when the copy was fetched or last uploaded.
        QString remoteDate;
        quint64 remoteSize = 0;
        // The content the server has, and content the user chose not to upload.
        QByteArray uploadedHash;
        QByteArray declinedHash;
        bool always = false;
    };

    void fetch(bool watch);
    // The copy arrived: it is watched for Edit, and opened.
    void fetched(bool watch, Edit edit);
    static void open(const QString& localPath);
    void watch(const Edit& edit);
    // A watched file or folder changed: the check follows once the editor is done writing.
    void copyTouched();
    void checkEdits();
    // The uploads the user agreed to, one long operation each, when the client is free.
    void uploadPending();
    void upload(const QString& remotePath, const QByteArray& hash);
    // Records on the GUI thread what the server lists after an upload.
    void uploaded(const QString& remotePath, const QByteArray& hash, const QString& date, quint64 size);
    static QByteArray contentHash(const QString& path);

    ViewController& m_controller;
    QTemporaryDir m_folder;
    int m_copies = 0;
    QHash<QString, Edit> m_edits; // by remote full path
    QStringList m_pending; // remote full paths, in the order agreed
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    bool m_asking = false;
};
