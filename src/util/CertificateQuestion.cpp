/*
 * Builds the readable parts of a certificate question from its fields; the main text switches to
 * the changed-certificate wording whenever a remembered fingerprint is set.
 */
#include "util/CertificateQuestion.h"

#include "util/MyUtil.h"

QString CertificateQuestion::place() const
{
    // A host containing a colon is taken as an IPv6 address and bracketed: "::1" with port 443
    // gives "[::1]:443".
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

QString CertificateQuestion::text() const
{
    if (isChange()) {
        return MyUtil::format(
            MyUtil::localized("The certificate of %@ has changed: it was %@, it is now %@. This may be an attack."),
            { place(), rememberedFingerprint, fingerprint });
    }
    return MyUtil::format(MyUtil::localized("The certificate of %@ is not trusted."), { place() });
}

QString CertificateQuestion::details() const
{
    // Both validity dates are shown in UTC as ISO 8601, whatever zone they carry.
    const auto date = [](const QDateTime& when) { return when.toUTC().toString(Qt::ISODate); };
    QStringList lines;
    lines << MyUtil::format(MyUtil::localized("Reason: %@"), { reasons.join(QStringLiteral(", ")) })
          << MyUtil::format(MyUtil::localized("Subject: %@"), { subject })
          << MyUtil::format(MyUtil::localized("Issuer: %@"), { issuer })
          << MyUtil::format(MyUtil::localized("Valid from %@ until %@"), { date(validFrom), date(validUntil) })
          << MyUtil::format(MyUtil::localized("Fingerprint: %@"), { fingerprint });
    return lines.join(u'\n');
}
