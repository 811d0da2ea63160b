/*
 * Turns a certificate's SHA-256 digest, or a fingerprint the user typed, into one text form: the
 * prefix, then colon-separated upper-case hexadecimal pairs. Both paths end in formatted, so a
 * typed fingerprint and a computed one compare as plain strings.
 */
#include "protocol/CertificateFingerprint.h"

#include <QCryptographicHash>
#include <QSslCertificate>

namespace {

constexpr char kPrefix[] = "SHA256:";
constexpr qsizetype kDigestBytes = 32;

QString formatted(const QByteArray& digest)
{
    return QString::fromLatin1(kPrefix + digest.toHex(':').toUpper());
}

} // namespace

QString CertificateFingerprint::of(const QSslCertificate& certificate)
{
    return formatted(certificate.digest(QCryptographicHash::Sha256));
}

QString CertificateFingerprint::parse(const QString& typed)
{
    QString hex = typed.trimmed();
    if (hex.startsWith(QLatin1String(kPrefix), Qt::CaseInsensitive))
        hex = hex.mid(qsizetype(sizeof kPrefix) - 1);
    hex.remove(u':');
    // With the prefix and colons gone, exactly 64 digits must remain, one pair per digest byte;
    // the loop then turns away anything that is not hexadecimal.
    if (hex.size() != 2 * kDigestBytes)
        return {};
    for (const QChar c : hex) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return {};
    }
    return formatted(QByteArray::fromHex(hex.toLatin1()));
}
