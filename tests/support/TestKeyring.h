#pragma once

#include <QString>

// The desktop's keyring of a test run (tests/keyring-session), seen and changed from outside the
// program under test, as another program of the desktop would.
namespace TestKeyring {

// The password stored for an account, as secret-tool looks it up; empty when there is none.
QString lookup(const QString& url, const QString& user);
// Removes every password stored by Plumoxa.
bool clear();
// Locks the keyring (the "login" collection); unlocking it again would need a prompt.
bool lock();

} // namespace TestKeyring
