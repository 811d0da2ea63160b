/*
 * Turns a directory tree into sorted text lines, so two snapshots compare equal only when no
 * entry's path, permissions, kind, link target, size or content changed.
 */
#include "TreeSnapshot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

QStringList TreeSnapshot::take(const QString& directory)
{
    QStringList entries;
    QDirIterator it(directory, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(directory);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Permissions are Qt's permission flags printed in hex; a file with mode 0644 owned by the
        // current user shows as 6644.
        QString line = base.relativeFilePath(path) + QLatin1Char(' ') + QString::number(int(info.permissions()), 16);
        if (info.isSymLink()) {
            // Links are recorded by target and not followed, so a link to a directory adds no
            // entries below it.
            line += QLatin1String(" link ") + info.symLinkTarget();
        } else if (info.isDir()) {
            line += QLatin1String(" dir");
        } else {
            QFile file(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            // A file that cannot be opened is hashed as empty but is still listed with its size.
            if (file.open(QIODevice::ReadOnly))
                hash.addData(&file);
            line += QLatin1String(" file ") + QString::number(info.size()) + QLatin1Char(' ')
                + QString::fromLatin1(hash.result().toHex());
        }
        entries.append(line);
    }
    // Sorting makes the result independent of the order in which the iterator visits entries.
    entries.sort();
    return entries;
}

int TreeSnapshot::entryCount(const QString& directory)
{
    return int(QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size());
}
