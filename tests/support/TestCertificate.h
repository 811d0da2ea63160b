#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;

// A server certificate and its key made by openssl for a test, in a temporary folder of its own:
//
//   TestCertificate cert(TestCertificate::Kind::SelfSigned);
//   QVERIFY(cert.isValid());
//   ServerFixture server({ "--tls-cert", cert.certificatePath(), "--tls-key", cert.keyPath() });
//   cert.fingerprint();   // "SHA256:AB:CD:..."
class TestCertificate
{
public:
    enum class Kind {
        SelfSigned, // for 127.0.0.1, valid now
        Expired, // for 127.0.0.1, valid for one day of 2020
        NameMismatch, // for wrong.example, valid now
        UnknownIssuer, // for 127.0.0.1, signed by a test authority nobody trusts
    };

    explicit TestCertificate(Kind kind);
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    bool isValid() const { return !m_fingerprint.isEmpty(); }
    QString certificatePath() const;
    QString keyPath() const;
    QString fingerprint() const { return m_fingerprint; }
    // plumoxa-server's options that serve it.
    QStringList serverOptions() const;

private:
    bool make(Kind kind);
    bool openssl(const QStringList& arguments) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_fingerprint;
};
