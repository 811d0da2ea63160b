/*
 * Tests MyUtil's helpers, mostly through data rows. It covers which URLs isValidHttpProtocol
 * accepts, trim, isIntegerString, format's percent placeholders and printable's escaping of
 * control characters. It also checks that localized lookups fall back to the key, that
 * currentDateTime writes UTC, that isDirectory follows symlinks, and the results of
 * documentDirectory and templateString. The rows fix exact behavior at the edges, including inputs
 * that pass although they are unusual.
 */
#include "util/MyUtil.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

class MyUtilTest : public QObject
{
    Q_OBJECT

private slots:
    void isValidHttpProtocol_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("valid");
        // scheme
        QTest::newRow("http") << "http://example.com/p.php" << true;
        QTest::newRow("https") << "https://example.com/p.php" << true;
        QTest::newRow("scheme alone") << "http://" << false;
        QTest::newRow("other scheme") << "ftp://example.com/" << false;
        // The scheme must be lowercase http or https at the very start; there is no case folding
        // or trimming.
        QTest::newRow("capital scheme") << "HTTP://example.com/" << false;
        QTest::newRow("leading space") << " http://example.com/" << false;
        // authority and port
        QTest::newRow("only a port") << "http://:8080/p" << false;
        QTest::newRow("ends in a colon") << "http://example.com:/p" << false;
        QTest::newRow("port") << "http://example.com:8080/p" << true;
        // Ports from 0 to 65535 inclusive pass. 65536, a minus sign, or digits too long for any
        // integer fail.
        QTest::newRow("port 0") << "http://example.com:0" << true;
        QTest::newRow("port 65535") << "http://example.com:65535" << true;
        QTest::newRow("port above 65535") << "http://example.com:65536" << false;
        QTest::newRow("negative port") << "http://example.com:-1" << false;
        QTest::newRow("port not a number passes") << "http://example.com:abc" << true;
        QTest::newRow("huge port") << "http://example.com:99999999999999999999999" << false;
        QTest::newRow("two colons") << "http://example.com:80:90/" << false;
        // host
        QTest::newRow("IPv4") << "http://192.168.0.255/p" << true;
        QTest::newRow("IPv4 256") << "http://192.168.0.256/p" << false;
        QTest::newRow("three numbers") << "http://10.0.1/p" << false;
        QTest::newRow("single number") << "http://12345/p" << false;
        // Once a label has a letter, hyphen or underscore, the host counts as a name and the
        // numeric limits stop applying, so "999.9-9" passes.
        QTest::newRow("labels with letters pass any numbers") << "http://a.b-c_d.1/p" << true;
        QTest::newRow("numbers and a hyphen") << "http://999.9-9/p" << true;
        // Empty labels fail, whether between two dots or after a trailing dot.
        QTest::newRow("two dots") << "http://example..com/p" << false;
        QTest::newRow("trailing dot") << "http://example.com./p" << false;
        QTest::newRow("no trailing slash") << "http://example.com" << true;
        QTest::newRow("trailing slash") << "http://example.com/" << true;
        QTest::newRow("host with space") << "http://exa mple.com/" << false;
        // Brackets and "@" are not accepted in the host part.
        QTest::newRow("IPv6 literal") << "http://[::1]/p" << false;
        QTest::newRow("user info") << "http://u@example.com/" << false;
        // path
        QTest::newRow("query") << "http://example.com/p.php?x=1" << false;
        QTest::newRow("ampersand") << "http://example.com/a&b" << false;
        QTest::newRow("backslash") << "http://example.com/a\\b" << false;
        QTest::newRow("angle bracket") << "http://example.com/<p>" << false;
        QTest::newRow("asterisk") << "http://example.com/*" << false;
        QTest::newRow("double quote") << "http://example.com/\"" << false;
        QTest::newRow("space and percent") << "http://example.com/my dir/%20.php" << true;
        QTest::newRow("doubled slash") << "http://example.com//p.php" << true;
        QTest::newRow("non-ASCII path") << "http://example.com/日本.php" << true;
    }
    void isValidHttpProtocol()
    {
        QFETCH(QString, url);
        QFETCH(bool, valid);
        QCOMPARE(MyUtil::isValidHttpProtocol(url), valid);
    }

    void trim_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("nothing to remove") << "a b"
                                           << "a b";
        // trim strips CR, LF, tab, space and the ideographic space U+3000 from both ends. It keeps
        // inner spaces and the no-break space U+00A0.
        QTest::newRow("both ends") << "\r\n\t a b \u3000"
                                   << "a b";
        QTest::newRow("only white space") << " \t\u3000 "
                                          << "";
        QTest::newRow("no-break space stays") << "\u00a0x\u00a0"
                                              << "\u00a0x\u00a0";
        QTest::newRow("empty") << ""
                               << "";
    }
    void trim()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(MyUtil::trim(text), trimmed);
    }

    void isIntegerString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("integer");
        // Only an optional leading minus followed by ASCII digits counts. A plus sign, surrounding
        // space and digits from other scripts fail.
        QTest::newRow("negative") << "-12" << true;
        QTest::newRow("leading zeros") << "007" << true;
        QTest::newRow("zero") << "0" << true;
        QTest::newRow("lone minus") << "-" << false;
        QTest::newRow("plus") << "+1" << false;
        QTest::newRow("decimal") << "1.0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("space") << " 1" << false;
        QTest::newRow("arabic-indic digit") << "\u0661" << false;
    }
    void isIntegerString()
    {
        QFETCH(QString, text);
        QFETCH(bool, integer);
        QCOMPARE(MyUtil::isIntegerString(text), integer);
    }

    void format_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("filled");
        // %@ and %d each take the next argument in order and insert it verbatim. Inserted text is
        // not scanned again, so "100%@.txt" stays as given.
        QTest::newRow("text and number") << "%@ [%d files]" << QStringList { "/a", "3" } << "/a [3 files]";
        QTest::newRow("percent in argument stays") << "%@ failed" << QStringList { "100%@.txt" } << "100%@.txt failed";
        // %% gives one percent sign, and %lu takes "5" like any other placeholder.
        QTest::newRow("literal percent") << "100%% of %lu" << QStringList { "5" } << "100% of 5";
        // An unknown specifier and a lone trailing percent are copied unchanged and take no
        // argument. A placeholder with no argument left becomes empty.
        QTest::newRow("unknown specifier copied") << "%x%" << QStringList {} << "%x%";
        QTest::newRow("missing argument empty") << "a%@b" << QStringList {} << "ab";
    }
    void format()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, arguments);
        QFETCH(QString, filled);
        QCOMPARE(MyUtil::format(format, arguments), filled);
    }

    void printable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keepLineBreaks");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "a b.txt" << false << "a b.txt";
        // Control characters are shown as \x plus two lowercase hex digits: ESC as \x1b, LF as
        // \x0a, tab as \x09, DEL as \x7f and the C1 character U+009B as \x9b.
        QTest::newRow("escape sequence") << "\x1b[31mred" << false << "\\x1b[31mred";
        QTest::newRow("line break") << "a\nb" << false << "a\\x0ab";
        // With keepLineBreaks set, the newline passes through unescaped.
        QTest::newRow("line break kept") << "a\nb" << true << "a\nb";
        QTest::newRow("tab, DEL and C1") << "\t\x7f\u009b" << false << "\\x09\\x7f\\x9b";
        QTest::newRow("non-ASCII stays") << "日本 é" << false << "日本 é";
    }
    void printable()
    {
        QFETCH(QString, text);
        QFETCH(bool, keepLineBreaks);
        QFETCH(QString, shown);
        QCOMPARE(MyUtil::printable(text, keepLineBreaks), shown);
    }

    void untranslatedKeyIsShownUnchanged()
    {
        // A key with no translation comes back unchanged, and internationalFormat still fills the
        // placeholders in that fallback text.
        QCOMPARE(MyUtil::localized("LIST failed"), QStringLiteral("LIST failed"));
        QCOMPARE(MyUtil::internationalFormat("%@ not found", QStringLiteral("a.txt")),
                 QStringLiteral("a.txt not found"));
    }

    void currentDateTimeIsUtc()
    {
        // The regex requires exactly this shape, which also rules out any zone suffix or fraction.
        const QString text = MyUtil::currentDateTime(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(text).hasMatch(),
            qPrintable(text));
        // fromString reads the fields as local time. setTimeZone keeps the same fields but calls
        // them UTC, so the check within 120 seconds of the current UTC time passes only if the
        // text was written in UTC.
        const QDateTime parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QDateTime utc = parsed;
        utc.setTimeZone(QTimeZone::utc());
        QVERIFY(qAbs(utc.secsTo(QDateTime::currentDateTimeUtc())) < 120);
    }

    void isDirectory()
    {
        // QTemporaryDir deletes the directory and its contents when it goes out of scope.
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("f")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(MyUtil::isDirectory(dir.path()));
        QVERIFY(!MyUtil::isDirectory(file.fileName()));
        QVERIFY(!MyUtil::isDirectory(dir.filePath(QStringLiteral("missing"))));
        // On Unix, QFile::link makes a symbolic link, so isDirectory must follow the link to its
        // target.
        QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("link"))));
        QVERIFY(MyUtil::isDirectory(dir.filePath(QStringLiteral("link"))));
    }

    void documentDirectoryIsInHome()
    {
        const QString documents = MyUtil::documentDirectory();
        // The result must be the first standard Documents location, and the second check expects
        // it under the home directory.
        QCOMPARE(documents, QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).first());
        QVERIFY(documents.startsWith(QDir::homePath()));
    }

    // Four texts, then the time-out and the connections as whole numbers.
    void rootTemplateHasSixPlaceholders()
    {
        const QString text = MyUtil::templateString(QStringLiteral("root"));
        QVERIFY(text.startsWith(u"<?xml"));
        QCOMPARE(text.count(QStringLiteral("%@")), 4);
        QCOMPARE(text.count(QStringLiteral("%u")), 2);
        // An unknown template name gives an empty string.
        QVERIFY(MyUtil::templateString(QStringLiteral("missing")).isEmpty());
    }
};

PLUMOXA_TEST(MyUtilTest);
#include "MyUtilTest.moc"
