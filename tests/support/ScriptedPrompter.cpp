/*
 * Stands in for the application's Prompter: the constructor installs itself in the slot and the
 * destructor puts back the previous occupant. Each prompt appends to a record list and dequeues
 * from its own answer queue, falling back to a fixed default (false, Discard, No, Refuse, a null
 * string or a default SkipOrOverwrite) when that queue is empty. Every member takes one mutex, so
 * prompts asked from other threads and the test thread's scripting and reading do not race.
 */
#include "support/ScriptedPrompter.h"

ScriptedPrompter::ScriptedPrompter()
{
    // The slot owns this object through the unique_ptr until the destructor takes it back and
    // releases it without deleting.
    m_previous = Prompter::install(std::unique_ptr<Prompter>(this));
}

ScriptedPrompter::~ScriptedPrompter()
{
    // Hand the slot back; the returned pointer is this object, which is being destroyed already.
    Prompter::install(std::move(m_previous)).release();
}

void ScriptedPrompter::messageBox(const QString& message, const QString& title)
{
    // title is not recorded; an empty cause is appended so messages and causes stay index-aligned.
    Q_UNUSED(title);
    QMutexLocker lock(&m_mutex);
    m_messages.append(message);
    m_causes.append(QString());
}

void ScriptedPrompter::failureBox(const QString& message, const QString& cause)
{
    QMutexLocker lock(&m_mutex);
    m_messages.append(message);
    m_causes.append(cause);
}

bool ScriptedPrompter::askYesNo(const QString& question, const QString& title)
{
    Q_UNUSED(title);
    QMutexLocker lock(&m_mutex);
    m_questions.append(question);
    // An empty queue answers No.
    return m_yesNoAnswers.isEmpty() ? false : m_yesNoAnswers.dequeue();
}

Prompter::SaveChoice ScriptedPrompter::askSaveChanges(const QString& question)
{
    QMutexLocker lock(&m_mutex);
    m_questions.append(question);
    return m_saveAnswers.isEmpty() ? SaveChoice::Discard : m_saveAnswers.dequeue();
}

Prompter::UploadChoice ScriptedPrompter::askUploadChange(const QString& question)
{
    QMutexLocker lock(&m_mutex);
    m_questions.append(question);
    return m_uploadAnswers.isEmpty() ? UploadChoice::No : m_uploadAnswers.dequeue();
}

Prompter::SkipOrOverwrite ScriptedPrompter::askSkipOrOverwrite(const QString& path)
{
    // The hook is copied and run outside the lock, so it can call members such as
    // answerSkipOrOverwrite without deadlocking on the non-recursive mutex; the panel is recorded
    // after it returns.
    std::function<void(const QString&)> hook;
    {
        QMutexLocker lock(&m_mutex);
        hook = m_conflictHook;
    }
    if (hook)
        hook(path);
    QMutexLocker lock(&m_mutex);
    m_panels.append(u"conflict:" + path);
    return m_conflictAnswers.isEmpty() ? SkipOrOverwrite {} : m_conflictAnswers.dequeue();
}

QString ScriptedPrompter::chooseOpenPath(const QString& directory)
{
    QMutexLocker lock(&m_mutex);
    m_panels.append(u"open:" + directory);
    // The three choosers share one path queue, taken in the order the panels open.
    return m_paths.isEmpty() ? QString() : m_paths.dequeue();
}

QString ScriptedPrompter::chooseDocumentPath(const QString& directory, const QString& extension)
{
    QMutexLocker lock(&m_mutex);
    // Recorded as "document:DIR|EXTENSION".
    m_panels.append(u"document:" + directory + u'|' + extension);
    return m_paths.isEmpty() ? QString() : m_paths.dequeue();
}

QString ScriptedPrompter::chooseSavePath(const QString& directory, const QString& proposedName)
{
    QMutexLocker lock(&m_mutex);
    m_panels.append(u"save:" + directory + u'|' + proposedName);
    return m_paths.isEmpty() ? QString() : m_paths.dequeue();
}

void ScriptedPrompter::answerSkipOrOverwrite(bool skip, bool applyToAll)
{
    QMutexLocker lock(&m_mutex);
    m_conflictAnswers.enqueue({ skip, applyToAll });
}

void ScriptedPrompter::onConflict(std::function<void(const QString&)> hook)
{
    QMutexLocker lock(&m_mutex);
    m_conflictHook = std::move(hook);
}

void ScriptedPrompter::answerPath(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_paths.enqueue(path);
}

QStringList ScriptedPrompter::panels() const
{
    QMutexLocker lock(&m_mutex);
    return m_panels;
}

void ScriptedPrompter::answerYesNo(bool yes)
{
    QMutexLocker lock(&m_mutex);
    m_yesNoAnswers.enqueue(yes);
}

void ScriptedPrompter::answerSaveChanges(SaveChoice choice)
{
    QMutexLocker lock(&m_mutex);
    m_saveAnswers.enqueue(choice);
}

void ScriptedPrompter::answerUploadChange(UploadChoice choice)
{
    QMutexLocker lock(&m_mutex);
    m_uploadAnswers.enqueue(choice);
}

QStringList ScriptedPrompter::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

QStringList ScriptedPrompter::causes() const
{
    QMutexLocker lock(&m_mutex);
    return m_causes;
}

QStringList ScriptedPrompter::questions() const
{
    QMutexLocker lock(&m_mutex);
    return m_questions;
}

void ScriptedPrompter::clear()
{
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
    m_causes.clear();
    m_questions.clear();
    m_yesNoAnswers.clear();
    m_saveAnswers.clear();
    m_uploadAnswers.clear();
    m_conflictAnswers.clear();
    m_paths.clear();
    m_panels.clear();
    m_trustAnswers.clear();
    m_passwords.clear();
    m_certificateQuestions.clear();
}

Prompter::TrustChoice ScriptedPrompter::askTrustCertificate(const CertificateQuestion& question)
{
    QMutexLocker lock(&m_mutex);
    m_certificateQuestions.append(question);
    return m_trustAnswers.isEmpty() ? TrustChoice::Refuse : m_trustAnswers.dequeue();
}

void ScriptedPrompter::answerTrust(TrustChoice choice)
{
    QMutexLocker lock(&m_mutex);
    m_trustAnswers.enqueue(choice);
}

QList<CertificateQuestion> ScriptedPrompter::certificateQuestions() const
{
    QMutexLocker lock(&m_mutex);
    return m_certificateQuestions;
}

QString ScriptedPrompter::askPassword(const QString& question, const QString& why)
{
    QMutexLocker lock(&m_mutex);
    // Recorded with its reason after a colon, so questions holds "question: why".
    m_questions.append(question + u": " + why);
    return m_passwords.isEmpty() ? QString() : m_passwords.dequeue();
}

void ScriptedPrompter::answerPassword(const QString& password)
{
    QMutexLocker lock(&m_mutex);
    m_passwords.enqueue(password);
}
