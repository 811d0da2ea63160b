/*
 * Keeps, for each host and port, the certificate fingerprint the user chose to trust, in a plain
 * text file. The file is read whole for each lookup and rewritten whole for each change.
 * readEntries parses it into Entry records, remembered searches them, and remember replaces the
 * matching record and writes every record back through a save file, which takes the old file's
 * place only on commit.
 */
#include "protocol/CertificateTrustStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

struct Entry
{
    QString host;
    int port = 0;
    QString fingerprint;
};

QList<Entry> readEntries(const QString& path)
{
    QList<Entry> entries;
    QFile file(path);
    // A missing or unreadable file reads as no entries, so lookups find nothing and remember
    // starts a new file.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    while (!file.atEnd()) {
        const QStringList words = QString::fromUtf8(file.readLine()).split(u' ', Qt::SkipEmptyParts);
        bool number = false;
        const int port = words.value(1).toInt(&number);
        // Only lines of exactly three space-separated words with a numeric port are kept; any
        // other line is skipped. trimmed strips the line break that readLine leaves on the last
        // word.
        if (words.size() == 3 && number)
            entries.append({ words.at(0), port, words.at(2).trimmed() });
    }
    return entries;
}

} // namespace

QString CertificateTrustStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/plumoxa/trusted-certificates");
}

CertificateTrustStore::CertificateTrustStore(QString path)
    : m_path(std::move(path))
{ }

QString CertificateTrustStore::remembered(const QString& host, int port) const
{
    for (const Entry& entry : readEntries(m_path)) {
        // Host names match in any case, so "Example.org" and "example.org" share one entry; the
        // port must match exactly.
        if (entry.host.compare(host, Qt::CaseInsensitive) == 0 && entry.port == port)
            return entry.fingerprint;
    }
    return {};
}

bool CertificateTrustStore::remember(const QString& host, int port, const QString& fingerprint, QString* error) const
{
    QList<Entry> entries = readEntries(m_path);
    entries.removeIf(
        [&](const Entry& entry) { return entry.host.compare(host, Qt::CaseInsensitive) == 0 && entry.port == port; });
    entries.append({ host, port, fingerprint });
    const QString folder = QFileInfo(m_path).absolutePath();
    // Only a folder made here gets owner-only permissions; a folder that already exists keeps its
    // own.
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder)) {
            *error = folder + QStringLiteral(": cannot be made");
            return false;
        }
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = file.errorString();
        return false;
    }
    for (const Entry& entry : entries)
        file.write(QStringLiteral("%1 %2 %3\n").arg(entry.host).arg(entry.port).arg(entry.fingerprint).toUtf8());
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
