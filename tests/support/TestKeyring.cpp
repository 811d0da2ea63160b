/*
 * Drives the session keyring from outside through command-line tools: secret-tool for stored
 * passwords, and dbus-send to the Secret Service for locking. Each call is a separate process, and
 * run judges whether it succeeded.
 */
#include "support/TestKeyring.h"

#include "document/PasswordKeyring.h"

#include <QProcess>

namespace TestKeyring {

namespace {

// Fails when the program cannot start, runs longer than 30 seconds or crashes; standard output is
// still captured on a nonzero exit, which then returns false.
bool run(const QString& program, const QStringList& arguments, QByteArray* out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitCode() == 0;
}

} // namespace

QString lookup(const QString& url, const QString& user)
{
    // run's result is ignored: the answer is whatever secret-tool printed, and out stays empty
    // when the process did not finish normally.
    QByteArray out;
    run(QStringLiteral("secret-tool"),
        { QStringLiteral("lookup"), QStringLiteral("server"), QString::fromLatin1(PasswordKeyring::kService),
          QStringLiteral("user"), PasswordKeyring::keyOf(url, user) },
        &out);
    return QString::fromUtf8(out);
}

bool clear()
{
    return run(QStringLiteral("secret-tool"),
               { QStringLiteral("clear"), QStringLiteral("server"), QString::fromLatin1(PasswordKeyring::kService) });
}

bool lock()
{
    // secret-tool's own lock command crashes in libsecret 0.20.5: the Secret Service is asked directly.
    return run(QStringLiteral("dbus-send"),
               { QStringLiteral("--session"), QStringLiteral("--print-reply"),
                 QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                 QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                 QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login") });
}

} // namespace TestKeyring
