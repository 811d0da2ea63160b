/*
 * Runs plumoxa-cli against a fixture server and checks the exact error line and exit code when the
 * server refuses a command. causes builds one server per row, with a photos folder that is not
 * empty, a 5,000,000-byte local file and a 2 MiB upload cap, set by option or PHP setting
 * depending on the kind of server. refusedLogin covers a rejected password, and a scripted
 * responder covers a refusal that gives no cause.
 */
#include "CliRun.h"

#include "support/CannedResponder.h"
#include "support/ServerFixture.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// plumoxa-cli says why a command failed, as "KEY: NAME: cause", whatever the server; a server
// that does not say why gets today's "KEY: NAME" and nothing invented.
class CliCauseTest : public QObject
{
    Q_OBJECT

private slots:
    void causes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("message");
        // The message must name the setting that sets the limit: the PHP setting for the PHP
        // script, the server option otherwise.
        const QByteArray limit = ServerFixture::runsPhpScript() ? "upload_max_filesize" : "max-upload-bytes";
        QTest::newRow("a folder that is not empty")
            << QStringList { "rmdir", "photos" } << 1 << QByteArray("remove failed: photos: not empty\n");
        QTest::newRow("a folder that exists")
            << QStringList { "mkdir", "photos" } << 1 << QByteArray("MKD failed: photos: the name exists already\n");
        QTest::newRow("a file that is not there") << QStringList { "rm", "gone.txt" } << 1
                                                  << QByteArray("remove failed: gone.txt: no such file or directory\n");
        QTest::newRow("a folder where a file is meant")
            << QStringList { "rm", "photos" } << 1 << QByteArray("remove failed: photos: not a file\n");
        // 5,000,000 / 1,048,576 ≈ 4.77, shown as 4.8 MiB; the cap 2097152 is 2 × 1,048,576, shown
        // as 2 MiB.
        QTest::newRow("a file over the host's limit")
            << QStringList { "put", "LOCAL/five.bin" } << 1
            << "STOR failed: LOCAL/five.bin: the file is 4.8 MiB; the host accepts uploads up to 2 MiB (" + limit
                + ")\n";
    }
    void causes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, message);
        ServerFixture server(ServerFixture::runsPhpScript()
                                 ? QStringList()
                                 : QStringList { QStringLiteral("--max-upload-bytes"), QStringLiteral("2097152") });
        if (ServerFixture::runsPhpScript())
            server.setPhpIni(QStringLiteral("upload_max_filesize"), QStringLiteral("2M"));
        // Because photos holds one.jpg, rmdir, mkdir and rm on photos fail for different reasons;
        // gone.txt is never written.
        TestFiles::writeFile(server.rootPath() + QStringLiteral("/photos/one.jpg"), "jpeg");
        QVERIFY(server.start());
        QTemporaryDir local;
        TestFiles::writeFile(local.filePath(QStringLiteral("five.bin")), QByteArray(5 * 1000 * 1000, 'f'));
        // The temporary path is known only at run time, so LOCAL is replaced in both the arguments
        // and the expected message.
        arguments.replaceInStrings(QStringLiteral("LOCAL"), local.path());
        message.replace("LOCAL", local.path().toUtf8());

        const CliRun run = CliRun::on(server, arguments);
        QCOMPARE(run.err, "plumoxa-cli: " + message);
        QCOMPARE(run.exitCode, exitCode);
    }

    void refusedLogin()
    {
        ServerFixture server;
        QVERIFY(server.start());
        // The third argument is the password; a refused login exits with 3, and the message names
        // the server URL.
        const CliRun run = CliRun::run(CliRun::account(server) + QStringList { "ls" }, QString(), "wrong");
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.err,
                 "plumoxa-cli: connect failed: " + server.url().toUtf8()
                     + ": the server refused the user name or password\n");
    }

    // A server that only says FALSE: the message as it always was.
    void aServerThatDoesNotSayWhy()
    {
        CannedResponder responder;
        const QByteArray conn = "<login_result>TRUE</login_result><command>CONN</command>"
                                "<command_result>TRUE</command_result><current_dir>/</current_dir>"
                                "<result_count>1</result_count><list path=\"/\"></list>";
        const QByteArray refused = "<login_result>TRUE</login_result><command>RMD</command>"
                                   "<command_result>FALSE</command_result>";
        // The first reply answers the login with a root listing, and the second refuses RMD with
        // FALSE and no cause, so the message ends after the name.
        responder.script({ CannedResponder::response(conn), CannedResponder::response(refused) });
        const CliRun run = CliRun::run({ "--url", responder.url(), "--user", "u", "rmdir", "photos" }, QString(), "p");
        QCOMPARE(run.err, QByteArray("plumoxa-cli: remove failed: photos\n"));
        QCOMPARE(run.exitCode, 1);
    }
};

PLUMOXA_TEST(CliCauseTest);
#include "CliCauseTest.moc"
