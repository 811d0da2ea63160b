/*
 * Converts one account's connection setting to and from the attributes of the document's settings
 * element. Parsing unscrambles the password with a machine-bound key and normalises the time-out
 * and connection count; formatTemplate does the reverse, escaping each text and scrambling the
 * password. The key is taken from the primary Ethernet address, else from /etc/machine-id. A
 * stored password that does not unscramble is kept verbatim in m_unreadablePassword, so a later
 * save writes it back unchanged. The overloads taking an explicit key or paths let the same rules
 * run without this machine's files.
 */
#include "document/ConnectSettings.h"

#include "document/Des.h"
#include "document/MacAddress.h"
#include "util/Base64.h"
#include "util/Encoder.h"
#include "util/MyUtil.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Both key sources give eight characters: the first 8 hex digits of the address, or the first 8
// bytes of the machine-id line.
constexpr qsizetype kKeyLength = 8;

std::optional<QString> machineIdKey(const QString& machineIdPath)
{
    QFile file(machineIdPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first line counts; an id shorter than eight bytes after trimming gives no key.
    const QByteArray id = file.readLine().trimmed();
    if (id.size() < kKeyLength)
        return std::nullopt;
    return QString::fromLatin1(id.left(kKeyLength));
}

// An attribute value escaped for the document. Tabs and line breaks go as character references
// too: an XML reader turns them into spaces otherwise, and the text would not read back as saved.
QString attributeText(const QString& value)
{
    QString text = Encoder::encodeXmlString(value);
    // Replaced after encoding, so the ampersand of each reference is not escaped a second time.
    text.replace(u'\t', QStringLiteral("&#9;"));
    text.replace(u'\n', QStringLiteral("&#10;"));
    text.replace(u'\r', QStringLiteral("&#13;"));
    return text;
}

} // namespace

bool ConnectSettings::parse(const QStringList& elementPath, const QHash<QString, QString>& attributes)
{
    // Only the exact path root then "settings" is taken; the root's name is not checked here.
    if (elementPath.size() != 2 || elementPath.at(1) != u"settings")
        return false;
    m_description = attributes.value(QStringLiteral("description"));
    m_url = attributes.value(QStringLiteral("url"));
    m_userId = attributes.value(QStringLiteral("userid"));
    m_passwordInKeyring = attributes.value(QStringLiteral("passwordstore")) == u"keyring";
    // A password kept in the keyring is read from there, never from the document.
    const QString stored = m_passwordInKeyring ? QString() : attributes.value(QStringLiteral("password"));
    const auto password = decryptPassword(stored);
    m_password = password.value_or(QString());
    m_unreadablePassword = password ? QString() : stored;
    // Examples: "30s" gives 30, "abc" gives 0, "1e999" gives infinity, which setTimeout turns into
    // the default.
    setTimeout(leadingDouble(attributes.value(QStringLiteral("timeout"))));
    // Documents written before the setting existed have no such attribute: the default.
    bool isNumber = false;
    // Trimmed " 8 " gives 8; an empty or non-numeric text gives the default 4; 100 is clamped to
    // 16 and 0 to 1.
    const int connections = attributes.value(QStringLiteral("connections")).trimmed().toInt(&isNumber);
    setConnections(isNumber ? connections : kDefaultConnections);
    return true;
}

void ConnectSettings::setTimeout(double timeout)
{
    // NaN and both infinities become the default; a finite negative value is kept and written as
    // "0".
    m_timeout = std::isfinite(timeout) ? timeout : kDefaultTimeout;
}

void ConnectSettings::setConnections(int connections)
{
    m_connections = std::clamp(connections, 1, kMaxConnections);
}

QString ConnectSettings::timeoutText() const
{
    // The negated comparison also sends NaN to "0", which a plain m_timeout <= 0 would let
    // through.
    if (!(m_timeout > 0))
        return QStringLiteral("0");
    // Caps values past the integer range before the cast, e.g. 1e30 writes 18446744073709551615;
    // smaller values are truncated, 12.9 writing "12".
    if (m_timeout >= double(std::numeric_limits<quint64>::max()))
        return QString::number(std::numeric_limits<quint64>::max());
    return QString::number(static_cast<quint64>(m_timeout));
}

bool ConnectSettings::isStorableText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
        if (c == 0xFFFE || c == 0xFFFF)
            return false;
        // A high surrogate must be followed by a low one and the pair is skipped together; U+1F600
        // as D83D DE00 passes, a lone DE00 fails.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 == text.size() || !QChar::isLowSurrogate(text.at(i + 1).unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

bool ConnectSettings::isStorable() const
{
    return isStorableText(m_description) && isStorableText(m_url) && isStorableText(m_userId);
}

QString ConnectSettings::formatTemplate(const QString& templateText) const
{
    return formatTemplate(templateText, scramblingKey());
}

QString ConnectSettings::formatTemplate(const QString& templateText, const std::optional<QString>& key) const
{
    QString scrambled = m_unreadablePassword;
    // This text is inserted unescaped below, since its quotes must close the password attribute
    // and open passwordstore.
    if (m_passwordInKeyring) {
        // The password placeholder stands inside the password attribute's quotes: it stays empty,
        // and the attribute that says where the password is follows it. A document without it
        // is written exactly as before.
        scrambled = QStringLiteral("\" passwordstore=\"keyring");
    } else if (!isPasswordUnreadable()) {
        const auto encrypted = encryptPassword(m_password, key);
        if (!encrypted)
            MyUtil::messageBoxInternational("the password cannot be stored on this computer: the document is saved "
                                            "without it");
        scrambled = encrypted.value_or(QString());
    }
    // The values go to the template's placeholders in this order: description, URL, user,
    // password, time-out, connections.
    return MyUtil::format(templateText,
                          { attributeText(m_description), attributeText(m_url), attributeText(m_userId),
                            m_passwordInKeyring ? scrambled : attributeText(scrambled), timeoutText(),
                            QString::number(m_connections) });
}

std::optional<QString> ConnectSettings::scramblingKey()
{
    return scramblingKey(QStringLiteral("/sys/class/net"), QStringLiteral("/etc/machine-id"));
}

std::optional<QString> ConnectSettings::scramblingKey(const QString& sysClassNet, const QString& machineIdPath)
{
    // An address "aabbccddeeff" gives the key "aabbccdd"; without an address the machine id is
    // tried.
    if (const auto address = MacAddress::primaryMacAddress(sysClassNet))
        return address->left(kKeyLength);
    return machineIdKey(machineIdPath);
}

std::optional<QString> ConnectSettings::encryptPassword() const
{
    return encryptPassword(m_password, scramblingKey());
}

std::optional<QString> ConnectSettings::decryptPassword(const QString& scrambled)
{
    return decryptPassword(scrambled, scramblingKey());
}

std::optional<QString> ConnectSettings::encryptPassword(const QString& password, const std::optional<QString>& key)
{
    // An empty password needs no key, so a document without a password can be written on a machine
    // that has no key.
    if (password.isEmpty())
        return QString();
    if (!key)
        return std::nullopt;
    const auto encrypted = Des::encryptString(password, QStringConverter::Utf8, *key);
    if (!encrypted)
        return std::nullopt;
    return QString::fromUtf8(Base64::encode(*encrypted));
}

std::optional<QString> ConnectSettings::decryptPassword(const QString& scrambled, const std::optional<QString>& key)
{
    if (scrambled.isEmpty())
        return QString();
    if (!key)
        return std::nullopt;
    // Text that is not valid Base64 counts as unreadable, as does a failed unscrambling below.
    const auto decoded = Base64::decode(scrambled.toUtf8());
    if (!decoded)
        return std::nullopt;
    // Under another key the bytes come out garbled: invalid UTF-8 shows it; a garble that happens
    // to be valid UTF-8 cannot be told from a password. No password is stored as a non-empty text.
    auto password = Des::decryptToString(*decoded, QStringConverter::Utf8, *key);
    if (!password || password->isEmpty())
        return std::nullopt;
    return password;
}

// from_chars accepts neither leading white space nor a plus sign, so both, and the sign, are taken
// off by hand; "  -2.5e1x" gives -25.
double ConnectSettings::leadingDouble(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(p, end, value, std::chars_format::fixed | std::chars_format::scientific);
    if (stop == p)
        return 0;
    // An out-of-range result leaves value at 0, so the exponent's sign decides: "1e-400" gives 0
    // and "-1e400" gives minus infinity.
    if (error == std::errc::result_out_of_range) {
        // Too small underflows to 0, too large overflows to infinity.
        const bool tiny = QByteArrayView(p, stop - p).contains("e-") || QByteArrayView(p, stop - p).contains("E-");
        value = tiny ? 0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}
