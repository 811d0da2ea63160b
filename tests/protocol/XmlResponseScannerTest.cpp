/*
 * Feeds whole replies, already decoded to QString, to XmlResponseScanner and checks what scan()
 * finds. It checks the Status, the current directory (null when absent), the listing blocks and
 * the bytes appended to an optional receiver. One table drives replies(), and describe turns the
 * listing blocks into one comparable string. A separate slot checks that a null receiver still
 * lets a RETR reply scan to Done. The rows pin down the matching rules: case-insensitive tags,
 * exact values, items found in order, and all-or-nothing handling of replies cut short.
 */
#include "protocol/XmlResponseScanner.h"
#include "support/TestRegistry.h"

#include <QTest>

using Status = XmlResponseScanner::Status;

namespace {

// Builds the three leading items in the order the scanner requires and appends rest after them.
QString ok(const char* command, const char* rest = "")
{
    return QStringLiteral(
               "<login_result>TRUE</login_result><command>%1</command><command_result>TRUE</command_result>%2")
        .arg(QLatin1StringView(command), QString::fromUtf8(rest));
}

// The listing blocks as "path: line|line|...;" with a "!" after the complete ones.
QString describe(const QList<XmlResponseScanner::ListBlock>& blocks)
{
    QString text;
    for (const auto& block : blocks) {
        QStringList lines;
        for (const QStringView line : block.lines)
            lines.append(line.toString());
        // "|" separates the lines of a block and ";" ends each block. "!" comes before the ";"
        // only when block.complete is set.
        text += block.path + u": " + lines.join(u'|') + (block.complete ? u"!;" : u";");
    }
    return text;
}

} // namespace

class XmlResponseScannerTest : public QObject
{
    Q_OBJECT

private slots:
    void replies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("currentDirectory"); // "<null>" for absent
        QTest::addColumn<QString>("blocks");
        QTest::addColumn<QByteArray>("content");
        const QString null = QStringLiteral("<null>");

        // An empty reply has no login_result, so the login fails and no directory is found.
        QTest::newRow("empty reply fails the login") << QString() << Status::LoginFailed << null << "" << QByteArray();
        // Values are compared exactly, so "true" in lower case fails. Tag names, by contrast,
        // match in any case, as the next rows show.
        QTest::newRow("lower-case true fails the login")
            << "<login_result>true</login_result><command>MKD</command><command_result>TRUE</command_result>"
            << Status::LoginFailed << null << "" << QByteArray();
        QTest::newRow("line break inside the value fails the login")
            << "<login_result>TRUE\n</login_result><command>MKD</command><command_result>TRUE</command_result>"
            << Status::LoginFailed << null << "" << QByteArray();
        QTest::newRow("upper-case tags pass")
            << "<LOGIN_RESULT>TRUE</LOGIN_RESULT><COMMAND>MKD</COMMAND><Command_Result>TRUE</Command_Result>"
            << Status::Done << null << "" << QByteArray();
        QTest::newRow("minimal success hands an absent directory on")
            << ok("MKD") << Status::Done << null << "" << QByteArray();
        // The login passed but the command result is FALSE, so the status is CommandFailed rather
        // than LoginFailed.
        QTest::newRow("command failed") << "<login_result>TRUE</login_result><command>RM</command>"
                                           "<command_result>FALSE</command_result>"
                                        << Status::CommandFailed << null << "" << QByteArray();
        // Each item is searched for after the previous one. A command_result before login_result
        // is not found in its turn, so the command counts as failed.
        QTest::newRow("items out of order count as missing")
            << "<command_result>TRUE</command_result><login_result>TRUE</login_result><command>RM</command>"
            << Status::CommandFailed << null << "" << QByteArray();
        // Text before, between and after the items is skipped, and the directory value keeps its
        // space.
        QTest::newRow("text around items is skipped")
            << "<html>junk " + ok("MKD", " more <current_dir>/a b</current_dir> tail") << Status::Done << "/a b"
            << "" << QByteArray();
        QTest::newRow("entities are not decoded")
            << ok("LIST", "<current_dir>/a&amp;b</current_dir>") << Status::Done << "/a&amp;b"
            << "" << QByteArray();
        // Under a CONN echo, a block is marked complete when its closing list tag is seen.
        QTest::newRow("CONN with two blocks completes each")
            << ok("CONN",
                  "<current_dir>/home</current_dir><result_count>2</result_count>"
                  "<list path=\"/\"><path>dr-x 1 a b 0 Jan  1  2020 home</path></list>"
                  "<list path=\"/home\"><path>-rw- 1 a b 5 Jan  1  2020 x</path>"
                  "<path>-rw- 1 a b 5 Jan  1  2020 y</path></list>")
            << Status::Done << "/home"
            << "/: dr-x 1 a b 0 Jan  1  2020 home!;/home: -rw- 1 a b 5 Jan  1  2020 x|-rw- 1 a b 5 Jan  1  2020 y!;"
            << QByteArray();
        QTest::newRow("the same reply echoed as LIST never completes")
            << ok("LIST",
                  "<current_dir>/home</current_dir><result_count>2</result_count>"
                  "<list path=\"/\"><path>a</path></list><list path=\"/home\"><path>b</path></list>")
            << Status::Done << "/home"
            << "/: a;/home: b;" << QByteArray();
        // A line runs to the next closing path tag matched in any case. "<b>" and "<<c" stay in
        // the line, and "</path \">" does not close it.
        QTest::newRow("list tags in any case, a line holding tag characters")
            << ok("LIST",
                  "<current_dir>/</current_dir><result_count>1</result_count>"
                  "<LIST PATH=\"/\"><Path>a <b> <<c</PATH><path>x</path \"></pATh></List>")
            << Status::Done << "/"
            << "/: a <b> <<c|x</path \">;" << QByteArray();
        // The empty element ends the block, so "four" is dropped.
        QTest::newRow("an empty path element ends the block")
            << ok("LIST",
                  "<current_dir>/</current_dir><result_count>1</result_count>"
                  "<list path=\"/\"><path>one</path><path>two</path><path></path><path>four</path></list>")
            << Status::Done << "/"
            << "/: one|two;" << QByteArray();
        // result_count caps the blocks read, so "/b" is never reached.
        QTest::newRow("count smaller than the blocks")
            << ok("LIST",
                  "<current_dir>/</current_dir><result_count>1</result_count><list path=\"/a\"><path>x</path></list>"
                  "<list path=\"/b\"><path>y</path></list>")
            << Status::Done << "/"
            << "/a: x;" << QByteArray();
        // Fewer blocks than the count still scans to Done.
        QTest::newRow("count larger than the blocks") << ok(
            "LIST", "<current_dir>/</current_dir><result_count>5</result_count><list path=\"/a\"><path>x</path></list>")
                                                      << Status::Done << "/"
                                                      << "/a: x;" << QByteArray();
        QTest::newRow("missing count reads no blocks")
            << ok("LIST", "<current_dir>/</current_dir><list path=\"/a\"><path>x</path></list>") << Status::Done << "/"
            << "" << QByteArray();
        // Without current_dir the later items are not searched for, so the block is skipped
        // despite the count.
        QTest::newRow("a missing directory leaves nothing after it to find")
            << ok("LIST", "<result_count>1</result_count><list path=\"/a\"><path>x</path></list>") << Status::Done
            << null << "" << QByteArray();
        // Under a STOR echo, retr blocks are skipped even with a count.
        QTest::newRow("the echo decides: STOR reads no blocks")
            << ok("STOR", "<result_count>1</result_count><retr>Zm9v\n</retr>") << Status::Done << null << ""
            << QByteArray();
        QTest::newRow("RETR with two blocks appends both in order") << ok(
            "RETR", "<current_dir>/</current_dir><result_count>2</result_count><retr>Zm9v\n</retr><retr>YmFy\n</retr>")
                                                                    << Status::Done << "/"
                                                                    << "" << QByteArray("foobar");
        QTest::newRow("RETR with a count of 1 takes only the first") << ok(
            "RETR", "<current_dir>/</current_dir><result_count>1</result_count><retr>Zm9v\n</retr><retr>YmFy\n</retr>")
                                                                     << Status::Done << "/"
                                                                     << "" << QByteArray("foo");
        QTest::newRow("retr text not a multiple of four contributes nothing") << ok(
            "RETR", "<current_dir>/</current_dir><result_count>2</result_count><retr>Zm9vY\n</retr><retr>YmFy\n</retr>")
                                                                              << Status::Done << "/"
                                                                              << "" << QByteArray("bar");
        // A retr block ends only at "\n</retr>". Without the line feed it has no end, and the
        // reply counts as cut short. The directory found before the cut is still reported.
        QTest::newRow("retr without the line feed before its end tag is cut short")
            << ok("RETR", "<current_dir>/</current_dir><result_count>1</result_count><retr>Zm9v</retr>")
            << Status::LoginFailed << "/"
            << "" << QByteArray();
        QTest::newRow("a list block cut short fails the login test") << ok(
            "CONN", "<current_dir>/</current_dir><result_count>1</result_count><list path=\"/\"><path>a</path><path>b")
                                                                     << Status::LoginFailed << "/"
                                                                     << "" << QByteArray();
        QTest::newRow("a list block cut inside its path fails the login test")
            << ok("LIST", "<current_dir>/</current_dir><result_count>1</result_count><list path=\"/ho")
            << Status::LoginFailed << "/"
            << "" << QByteArray();
        // A reply cut short delivers none of its content, not even the complete first block.
        QTest::newRow("a cut short reply keeps none of the blocks before the cut")
            << ok("RETR", "<current_dir>/</current_dir><result_count>2</result_count><retr>Zm9v\n</retr><retr>YmFy")
            << Status::LoginFailed << "/"
            << "" << QByteArray();
        // Whole blocks before the cut are dropped from listBlocks too.
        QTest::newRow("a cut short listing keeps none of its whole blocks")
            << ok("LIST",
                  "<current_dir>/</current_dir><result_count>2</result_count><list path=\"/a\"><path>x</path></list>"
                  "<list path=\"/b\"><path>y")
            << Status::LoginFailed << "/"
            << "" << QByteArray();
    }
    void replies()
    {
        QFETCH(QString, reply);
        QFETCH(Status, status);
        QFETCH(QString, currentDirectory);
        QFETCH(QString, blocks);
        QFETCH(QByteArray, content);
        QByteArray received("kept:");
        // The scanner appends retr content to received, which keeps its "kept:" prefix.
        XmlResponseScanner scanner(reply, &received);
        QCOMPARE(scanner.scan(), status);
        const QString directory = scanner.currentDirectory();
        // Null and empty are different here: a null directory is shown as "<null>".
        QCOMPARE(directory.isNull() ? QStringLiteral("<null>") : directory, currentDirectory);
        QCOMPARE(describe(scanner.listBlocks()), blocks);
        QCOMPARE(received, "kept:" + content);
    }

    void withoutReceiverRetrBlocksGoNowhere()
    {
        // A null receiver drops the decoded content, yet scan still reaches Done and records the
        // command echo.
        XmlResponseScanner scanner(ok("RETR", "<result_count>1</result_count><retr>Zm9v\n</retr>"), nullptr);
        QCOMPARE(scanner.scan(), Status::Done);
        QCOMPARE(scanner.command(), QStringLiteral("RETR"));
    }
};

PLUMOXA_TEST(XmlResponseScannerTest);
#include "XmlResponseScannerTest.moc"
