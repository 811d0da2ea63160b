/*
 * Local-disk helpers for fixtures: writeFile fails the test through Qt Test checks, while readFile
 * and mode answer "<missing>" or -1 instead of failing.
 */
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

namespace TestFiles {

int mode(const QString& path)
{
    struct stat status
    {
    };
    // Masking with 07777 drops the file-type bits, so a regular file made 0600 gives 0600 rather
    // than 0100600.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace TestFiles
