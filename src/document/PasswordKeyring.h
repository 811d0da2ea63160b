#pragma once

#include "document/ConnectSettings.h"

#include <QString>

#include <optional>

// An account's password in the desktop's keyring (the Secret Service, through QtKeychain), under
// the service "plumoxa" and a key made of the account's URL and user. The keyring answers
// asynchronously; these calls wait for it on the calling thread's event loop, up to a deadline, so
// a keyring that never answers is reported as one that does not answer rather than hanging the
// program. Failures come back in words for the user that name the keyring.
class PasswordKeyring
{
public:
    static constexpr char kService[] = "plumoxa";
    static constexpr int kDeadlineMs = 30000;

    // "URL USER": a URL holds no space, so the two never run together.
    static QString keyOf(const QString& url, const QString& user);

    static bool write(const QString& url, const QString& user, const QString& password, QString* error);
    // None when no keyring answers (no session bus, locked, no item), with the reason in error.
    static std::optional<QString> read(const QString& url, const QString& user, QString* error);

    // Takes the password of settings kept in the keyring into settings; true when there is nothing
    // to take or it was taken. On false the password stays empty: it must not be sent.
    static bool fillPassword(ConnectSettings& settings, QString* error);
};
