#pragma once

#include "util/Prompter.h"

#include <QMutex>
#include <QQueue>
#include <QStringList>

#include <functional>

// A Prompter for tests: records every message and question, answers questions from a script
// (No when the script is empty). Installed for the lifetime of the object.
class ScriptedPrompter final : public Prompter
{
public:
    ScriptedPrompter();
    ~ScriptedPrompter() override;

    void messageBox(const QString& message, const QString& title) override;
    // Recorded as the message, its cause apart (causes()).
    void failureBox(const QString& message, const QString& cause) override;
    bool askYesNo(const QString& question, const QString& title) override;
    SaveChoice askSaveChanges(const QString& question) override;
    UploadChoice askUploadChange(const QString& question) override;
    SkipOrOverwrite askSkipOrOverwrite(const QString& path) override;
    QString chooseOpenPath(const QString& directory) override;
    QString chooseDocumentPath(const QString& directory, const QString& extension) override;
    QString chooseSavePath(const QString& directory, const QString& proposedName) override;
    TrustChoice askTrustCertificate(const CertificateQuestion& question) override;
    // Recorded as a question; answered from answerPassword (none when the script is empty).
    QString askPassword(const QString& question, const QString& why) override;

    // Called with the path at each conflict question, on the asking thread, before it is answered.
    void onConflict(std::function<void(const QString&)> hook);
    void answerYesNo(bool yes);
    // The answer to the next unsaved-changes question (Discard when the script is empty).
    void answerSaveChanges(SaveChoice choice);
    // The answer to the next changed-copy question (No when the script is empty).
    void answerUploadChange(UploadChoice choice);
    void answerSkipOrOverwrite(bool skip, bool applyToAll = false);
    void answerPassword(const QString& password);
    // The answer to the next certificate question (Refuse when the script is empty).
    void answerTrust(TrustChoice choice);
    QList<CertificateQuestion> certificateQuestions() const;
    // A null path answers as a cancelled panel.
    void answerPath(const QString& path);
    // "open:DIR", "document:DIR|EXTENSION", "save:DIR|NAME" and "conflict:PATH" for each panel and question, in order.
    QStringList panels() const;
    QStringList messages() const;
    // The cause of each message: empty for a plain message.
    QStringList causes() const;
    QStringList questions() const;
    void clear();

private:
    mutable QMutex m_mutex;
    QStringList m_messages;
    QStringList m_causes;
    QStringList m_questions;
    QQueue<bool> m_yesNoAnswers;
    QQueue<SaveChoice> m_saveAnswers;
    QQueue<UploadChoice> m_uploadAnswers;
    QQueue<SkipOrOverwrite> m_conflictAnswers;
    QQueue<QString> m_paths;
    QQueue<TrustChoice> m_trustAnswers;
    QQueue<QString> m_passwords;
    QList<CertificateQuestion> m_certificateQuestions;
    QStringList m_panels;
    std::function<void(const QString&)> m_conflictHook;
    std::unique_ptr<Prompter> m_previous;
};
