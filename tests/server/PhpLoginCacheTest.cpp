#include "RawExchange.h"
#include "ReplyReader.h"
#include "support/ServerFixture.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

namespace {

// Whether the script let these credentials in, by a LIST of "/".
bool logsIn(const ServerFixture& server, const QString& password, const QString& user = QString())
{
    const HttpReply http = RawExchange(server.url())
                               .postForm({ { "user", (user.isNull() ? server.user() : user).toUtf8() },
                                           { "password", password.toUtf8() },
                                           { "dir", "/" },
                                           { "cmd", "LIST" } });
    return http.status == 200 && ReplyReader::fromUtf8(http.body).loginSucceeded();
}

QString cacheFile(const ServerFixture& server)
{
    return server.privatePath() + QStringLiteral("/logins/logins");
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool replaceContent(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

mode_t modeOf(const QString& path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

// The expiry times of the file's entries.
QList<qint64> expiries(const QByteArray& content)
{
    QList<qint64> times;
    const QRegularExpression entry(QStringLiteral("^[0-9a-f]{64} (\\d+)$"), QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& match : entry.globalMatch(QString::fromLatin1(content)))
        times.append(match.captured(1).toLongLong());
    return times;
}

} // namespace

// The PHP script remembers logins it verified for a few minutes, so that the slow password check
// does not run on every request. What must hold whatever the cache holds: a wrong password is
// refused and never remembered, the file is private to the server's account and outside every
// served folder, and a file that is stale, damaged or unusable leaves the decision to the full
// check. Only meaningful for the fixture that serves through the script.
class PhpLoginCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!ServerFixture::runsPhpScript())
            QSKIP("tests the login cache of server/php/plumoxa.php");
    }

    void verifiedLoginIsRememberedPrivately()
    {
        ServerFixture server;
        QVERIFY(server.start());
        QVERIFY(logsIn(server, server.password()));
        const QByteArray remembered = contentOf(cacheFile(server));
        QCOMPARE(expiries(remembered).size(), 1);
        QVERIFY(!remembered.contains(server.password().toUtf8()));
        QCOMPARE(modeOf(cacheFile(server)), mode_t(0600));
        QCOMPARE(modeOf(QFileInfo(cacheFile(server)).path()), mode_t(0700));

        // A remembered login is let in without a new entry; a wrong password or user after it is
        // still refused and changes nothing.
        QVERIFY(logsIn(server, server.password()));
        QVERIFY(!logsIn(server, QStringLiteral("wrong")));
        QVERIFY(!logsIn(server, server.password() + u'x'));
        QVERIFY(!logsIn(server, server.password(), QStringLiteral("Tester")));
        QCOMPARE(contentOf(cacheFile(server)), remembered);
    }

    void refusedLoginsAreNeverRemembered()
    {
        ServerFixture server;
        QVERIFY(server.start());
        QVERIFY(!logsIn(server, QStringLiteral("wrong")));
        QVERIFY(!logsIn(server, QString()));
        QVERIFY(!logsIn(server, server.password(), QStringLiteral("someone")));
        QVERIFY(!QFileInfo::exists(cacheFile(server)));
    }

    void unusableCacheLeavesTheFullCheck_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("renewed"); // the next verified login writes a sound file again
        QTest::newRow("expired entry") << "expire" << true;
        QTest::newRow("entry beyond the configured time (a clock set back)") << "far future" << true;
        QTest::newRow("entry changed") << "flip tag" << true;
        QTest::newRow("key changed") << "flip key" << true;
        QTest::newRow("text that does not read") << "garbage" << true;
        QTest::newRow("empty file") << "empty" << true;
        QTest::newRow("readable by others") << "mode 0644" << true;
        QTest::newRow("a folder in the file's place") << "folder" << false;
        QTest::newRow("a link in the file's place") << "link" << true;
    }
    void unusableCacheLeavesTheFullCheck()
    {
        QFETCH(QString, damage);
        QFETCH(bool, renewed);
        ServerFixture server;
        QVERIFY(server.start());
        QVERIFY(logsIn(server, server.password()));
        const QString path = cacheFile(server);
        QByteArray content = contentOf(path);
        const qint64 expiry = expiries(content).value(0);
        QVERIFY(expiry > 0);
        if (damage == u"expire") {
            content.replace(QByteArray(" " + QByteArray::number(expiry)), QByteArray(" 1"));
        } else if (damage == u"far future") {
            content.replace(QByteArray(" " + QByteArray::number(expiry)), QByteArray(" 99999999999"));
        } else if (damage.startsWith(u"flip")) {
            const qsizetype at
                = damage == u"flip key" ? content.indexOf("key ") + 4 : content.lastIndexOf('\n', -2) + 1;
            content[at] = content[at] == 'a' ? 'b' : 'a';
        } else if (damage == u"garbage") {
            content = "<?php echo 'x';\n";
        } else if (damage == u"empty") {
            content.clear();
        }
        if (damage == u"folder") {
            QVERIFY(QFile::remove(path) && QDir().mkdir(path));
        } else if (damage == u"link") {
            const QString elsewhere = server.privatePath() + QStringLiteral("/elsewhere");
            QVERIFY(replaceContent(elsewhere, content) && QFile::remove(path) && QFile::link(elsewhere, path));
        } else {
            QVERIFY(replaceContent(path, content));
            if (damage == u"mode 0644")
                QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        }

        QVERIFY(!logsIn(server, QStringLiteral("wrong")));
        QVERIFY(logsIn(server, server.password()));
        QVERIFY(!logsIn(server, QStringLiteral("wrong")));
        if (!renewed) {
            QVERIFY(QFileInfo(path).isDir());
            return;
        }
        // Expired entries are dropped; one that no longer matches stays until it expires.
        const QByteArray now = contentOf(path);
        QVERIFY(now != content);
        QVERIFY(!expiries(now).isEmpty());
        QVERIFY(!expiries(now).contains(1) && !expiries(now).contains(99999999999));
        QCOMPARE(modeOf(path), mode_t(0600));
        // The renewed file lets the login in as it stands.
        QVERIFY(logsIn(server, server.password()));
        QCOMPARE(contentOf(path), now);
    }

    void changedPasswordHashForgetsEveryLogin()
    {
        ServerFixture server;
        QVERIFY(server.start());
        QVERIFY(logsIn(server, server.password()));
        server.stop();
        const QString other = QStringLiteral("another password");
        server.setPhpConstant(QStringLiteral("PLUMOXA_PASSWORD_HASH"), ServerFixture::phpPasswordHash(other));
        QVERIFY(server.start());
        QVERIFY(!logsIn(server, server.password()));
        QVERIFY(logsIn(server, other));
        QVERIFY(!logsIn(server, server.password()));
    }

    // The folder is made private, in PHP's temporary folder by default, and a folder that is served,
    // or that others may enter, is never used: logins still work, with the full check each time.
    void cacheFolderChoice_data()
    {
        QTest::addColumn<QString>("configured"); // under the fixture's folders: www, root, private
        QTest::addColumn<QString>("expected"); // the folder that holds the file; empty for none
        QTest::newRow("default, in the temporary folder") << QString() << "private/tmp/plumoxa-logins-*";
        QTest::newRow("configured") << "private/own"
                                    << "private/own";
        QTest::newRow("under the document root") << "www/logins" << QString();
        QTest::newRow("the document root itself") << "www" << QString();
        QTest::newRow("under the served root") << "root/logins" << QString();
        QTest::newRow("a folder others may enter") << "private/open" << QString();
        QTest::newRow("a parent that is missing") << "private/missing/logins" << QString();
    }
    void cacheFolderChoice()
    {
        QFETCH(QString, configured);
        QFETCH(QString, expected);
        ServerFixture server;
        const QString base = QFileInfo(server.rootPath()).path() + u'/';
        QVERIFY(QDir().mkpath(server.privatePath() + QStringLiteral("/tmp")));
        QVERIFY(QDir().mkpath(server.privatePath() + QStringLiteral("/open")));
        QVERIFY(::chmod(QFile::encodeName(server.privatePath() + QStringLiteral("/open")).constData(), 0755) == 0);
        server.setPhpIni(QStringLiteral("sys_temp_dir"), server.privatePath() + QStringLiteral("/tmp"));
        server.setPhpConstant(QStringLiteral("PLUMOXA_LOGIN_CACHE_DIR"),
                              configured.isEmpty() ? QString() : base + configured);
        QVERIFY(server.start());
        const QStringList before
            = QDir(base + QStringLiteral("www")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY(logsIn(server, server.password()));
        QVERIFY(logsIn(server, server.password()));
        QVERIFY(!logsIn(server, QStringLiteral("wrong")));

        QStringList files;
        for (const QString& tree : { QStringLiteral("www"), QStringLiteral("root"), QStringLiteral("private") }) {
            QDirIterator found(base + tree, { QStringLiteral("logins") }, QDir::Files | QDir::Hidden,
                               QDirIterator::Subdirectories);
            while (found.hasNext())
                files.append(QFileInfo(found.next()).path().mid(base.size()));
        }
        if (expected.isEmpty()) {
            QVERIFY2(files.isEmpty(), qPrintable(files.join(u' ')));
            QCOMPARE(QDir(base + QStringLiteral("www")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
            QVERIFY(!QFileInfo::exists(base + QStringLiteral("root/logins")));
            return;
        }
        QCOMPARE(files.size(), 1);
        QVERIFY2(
            QRegularExpression(QRegularExpression::wildcardToRegularExpression(expected)).match(files[0]).hasMatch(),
            qPrintable(files[0]));
        QCOMPARE(modeOf(base + files[0]), mode_t(0700));
    }
};

PLUMOXA_TEST(PhpLoginCacheTest);
#include "PhpLoginCacheTest.moc"
