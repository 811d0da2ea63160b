/*
 * Implements the static helpers declared in MyUtil: translation lookups in the single context the
 * translation files use, a one-pass printf-style filler, message boxes and questions passed to
 * Prompter::instance(), a URL check built from host, port and path tests, and small text, time,
 * file and resource helpers. No state is kept between calls. The only shared object is the
 * installed Prompter, fetched anew at each call. leadingInteger is also the number reader behind
 * the port and IPv4 checks in the anonymous namespace.
 */
#include "util/MyUtil.h"

#include "util/Prompter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace {

// Characters that may not appear in the path of a script's URL.
constexpr QStringView g_doNotForPath = u"<>&*?\"\\";

// The translation context of every lookup; the translation files must file their texts under the
// same name.
constexpr char kTranslationContext[] = "Plumoxa";

// ASCII letters, digits, '-' and '_' only; dots never reach here because isValidHost splits on
// them first.
bool isHostCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
}

bool isTrimmed(QChar c)
{
    const char16_t u = c.unicode();
    // 0x3000 is the ideographic space; other Unicode spaces are kept.
    return u == '\r' || u == '\n' || u == '\t' || u == ' ' || u == 0x3000;
}

bool isValidPort(QStringView port)
{
    // An empty port, as in "host:", is refused.
    if (port.isEmpty())
        return false;
    const qint64 value = MyUtil::leadingInteger(port);
    return value >= 0 && value <= 65535;
}

bool isValidHost(QStringView host)
{
    // Each dot-separated label must be non-empty, so "a..b" and a trailing dot fail.
    const auto labels = host.split(u'.');
    bool named = false;
    for (const QStringView label : labels) {
        if (label.isEmpty())
            return false;
        for (const QChar c : label) {
            if (!isHostCharacter(c))
                return false;
            named = named || !c.isDigit();
        }
    }
    if (named)
        return true;
    // Digits and dots only: an IPv4 address.
    if (labels.size() != 4)
        return false;
    for (const QStringView label : labels) {
        if (MyUtil::leadingInteger(label) > 255)
            return false;
    }
    return true;
}

} // namespace

QString MyUtil::localized(const char* key)
{
    // QCoreApplication::translate returns the key itself when no loaded translator has it.
    return QCoreApplication::translate(kTranslationContext, key);
}

QString MyUtil::localized(const QString& key)
{
    // The key is looked up by its UTF-8 bytes.
    return localized(key.toUtf8().constData());
}

QString MyUtil::format(const QString& format, const QStringList& arguments)
{
    QString out;
    out.reserve(format.size() + 64);
    qsizetype next = 0;
    const qsizetype n = format.size();
    // Example: "%@ [%d files]" with {"/", "5"} gives "/ [5 files]".
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        // A lone '%' at the very end is copied as it is.
        if (c != u'%' || i + 1 >= n) {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        if (format.at(j) == u'%') {
            out += u'%';
            i = j;
            continue;
        }
        // Length modifiers are skipped, so "%lld" takes one argument just like "%d".
        while (j < n && format.at(j) == u'l')
            ++j;
        if (j < n && QStringView(u"@sdiu").contains(format.at(j))) {
            // A missing argument gives an empty string, so too few arguments never fail.
            out += arguments.value(next++);
            i = j;
            continue;
        }
        // For an unknown conversion such as "%x", only the '%' is copied here. The loop then
        // copies the following characters one by one, so the text comes out unchanged.
        out += c;
    }
    return out;
}

QString MyUtil::internationalFormat(const char* key, const QString& argument)
{
    return format(localized(key), { argument });
}

void MyUtil::messageBox(const QString& message, const QString& title)
{
    // A null title, not an empty one, falls back to the product name.
    Prompter::instance().messageBox(message, title.isNull() ? QString::fromLatin1(kProductName) : title);
}

void MyUtil::failureBox(const QString& message, const QString& cause)
{
    // An empty cause falls back to a plain message titled with the product name.
    if (cause.isEmpty())
        messageBox(message);
    else
        Prompter::instance().failureBox(message, cause);
}

void MyUtil::messageBoxInternational(const char* key)
{
    messageBox(localized(key));
}

void MyUtil::messageBoxInternational(const char* key, const char* titleKey)
{
    messageBox(localized(key), localized(titleKey));
}

int MyUtil::askYesNo(const QString& question, const QString& title)
{
    // The boolean answer becomes 1 or 0.
    return Prompter::instance().askYesNo(question, title.isNull() ? QString::fromLatin1(kProductName) : title) ? 1 : 0;
}

bool MyUtil::isValidHttpProtocol(const QString& url)
{
    QStringView rest;
    if (url.startsWith(u"http://"))
        rest = QStringView(url).mid(7);
    else if (url.startsWith(u"https://"))
        rest = QStringView(url).mid(8);
    else
        return false;

    const auto parts = rest.split(u'/');
    const QStringView authority = parts.first();
    if (authority.isEmpty())
        return false;
    const auto pieces = authority.split(u':');
    // More than one ':' in the authority is refused.
    if (pieces.size() > 2)
        return false;
    if (pieces.size() == 2 && !isValidPort(pieces.at(1)))
        return false;
    if (!isValidHost(pieces.at(0)))
        return false;
    // Path names start at the second part. An empty name, from "//" or a trailing '/', passes.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        for (const QChar c : parts.at(i)) {
            if (g_doNotForPath.contains(c))
                return false;
        }
    }
    return true;
}

QString MyUtil::trim(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    // When there is nothing to strip, the same string is returned instead of a substring.
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

bool MyUtil::isIntegerString(const QString& text)
{
    // One leading '-' is allowed and '+' is not; "-" alone leaves nothing after it and fails.
    const QStringView digits = text.startsWith(u'-') ? QStringView(text).mid(1) : QStringView(text);
    if (digits.isEmpty())
        return false;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString MyUtil::currentDateTime(const QString& pattern)
{
    // The C locale keeps digits and month names independent of the user's language.
    return QLocale::c().toString(QDateTime::currentDateTimeUtc(), pattern);
}

bool MyUtil::isDirectory(const QString& localPath)
{
    return QFileInfo(localPath).isDir();
}

QString MyUtil::documentDirectory()
{
    // Gives an empty string when the platform reports no documents folder.
    return QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
}

QString MyUtil::templateString(const QString& name)
{
    // Read from the Qt resource ":/NAME.template"; a missing resource gives a null string.
    QFile file(u":/" + name + u".template");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // A byte-order mark selects the encoding; without one the bytes are read as UTF-16.
    QStringDecoder decoder(QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf16));
    return decoder.decode(bytes);
}

QString MyUtil::printable(const QString& text, bool keepLineBreaks)
{
    const auto isControl = [keepLineBreaks](char16_t u) {
        return (u < 0x20 && !(keepLineBreaks && u == '\n')) || (u >= 0x7F && u <= 0x9F);
    };
    // Text without control characters is returned as it is, with no copy.
    if (std::none_of(text.cbegin(), text.cend(), [&](QChar c) { return isControl(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        // Example: ESC (0x1B) becomes "\x1b", two lower-case hex digits.
        if (isControl(c.unicode()))
            out += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

qint64 MyUtil::leadingInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    // Checked before each digit: once the value passes this limit, one more digit could overflow,
    // so the result saturates instead.
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 10 - 1;
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        if (value > kLimit)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + (text.at(i).unicode() - u'0');
    }
    // Text with no digits, as in "abc" or "-", leaves the value at 0.
    return negative ? -value : value;
}
