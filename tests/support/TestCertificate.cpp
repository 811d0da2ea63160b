/*
 * Makes a throwaway TLS certificate and private key in a temporary folder by running the openssl
 * program. The constructor calls make(), which chooses openssl steps by Kind and runs each through
 * openssl(). Every step runs with the folder as its working directory, so relative names such as
 * request.csr, ca.cnf and ca.pem land beside cert.pem and key.pem. make() then reads the
 * certificate back and records its SHA-256 fingerprint. serverOptions() hands the two file paths
 * to a server as --tls-cert and --tls-key.
 */
#include "support/TestCertificate.h"

#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// "openssl ca" signs with any dates, which "openssl req -x509" of OpenSSL 3.0 cannot backdate.
constexpr char kCaConfig[] = "[ca]\n"
                             "default_ca = test\n"
                             "[test]\n"
                             "database = index.txt\n"
                             "new_certs_dir = .\n"
                             "serial = serial\n"
                             "default_md = sha256\n"
                             "policy = any\n"
                             "copy_extensions = copy\n"
                             "[any]\n"
                             "commonName = supplied\n";

} // namespace

TestCertificate::TestCertificate(Kind kind)
    : m_dir(std::make_unique<QTemporaryDir>())
{
    // An empty fingerprint is how a caller can tell that no usable certificate was made.
    if (!make(kind))
        m_fingerprint.clear();
}

TestCertificate::~TestCertificate() = default;

QString TestCertificate::certificatePath() const
{
    return m_dir->filePath(QStringLiteral("cert.pem"));
}

QString TestCertificate::keyPath() const
{
    return m_dir->filePath(QStringLiteral("key.pem"));
}

QStringList TestCertificate::serverOptions() const
{
    return { QStringLiteral("--tls-cert"), certificatePath(), QStringLiteral("--tls-key"), keyPath() };
}

// Standard error is merged into the output so that a failure's warning carries openssl's own
// message; success means a normal exit with status 0 within 60 seconds.
bool TestCertificate::openssl(const QStringList& arguments) const
{
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << "openssl" << arguments.join(u' ') << "failed:" << process.readAll();
        return false;
    }
    return true;
}

bool TestCertificate::make(Kind kind)
{
    const bool mismatch = kind == Kind::NameMismatch;
    const QString subject = mismatch ? QStringLiteral("/CN=wrong.example") : QStringLiteral("/CN=127.0.0.1");
    const QString names
        = mismatch ? QStringLiteral("subjectAltName=DNS:wrong.example") : QStringLiteral("subjectAltName=IP:127.0.0.1");
    // Every kind uses a fresh unencrypted (-nodes) 2048-bit RSA key written to key.pem.
    const QStringList key { QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                            QStringLiteral("-keyout"), keyPath() };
    // openssl ca needs its database file (index.txt, empty) and a serial file starting at 01
    // before it will sign. The request is then signed with its own key, with a one-day validity
    // that lies in the past, so the certificate is already expired.
    if (kind == Kind::Expired) {
        TestFiles::writeFile(m_dir->filePath(QStringLiteral("ca.cnf")), kCaConfig);
        TestFiles::writeFile(m_dir->filePath(QStringLiteral("index.txt")), {});
        TestFiles::writeFile(m_dir->filePath(QStringLiteral("serial")), "01\n");
        if (!openssl(QStringList { QStringLiteral("req"), QStringLiteral("-new") } + key
                     + QStringList { QStringLiteral("-subj"), subject, QStringLiteral("-addext"), names,
                                     QStringLiteral("-out"), QStringLiteral("request.csr") })
            || !openssl({ QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-selfsign"),
                          QStringLiteral("-config"), QStringLiteral("ca.cnf"), QStringLiteral("-keyfile"), keyPath(),
                          QStringLiteral("-in"), QStringLiteral("request.csr"), QStringLiteral("-out"),
                          certificatePath(), QStringLiteral("-startdate"), QStringLiteral("20200101000000Z"),
                          QStringLiteral("-enddate"), QStringLiteral("20200102000000Z") })) {
            return false;
        }
    } else if (kind == Kind::UnknownIssuer) {
        // A separate authority (ca.key, ca.pem) is created first and then signs the request.
        // -copy_extensions copy keeps the request's subjectAltName, and -CAcreateserial writes the
        // serial file that x509 needs. A client that does not trust ca.pem cannot verify the
        // certificate.
        if (!openssl({ QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                       QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=Plumoxa Test Authority") })
            || !openssl(QStringList { QStringLiteral("req"), QStringLiteral("-new") } + key
                        + QStringList { QStringLiteral("-subj"), subject, QStringLiteral("-addext"), names,
                                        QStringLiteral("-out"), QStringLiteral("request.csr") })
            || !openssl({ QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                          QStringLiteral("request.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                          QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                          QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-copy_extensions"),
                          QStringLiteral("copy"), QStringLiteral("-out"), certificatePath() })) {
            return false;
        }
    } else if (!openssl(QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + key
                        + QStringList { QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), subject,
                                        QStringLiteral("-addext"), names, QStringLiteral("-out"),
                                        certificatePath() })) {
        return false;
    }
    // An empty list means that cert.pem is missing or holds no readable PEM certificate.
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificatePath());
    if (certificates.isEmpty())
        return false;
    // The fingerprint is 32 digest bytes as uppercase hex pairs joined by colons, for example
    // "SHA256:AB:CD:…", which is 95 characters after the prefix.
    m_fingerprint = QStringLiteral("SHA256:")
        + QString::fromLatin1(certificates.first().digest(QCryptographicHash::Sha256).toHex(':').toUpper());
    return true;
}
