#pragma once

#include <QString>

// The certificates the user chose to trust always, one per host and port, in a file of the
// user's configuration folder that the desktop application and plumoxa-cli share. Each line is
// "HOST PORT SHA256:..."; the file is replaced whole at each change and only its owner may read
// it. The file is read afresh for each question, so what another program remembered counts at
// once.
class CertificateTrustStore
{
public:
    // $XDG_CONFIG_HOME/plumoxa/trusted-certificates (QStandardPaths' generic configuration folder).
    static QString defaultPath();

    explicit CertificateTrustStore(QString path = defaultPath());

    QString path() const { return m_path; }
    // The fingerprint remembered for host and port; empty when there is none.
    QString remembered(const QString& host, int port) const;
    // Remembers fingerprint for host and port, in place of any earlier one. False, with the
    // reason, when the file could not be written.
    bool remember(const QString& host, int port, const QString& fingerprint, QString* error) const;

private:
    QString m_path;
};
