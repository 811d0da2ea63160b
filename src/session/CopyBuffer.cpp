/*
 * Keeps the copy buffer on the system clipboard as one record: record writes it, and pathsOfRecord
 * reads it back and rejects any record too short for what it claims. copyData stores the record
 * and remembers the source window's controller. copyFileArray rebuilds the entries from whatever
 * record is on the clipboard at that moment, tying them to that controller's transfers while the
 * controller still exists.
 */
#include "session/CopyBuffer.h"

#include "engine/CopySource.h"
#include "session/ViewController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstring>

namespace {

using Word = std::size_t;

void appendWord(QByteArray& record, Word value)
{
    record.append(reinterpret_cast<const char*>(&value), sizeof value);
}

bool readWord(const QByteArray& record, qsizetype& at, Word& value)
{
    // When fewer bytes than a word are left, at stays unchanged and the read fails.
    if (record.size() - at < qsizetype(sizeof value))
        return false;
    std::memcpy(&value, record.constData() + at, sizeof value);
    at += qsizetype(sizeof value);
    return true;
}

} // namespace

const char* const CopyBuffer::kType = "application/x-plumoxa-copy-buffer";

QByteArray CopyBuffer::record(const QStringList& paths, bool isCut)
{
    QByteArray out(1, isCut ? '\1' : '\0');
    appendWord(out, Word(paths.size()));
    for (const QString& path : paths) {
        const QByteArray bytes = path.toUtf8();
        appendWord(out, Word(bytes.size()));
        out.append(bytes);
    }
    return out;
}

QStringList CopyBuffer::pathsOfRecord(const QByteArray& record, bool* isCut)
{
    if (record.isEmpty())
        return {};
    // Position 1 skips the cut flag byte. On a 64-bit machine, the record of one path "/a" without
    // the cut flag is 1 + 8 + 8 + 2 = 19 bytes.
    qsizetype at = 1;
    Word count = 0;
    if (!readWord(record, at, count))
        return {};
    QStringList paths;
    for (Word i = 0; i < count; ++i) {
        Word length = 0;
        // The length is checked against the bytes left before they are read, so a damaged record
        // returns an empty list instead of reading past its end.
        if (!readWord(record, at, length) || length > Word(record.size() - at))
            return {};
        paths.append(QString::fromUtf8(record.constData() + at, qsizetype(length)));
        at += qsizetype(length);
    }
    if (isCut)
        *isCut = record.at(0) == '\1';
    return paths;
}

QByteArray CopyBuffer::clipboardRecord() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QString type = QString::fromLatin1(kType);
    return data && data->hasFormat(type) ? data->data(type) : QByteArray();
}

void CopyBuffer::copyData(const QStringList& paths, bool isCut, ViewController* controller)
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kType), record(paths, isCut));
    // The clipboard takes ownership of the QMimeData it is given.
    QGuiApplication::clipboard()->setMimeData(data);
    m_controller = controller;
}

QList<CopySource> CopyBuffer::copyFileArray() const
{
    bool isCut = false;
    const QStringList paths = pathsOfRecord(clipboardRecord(), &isCut);
    QList<CopySource> sources;
    for (const QString& path : paths)
        sources.append(CopySource(path, isCut, m_controller ? &m_controller->transfers() : nullptr));
    return sources;
}

int CopyBuffer::copyCount() const
{
    // A missing type and an emptied buffer both read as no bytes, so both count as 0.
    return clipboardRecord().isEmpty() ? 0 : 1;
}

void CopyBuffer::emptyCopy()
{
    m_controller = nullptr;
    // What another program put on the clipboard is the user's: only a buffer of ours is emptied.
    if (clipboardRecord().isEmpty())
        return;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kType), QByteArray());
    QGuiApplication::clipboard()->setMimeData(data);
}

void CopyBuffer::controllerDisconnect(const ViewController* controller)
{
    if (!m_controller || m_controller == controller)
        emptyCopy();
}
