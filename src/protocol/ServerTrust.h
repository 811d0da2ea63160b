#pragma once

#include "protocol/CertificateTrustStore.h"

#include <QSet>
#include <QString>

// Which server certificates that did not verify a client accepts: those the user trusts always
// (the store) and those trusted for this client's session only. Read by the exchange thread
// during a handshake; changed by the client between its exchanges.
class ServerTrust
{
public:
    explicit ServerTrust(CertificateTrustStore store = CertificateTrustStore());

    const CertificateTrustStore& store() const { return m_store; }
    void setStore(CertificateTrustStore store) { m_store = std::move(store); }

    bool accepts(const QString& host, int port, const QString& fingerprint) const;
    // The fingerprint remembered for host and port; empty when there is none.
    QString remembered(const QString& host, int port) const { return m_store.remembered(host, port); }
    void trustOnce(const QString& host, int port, const QString& fingerprint);
    // Remembers the certificate for good; it is trusted for this session even when that fails.
    bool trustAlways(const QString& host, int port, const QString& fingerprint, QString* error);

private:
    static QString key(const QString& host, int port, const QString& fingerprint);

    CertificateTrustStore m_store;
    QSet<QString> m_once;
};
