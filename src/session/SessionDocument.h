#pragma once

#include "document/ConnectSettings.h"

#include <QString>

// What a session window needs of the document it shows: the account it logs in with, a way to
// change it (one undoable change), and the local folder the next file choice starts in.
class SessionDocument
{
public:
    virtual ~SessionDocument() = default;

    virtual const ConnectSettings& connectionSetting() const = 0;
    virtual void setConnectionSetting(const ConnectSettings& setting) = 0;
    // The password of an account kept in the keyring, read or typed now: for this session only,
    // not a change of the document (which never holds it).
    virtual void supplyPassword(const QString& password) = 0;
    virtual QString lastDirectory() const = 0;
    virtual void setLastDirectory(const QString& directory) = 0;
};
