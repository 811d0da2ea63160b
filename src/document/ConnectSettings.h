#pragma once

#include "util/MyUtil.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// One account's connection: a free label, the script's URL, the login and the request time-out.
// In memory the password is clear text; only the document file holds it scrambled.
class ConnectSettings final
{
public:
    static constexpr double kDefaultTimeout = MyUtil::kDefaultTimeout;
    // How many files an upload or a download moves at once, each on a connection of its own. The
    // document keeps it in the attribute "connections" of the settings element, which readers
    // without the setting pass over; a document without it has the default.
    static constexpr int kDefaultConnections = 4;
    static constexpr int kMaxConnections = 16;

    QString description() const { return m_description; }
    void setDescription(const QString& description) { m_description = description; }
    QString urlString() const { return m_url; }
    void setUrl(const QString& url) { m_url = url; }
    QString userId() const { return m_userId; }
    void setUserId(const QString& userId) { m_userId = userId; }
    QString password() const { return m_password; }
    void setPassword(const QString& password)
    {
        m_password = password;
        m_unreadablePassword.clear();
    }
    // The password lives in the desktop's keyring (PasswordKeyring): the document keeps its
    // password attribute empty and says so with the attribute passwordstore="keyring".
    bool isPasswordInKeyring() const { return m_passwordInKeyring; }
    void setPasswordInKeyring(bool inKeyring) { m_passwordInKeyring = inKeyring; }
    double timeout() const { return m_timeout; }
    // A time-out that is not a finite number (infinite, not a number) is the default.
    void setTimeout(double timeout);
    // The time-out as the document writes it: whole seconds, 0 for none or a negative one.
    QString timeoutText() const;
    int connections() const { return m_connections; }
    // Kept within 1 and kMaxConnections.
    void setConnections(int connections);

    // False when the description, URL or user holds a character an XML document cannot carry
    // (a C0 control other than tab, line feed and carriage return, U+FFFE, U+FFFF, half a
    // surrogate pair): written, the document would no longer read back. The password is stored
    // scrambled and may hold anything.
    bool isStorable() const;
    static bool isStorableText(QStringView text);

    // Takes over the attributes of a "settings" element directly under the root; elementPath
    // holds the names of the open elements, root first. False, and nothing changed, otherwise.
    // A stored password that does not unscramble on this machine leaves the password empty and
    // marks it unreadable.
    bool parse(const QStringList& elementPath, const QHash<QString, QString>& attributes);
    // Fills the document template: four text placeholders and two whole numbers (the time-out
    // and the connections). A password that
    // cannot be scrambled, for want of a machine key, is left out and the user is told; one that
    // was unreadable goes back as it was stored, for the machine that can read it.
    QString formatTemplate(const QString& templateText) const;
    QString formatTemplate(const QString& templateText, const std::optional<QString>& key) const;

    // The document held a password that this machine cannot read back (another machine's key, a
    // changed adapter, a damaged text): it must be entered again. Setting a password clears it.
    bool isPasswordUnreadable() const { return !m_unreadablePassword.isEmpty(); }

    // The scrambled form of the password; none when there is a password but no key.
    std::optional<QString> encryptPassword() const;
    // The clear password; none when the text does not unscramble to one with this machine's key.
    // The empty text is the empty password.
    static std::optional<QString> decryptPassword(const QString& scrambled);

    // The machine-bound key: the first 8 hex digits of the primary Ethernet address, else the
    // start of /etc/machine-id; none when neither can be read.
    static std::optional<QString> scramblingKey();
    // The same rule over other copies of /sys/class/net and /etc/machine-id.
    static std::optional<QString> scramblingKey(const QString& sysClassNet, const QString& machineIdPath);
    static std::optional<QString> encryptPassword(const QString& password, const std::optional<QString>& key);
    static std::optional<QString> decryptPassword(const QString& scrambled, const std::optional<QString>& key);

    // A time-out attribute as a number: the leading decimal number after white space, else 0;
    // may be infinite or not a number.
    static double leadingDouble(const QString& text);

    bool operator==(const ConnectSettings&) const = default;

private:
    QString m_description;
    QString m_url;
    QString m_userId;
    QString m_password;
    double m_timeout = kDefaultTimeout;
    bool m_passwordInKeyring = false;
    int m_connections = kDefaultConnections;
    // The stored text of a password this machine could not read back; empty while it is readable.
    QString m_unreadablePassword;
};
