#pragma once

#include <QString>

class QSslCertificate;

// The SHA-256 fingerprint of a certificate in the one form the user reads and types:
// "SHA256:AB:CD:...", 32 upper-case hexadecimal pairs.
class CertificateFingerprint
{
public:
    static QString of(const QSslCertificate& certificate);
    // A fingerprint as typed: that form, or the 64 hexadecimal digits with or without colons, in
    // any case. Null when it is none of these.
    static QString parse(const QString& typed);
};
