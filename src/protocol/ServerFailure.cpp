/*
 * Reads the failure and upload-limit elements that a server writes right after a reply's command
 * result, and puts a failure into words for the user. Both readAt functions go through elementAt,
 * which accepts the element only when nothing but white space stands before it. elementAt also
 * gathers the attributes under lowercased names and trims the unescaped text. byteCount turns a
 * limit into bytes. describe picks a translated sentence by code or falls back to the server's
 * text, and for too_large hands the limit to describeLimit, which prints it through mebibytes.
 */
#include "protocol/ServerFailure.h"

#include "util/MyUtil.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// One element written by a server: its attributes and its text, XML-escaped.
struct Element
{
    QHash<QString, QString> attributes;
    QString text;
};

QString unescaped(QString text)
{
    // &amp; is replaced last so that an escaped entity stays escaped once: "&amp;lt;" becomes
    // "&lt;", not "<".
    text.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// The element named name at position, after white space only; its text runs to its closing tag.
std::optional<Element> elementAt(const QString& text, qsizetype position, QLatin1StringView name)
{
    while (position < text.size() && text.at(position).isSpace())
        ++position;
    const QString open = u'<' + name;
    if (!QStringView(text).mid(position).startsWith(open, Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype attributesStart = position + open.size();
    const qsizetype tagEnd = text.indexOf(u'>', attributesStart);
    // The character right after the name must be white space or the tag's end, so "<failure>" and
    // "<failure code=...>" match but "<failures>" does not.
    if (tagEnd < 0 || (tagEnd > attributesStart && !text.at(attributesStart).isSpace()))
        return std::nullopt;
    const QString close = QLatin1String("</") + name + u'>';
    // The closing tag is searched for case-insensitively from just after the open tag; without it
    // there is no element, so a reply cut inside the element yields nothing.
    qsizetype textEnd = text.indexOf(close, tagEnd + 1, Qt::CaseInsensitive);
    if (textEnd < 0)
        return std::nullopt;
    Element element;
    // Only name="value" pairs with double quotes are taken and anything else in the tag is
    // skipped; a repeated name keeps its last value, since insert replaces.
    static const QRegularExpression attribute(QStringLiteral("([A-Za-z_]+)=\"([^\"]*)\""));
    const QString attributes = text.mid(attributesStart, tagEnd - attributesStart);
    for (const QRegularExpressionMatch& match : attribute.globalMatch(attributes))
        element.attributes.insert(match.captured(1).toLower(), unescaped(match.captured(2)));
    element.text = unescaped(text.mid(tagEnd + 1, textEnd - tagEnd - 1)).trimmed();
    return element;
}

qint64 byteCount(const QString& text)
{
    bool ok = false;
    const qint64 bytes = text.trimmed().toLongLong(&ok);
    // Empty, non-numeric or negative text gives -1, the same value as a limit that was never
    // named.
    return ok && bytes >= 0 ? bytes : -1;
}

} // namespace

std::optional<ServerFailure> ServerFailure::readAt(const QString& text, qsizetype position)
{
    const auto element = elementAt(text, position, QLatin1StringView("failure"));
    if (!element)
        return std::nullopt;
    ServerFailure failure;
    failure.code = element->attributes.value(QStringLiteral("code"));
    failure.text = element->text;
    failure.limit = byteCount(element->attributes.value(QStringLiteral("limit")));
    failure.setting = element->attributes.value(QStringLiteral("setting"));
    return failure;
}

QString ServerFailure::describe() const
{
    static const QHash<QString, const char*> ours {
        { QStringLiteral("login"), "the server refused the user name or password" },
        { QStringLiteral("not_found"), "no such file or directory" },
        { QStringLiteral("exists"), "the name exists already" },
        { QStringLiteral("not_empty"), "not empty" },
        { QStringLiteral("not_directory"), "not a directory" },
        { QStringLiteral("not_file"), "not a file" },
        { QStringLiteral("permission_denied"), "permission denied" },
        { QStringLiteral("no_space"), "no space left on the server" },
        { QStringLiteral("name_not_allowed"), "the server does not allow this name" },
        { QStringLiteral("bad_mode"), "the server does not accept this mode" },
    };
    // A too_large failure without a readable limit falls through to the server's own text, as
    // too_large has no entry in the table.
    if (code == u"too_large" && limit >= 0)
        return describeLimit(limit, setting);
    if (const char* key = ours.value(code))
        return MyUtil::localized(key);
    // A code of a newer server, or "failed": its own words say more than we could.
    return text.isEmpty() ? code : text;
}

QString ServerFailure::describeLimit(qint64 limit, const QString& setting)
{
    const QString size = mebibytes(limit);
    if (setting.isEmpty())
        return MyUtil::format(MyUtil::localized("the host accepts uploads up to %@ MiB"), { size });
    return MyUtil::format(MyUtil::localized("the host accepts uploads up to %@ MiB (%@)"), { size, setting });
}

QString ServerFailure::mebibytes(qint64 bytes, bool roundUp)
{
    constexpr qint64 kMiB = qint64(1) << 20;
    // Tenths of a MiB; sizes beyond a few exbibytes do not occur.
    const qint64 tenths = roundUp ? (bytes * 10 + kMiB - 1) / kMiB : bytes * 10 / kMiB;
    if (tenths % 10 == 0)
        return QString::number(tenths / 10);
    return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10);
}

std::optional<UploadLimit> UploadLimit::readAt(const QString& text, qsizetype position)
{
    const auto element = elementAt(text, position, QLatin1StringView("upload_limit"));
    if (!element)
        return std::nullopt;
    // An upload_limit whose text is not a non-negative whole number counts as absent rather than
    // as a limit of -1.
    const qint64 bytes = byteCount(element->text);
    if (bytes < 0)
        return std::nullopt;
    return UploadLimit { bytes, element->attributes.value(QStringLiteral("setting")) };
}
