/*
 * Decides whether a certificate that failed verification is accepted: either by a session-only set
 * of host, port and fingerprint keys, or by the fingerprint the store remembers for that host and
 * port.
 */
#include "protocol/ServerTrust.h"

ServerTrust::ServerTrust(CertificateTrustStore store)
    : m_store(std::move(store))
{ }

QString ServerTrust::key(const QString& host, int port, const QString& fingerprint)
{
    // The host is lowercased, so a server named in another letter case still matches.
    return host.toLower() + u' ' + QString::number(port) + u' ' + fingerprint;
}

bool ServerTrust::accepts(const QString& host, int port, const QString& fingerprint) const
{
    return m_once.contains(key(host, port, fingerprint)) || m_store.remembered(host, port) == fingerprint;
}

void ServerTrust::trustOnce(const QString& host, int port, const QString& fingerprint)
{
    m_once.insert(key(host, port, fingerprint));
}

bool ServerTrust::trustAlways(const QString& host, int port, const QString& fingerprint, QString* error)
{
    trustOnce(host, port, fingerprint);
    return m_store.remember(host, port, fingerprint, error);
}
