/*
 * Stores and reads account passwords in the desktop's keyring through QtKeychain, under one key
 * per URL and user. Each call blocks in a local event loop until its job ends or the deadline
 * passes. fillPassword brings the keyring's password into a setting marked as keeping it there.
 */
#include "document/PasswordKeyring.h"

#include "util/MyUtil.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

// Runs the job and waits for its end, or the deadline; false with the reason when it failed.
bool finished(QKeychain::Job& job, QString* error)
{
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    QEventLoop loop;
    // Checked after start: a job that finishes inside start() quits the loop before exec, and exec
    // would then wait out the deadline.
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(PasswordKeyring::kDeadlineMs, &loop, &QEventLoop::quit);
    job.start();
    // The user's clicks and keys wait meanwhile: nothing may start a second login or save.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The error pointer must not be null: every failure writes to it.
    if (!done) {
        *error = MyUtil::localized("the desktop's keyring did not answer");
        return false;
    }
    if (job.error() == QKeychain::NoError)
        return true;
    *error = MyUtil::format(MyUtil::localized("the desktop's keyring: %@"), { job.errorString() });
    return false;
}

} // namespace

QString PasswordKeyring::keyOf(const QString& url, const QString& user)
{
    return url + u' ' + user;
}

bool PasswordKeyring::write(const QString& url, const QString& user, const QString& password, QString* error)
{
    QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
    job.setKey(keyOf(url, user));
    job.setTextData(password);
    return finished(job, error);
}

std::optional<QString> PasswordKeyring::read(const QString& url, const QString& user, QString* error)
{
    QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
    job.setKey(keyOf(url, user));
    if (!finished(job, error))
        return std::nullopt;
    return job.textData();
}

bool PasswordKeyring::fillPassword(ConnectSettings& settings, QString* error)
{
    if (!settings.isPasswordInKeyring())
        return true;
    const auto password = read(settings.urlString(), settings.userId(), error);
    // An empty password is a failure with its own message; a failed read keeps the message
    // finished() gave.
    if (!password || password->isEmpty()) {
        if (password)
            *error = MyUtil::localized("the desktop's keyring holds an empty password");
        return false;
    }
    settings.setPassword(*password);
    return true;
}
