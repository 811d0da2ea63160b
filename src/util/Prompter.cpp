/*
 * Holds the one installed Prompter and the defaults for its optional questions. Until an
 * application installs its own, a logging prompter writes messages to the "plumoxa.util" category
 * and answers every question in the way that changes nothing. The default questions show their
 * text through messageBox and return the cautious choice. So a subclass that overrides only the
 * required methods still never agrees to anything.
 */
#include "util/Prompter.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPrompter, "plumoxa.util", QtInfoMsg)

namespace {

// Used before an application has installed its own: nobody can answer, so nothing is agreed to.
class LogPrompter final : public Prompter
{
public:
    void messageBox(const QString& message, const QString& title) override
    {
        // A null title is logged as the product name, as MyUtil does.
        qCWarning(lcPrompter).noquote() << (title.isNull() ? QStringLiteral("Plumoxa") : title) << message;
    }
    bool askYesNo(const QString& question, const QString& title) override
    {
        messageBox(question, title);
        return false;
    }
    SkipOrOverwrite askSkipOrOverwrite(const QString& path) override
    {
        qCWarning(lcPrompter).noquote() << "exists already, skipped:" << path;
        // The default-constructed answer is skip, not applied to all.
        return {};
    }
    QString chooseOpenPath(const QString&) override { return {}; }
    QString chooseSavePath(const QString&, const QString&) override { return {}; }
};

std::unique_ptr<Prompter>& installed()
{
    // Created on first use, so instance() works before any install.
    static std::unique_ptr<Prompter> prompter = std::make_unique<LogPrompter>();
    return prompter;
}

} // namespace

Prompter& Prompter::instance()
{
    return *installed();
}

std::unique_ptr<Prompter> Prompter::install(std::unique_ptr<Prompter> prompter)
{
    // The previous prompter goes back to the caller; if the caller drops it, it is destroyed. So a
    // reference from instance() is good only until the next install.
    std::swap(installed(), prompter);
    return prompter;
}

QString Prompter::chooseSaveFolderPath(const QString& directory, const QString& proposedName)
{
    return chooseSavePath(directory, proposedName);
}

void Prompter::failureBox(const QString& message, const QString& cause)
{
    messageBox(message + u": " + cause, QString());
}

Prompter::SaveChoice Prompter::askSaveChanges(const QString& question)
{
    messageBox(question, QString());
    return SaveChoice::Cancel;
}

Prompter::UploadChoice Prompter::askUploadChange(const QString& question)
{
    messageBox(question, QString());
    return UploadChoice::No;
}

QString Prompter::chooseDocumentPath(const QString& directory, const QString& extension)
{
    Q_UNUSED(extension);
    return chooseOpenPath(directory);
}

Prompter::TrustChoice Prompter::askTrustCertificate(const CertificateQuestion& question)
{
    // The certificate's text and details go into one message, followed by a refusal.
    messageBox(question.text() + u'\n' + question.details(), QString());
    return TrustChoice::Refuse;
}

QString Prompter::askPassword(const QString& question, const QString& why)
{
    failureBox(question, why);
    return {};
}
