#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// A server's certificate that did not verify, as the user is asked about it: where it was
// presented, why it did not verify, what it says of itself and its fingerprint. A certificate of
// a host that had another one remembered carries the remembered fingerprint: the change may be an
// attack.
struct CertificateQuestion
{
    QString host;
    int port = 0;
    QStringList reasons; // "self-signed", "unknown issuer", "expired", "name mismatch", ...
    QString subject;
    QString issuer;
    QDateTime validFrom;
    QDateTime validUntil;
    QString fingerprint; // "SHA256:AB:CD:..."
    QString rememberedFingerprint; // empty unless the host had another certificate remembered

    bool isChange() const { return !rememberedFingerprint.isEmpty(); }
    // "host:port", an IPv6 address in brackets.
    QString place() const;
    // The question's main text: an unknown certificate, or a changed one with both fingerprints.
    QString text() const;
    // The reasons, subject, issuer, validity and fingerprint, one per line.
    QString details() const;
};
