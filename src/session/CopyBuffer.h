#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>

class CopySource;
class ViewController;

// The buffer that carries entries from one window to another, one for the application, handed to
// every window. Used on the GUI thread.
//
// It lives on the clipboard under a private type: a cut flag byte, then the entry count and each
// entry's length as unsigned machine words in the machine's byte order, each length followed by
// the entry's full remote path in UTF-8. An empty buffer is the type with no bytes.
class CopyBuffer final
{
public:
    static const char* const kType;
    static QByteArray record(const QStringList& paths, bool isCut);
    // The paths and cut flag of a record; nothing for an empty or malformed one.
    static QStringList pathsOfRecord(const QByteArray& record, bool* isCut);

    // Puts the full paths of entries of controller's window into the buffer.
    void copyData(const QStringList& paths, bool isCut, ViewController* controller);
    QList<CopySource> copyFileArray() const;
    // 1 when the buffer holds entries, else 0.
    int copyCount() const;
    void emptyCopy();
    // The window controller disconnects: a buffer taken from it (or from no known window) goes.
    void controllerDisconnect(const ViewController* controller);

private:
    QByteArray clipboardRecord() const;

    QPointer<ViewController> m_controller;
};
