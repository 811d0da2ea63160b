#pragma once

#include "util/Prompter.h"

#include <QString>

// Messages on standard error, one line each; questions on the terminal when there is one.
class TerminalPrompter final : public Prompter
{
public:
    // A certificate the command line trusts already (--trust-certificate): where and which.
    struct CertificateToTrust
    {
        QString host;
        int port = 0;
        QString fingerprint;
    };
    TerminalPrompter() = default;
    explicit TerminalPrompter(CertificateToTrust certificateToTrust);

    void messageBox(const QString& message, const QString& title) override;
    bool askYesNo(const QString& question, const QString& title) override;
    SkipOrOverwrite askSkipOrOverwrite(const QString& path) override;
    // The certificate given on the command line is trusted always; any other is asked about on
    // the terminal (No by default) and refused without one.
    TrustChoice askTrustCertificate(const CertificateQuestion& question) override;
    // The command line names its files itself: no panels.
    QString chooseOpenPath(const QString& directory) override;
    QString chooseSavePath(const QString& directory, const QString& proposedName) override;

    static bool isInteractive();
    // A line typed on the terminal, without echo; null when there is no terminal.
    static QString readHidden(const QString& prompt);
    static void printError(const QString& text);

private:
    static QString askLine(const QString& prompt);

    CertificateToTrust m_certificateToTrust;
};
