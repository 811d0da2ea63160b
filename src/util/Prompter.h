#pragma once

#include "util/CertificateQuestion.h"

#include <QString>

#include <memory>

// Every message and question to the user goes through the installed Prompter: the desktop
// application installs one that shows windows on the GUI thread, the command-line client one for
// the terminal, tests one that records what was asked. Implementations may be called from any
// thread and block the caller until the user has answered.
class Prompter
{
public:
    virtual ~Prompter() = default;

    // A message with a single "OK" button; the title is the main text, the message below it.
    virtual void messageBox(const QString& message, const QString& title) = 0;
    // A failure: the message, and what caused it (the system's or a server's own words, or
    // ours). By default one message, "message: cause".
    virtual void failureBox(const QString& message, const QString& cause);
    // A question with the buttons "Yes" (the default) and "No"; true for Yes.
    virtual bool askYesNo(const QString& question, const QString& title) = 0;

    enum class SaveChoice { Save, Discard, Cancel };
    // A document with unsaved changes is about to close: save it first, close it without the
    // changes, or keep it open. Escape and closing the question keep it open. By default the
    // document stays open: nobody could answer, so nothing is thrown away.
    virtual SaveChoice askSaveChanges(const QString& question);

    enum class UploadChoice { Always, Yes, No };
    // The local copy of a remote file changed: upload it, now and at every later change without
    // asking again, only now, or not. By default not: nobody could answer, so the server's file
    // stays as it is.
    virtual UploadChoice askUploadChange(const QString& question);

    // The password of an account that its keyring did not give; why says what the keyring
    // answered. Null when cancelled; by default null: nobody could type it.
    virtual QString askPassword(const QString& question, const QString& why);

    enum class TrustChoice { Always, Once, Refuse };
    // A server's certificate did not verify: trust it always (remembered for its host and port),
    // for this session only, or refuse the connection. By default refused: nobody could look at it.
    virtual TrustChoice askTrustCertificate(const CertificateQuestion& question);

    struct SkipOrOverwrite
    {
        bool skip = true;
        bool applyToAll = false; // the same answer for the rest of the operation
    };
    // A name conflict: the item at path (remote name or local path) exists already.
    virtual SkipOrOverwrite askSkipOrOverwrite(const QString& path) = 0;
    // A local file or folder to open, starting in directory; null when the user cancels.
    virtual QString chooseOpenPath(const QString& directory) = 0;
    // A document file to open, starting in directory and offering the files whose names end in
    // .extension; null when cancelled. By default the plain open question.
    virtual QString chooseDocumentPath(const QString& directory, const QString& extension);
    // A local place to save to, starting in directory with a proposed name; null when cancelled.
    virtual QString chooseSavePath(const QString& directory, const QString& proposedName) = 0;
    // The same for a folder to save: a folder that exists may be chosen, to merge into. By
    // default the plain save question.
    virtual QString chooseSaveFolderPath(const QString& directory, const QString& proposedName);

    // The prompter in use; until one is installed, messages go to the log and questions are
    // answered No.
    static Prompter& instance();
    // Installs a prompter for the rest of the process (or until the next install); returns the
    // previous one.
    static std::unique_ptr<Prompter> install(std::unique_ptr<Prompter> prompter);
};
