#pragma once

#include "util/Prompter.h"

#include <QPointer>

class QWidget;

// The desktop's prompter: message boxes, questions and file panels shown by the GUI thread.
// Called from another thread, it hands the question to the GUI thread and waits for the answer;
// a thread that works for one window (a transfer's worker) names it, and its questions are then
// modal to that window only. Control characters in messages (names from a server) are shown
// escaped.
class WidgetPrompter final : public Prompter
{
public:
    // The window the calling thread's questions belong to (none: the active window).
    static void setThreadWindow(QWidget* window);

    void messageBox(const QString& message, const QString& title) override;
    // The message is the box's main text, the cause its informative text.
    void failureBox(const QString& message, const QString& cause) override;
    bool askYesNo(const QString& question, const QString& title) override;
    SaveChoice askSaveChanges(const QString& question) override;
    UploadChoice askUploadChange(const QString& question) override;
    SkipOrOverwrite askSkipOrOverwrite(const QString& path) override;
    // A password field under the question and why; Cancel, Escape and closing give none.
    QString askPassword(const QString& question, const QString& why) override;
    // "Trust always", "Trust once" and "Cancel" (the default); Escape and closing the box refuse.
    TrustChoice askTrustCertificate(const CertificateQuestion& question) override;
    QString chooseOpenPath(const QString& directory) override;
    QString chooseDocumentPath(const QString& directory, const QString& extension) override;
    QString chooseSavePath(const QString& directory, const QString& proposedName) override;
    QString chooseSaveFolderPath(const QString& directory, const QString& proposedName) override;
};
