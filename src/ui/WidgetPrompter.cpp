/*
 * Answers the Prompter questions with Qt dialogs built and run on the GUI thread. Every question
 * goes through onGuiThread, which reads the calling thread's window before crossing threads. It
 * then hands the dialog lambda that window, or the active one, with a matching modality, and the
 * lambda's return value comes back as the answer. Each box is a local object run with exec(), and
 * its answer is read from which button was clicked, so closing it gives whatever the code maps a
 * missing click to.
 */
#include "ui/WidgetPrompter.h"

#include "ui/FileOrFolderDialog.h"
#include "util/MyUtil.h"
#include "util/OnThread.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// One value per thread, so each worker names its own window; the QPointer turns null if that
// window is destroyed, and questions then fall back to the active window.
thread_local QPointer<QWidget> t_threadWindow;

// Runs the question on the GUI thread, with the window it belongs to (the calling thread's, or
// the active one); a worker waits for it there.
template<typename Answer, typename Ask> Answer onGuiThread(Ask ask)
{
    // Copied here on the calling thread because the lambda runs on the GUI thread, where
    // t_threadWindow would hold that thread's own value.
    const QPointer<QWidget> owner = t_threadWindow;
    return onThreadOf(*qApp, [&owner, &ask]() -> Answer {
        QWidget* window = owner ? owner.data() : QApplication::activeWindow();
        // A named window gets WindowModal, blocking only it; without one the box blocks the whole
        // application.
        return ask(window, Qt::WindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal));
    });
}

// A box with one button: text is its main line, informative the lines below it.
void showMessage(QMessageBox::Icon icon, const QString& text, const QString& informative)
{
    // The bool only fits onGuiThread's Answer type; a message has nothing to answer.
    onGuiThread<bool>([&](QWidget* window, Qt::WindowModality modality) {
        QMessageBox box(window);
        box.setWindowModality(modality);
        box.setIcon(icon);
        box.setWindowTitle(QString::fromLatin1(MyUtil::kProductName));
        box.setText(MyUtil::printable(text, true));
        box.setInformativeText(MyUtil::printable(informative, true));
        // The single button reads "OK" in every language.
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.exec();
        return true;
    });
}

// Qt's own file panel, starting at start; the chosen path, null when cancelled.
QString chosenFile(const QString& start, QFileDialog::AcceptMode acceptMode, QFileDialog::FileMode fileMode,
                   const QStringList& nameFilters)
{
    return onGuiThread<QString>([&](QWidget* window, Qt::WindowModality modality) {
        QFileDialog dialog(window, QString(), start);
        dialog.setWindowModality(modality);
        dialog.setAcceptMode(acceptMode);
        dialog.setFileMode(fileMode);
        if (!nameFilters.isEmpty())
            dialog.setNameFilters(nameFilters);
        // A rejected dialog and an accepted one with no selection both give a null string;
        // otherwise only the first selected path is returned.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    });
}

} // namespace

void WidgetPrompter::setThreadWindow(QWidget* window)
{
    // Changes only the calling thread's value; null sends its later questions to the active
    // window.
    t_threadWindow = window;
}

void WidgetPrompter::messageBox(const QString& message, const QString& title)
{
    // The arguments swap here: the title becomes the box's main text and the message its
    // informative text, whereas failureBox passes them in the order given.
    showMessage(QMessageBox::Information, title, message);
}

void WidgetPrompter::failureBox(const QString& message, const QString& cause)
{
    showMessage(QMessageBox::Warning, message, cause);
}

bool WidgetPrompter::askYesNo(const QString& question, const QString& title)
{
    return onGuiThread<bool>([&](QWidget* window, Qt::WindowModality modality) {
        QMessageBox box(window);
        box.setWindowModality(modality);
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QString::fromLatin1(MyUtil::kProductName));
        box.setText(MyUtil::printable(title, true));
        box.setInformativeText(MyUtil::printable(question, true));
        QPushButton* yes = box.addButton(MyUtil::localized("Yes"), QMessageBox::YesRole);
        box.addButton(MyUtil::localized("No"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.exec();
        // Only a click on Yes gives true; No, Escape and closing the box all give false.
        return box.clickedButton() == yes;
    });
}

Prompter::SaveChoice WidgetPrompter::askSaveChanges(const QString& question)
{
    return onGuiThread<SaveChoice>([&](QWidget* window, Qt::WindowModality modality) {
        QMessageBox box(window);
        box.setWindowModality(modality);
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QString::fromLatin1(MyUtil::kProductName));
        box.setText(MyUtil::printable(question, true));
        QPushButton* save = box.addButton(MyUtil::localized("Save"), QMessageBox::AcceptRole);
        QPushButton* discard = box.addButton(MyUtil::localized("Don't Save"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(MyUtil::localized("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(save);
        // Escape and the close button keep the document open with its changes.
        box.setEscapeButton(cancel);
        box.exec();
        // Any outcome that is neither Save nor Don't Save, Escape included, gives Cancel.
        if (box.clickedButton() == save)
            return SaveChoice::Save;
        return box.clickedButton() == discard ? SaveChoice::Discard : SaveChoice::Cancel;
    });
}

Prompter::UploadChoice WidgetPrompter::askUploadChange(const QString& question)
{
    return onGuiThread<UploadChoice>([&](QWidget* window, Qt::WindowModality modality) {
        QMessageBox box(window);
        box.setWindowModality(modality);
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QString::fromLatin1(MyUtil::kProductName));
        box.setText(MyUtil::printable(question, true));
        QPushButton* always = box.addButton(MyUtil::localized("Always for this file"), QMessageBox::AcceptRole);
        QPushButton* yes = box.addButton(MyUtil::localized("Yes"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(MyUtil::localized("No"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        // Escape and the close button upload nothing.
        box.setEscapeButton(no);
        box.exec();
        // Always is tested first; anything other than Always or Yes, including Escape through No,
        // gives No.
        if (box.clickedButton() == always)
            return UploadChoice::Always;
        return box.clickedButton() == yes ? UploadChoice::Yes : UploadChoice::No;
    });
}

Prompter::SkipOrOverwrite WidgetPrompter::askSkipOrOverwrite(const QString& path)
{
    return onGuiThread<SkipOrOverwrite>([&](QWidget* window, Qt::WindowModality modality) {
        QMessageBox box(window);
        box.setWindowModality(modality);
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QString::fromLatin1(MyUtil::kProductName));
        box.setText(MyUtil::internationalFormat("same path exist", MyUtil::printable(path)));
        QPushButton* skip = box.addButton(MyUtil::localized("Skip"), QMessageBox::RejectRole);
        QPushButton* overwrite = box.addButton(MyUtil::localized("Overwrite"), QMessageBox::AcceptRole);
        box.setDefaultButton(skip);
        // Parented to the box so it lives exactly as long as the box, and read after exec() to
        // carry the choice over to the remaining files.
        auto* same = new QCheckBox(MyUtil::localized("Do the same for the rest"), &box);
        box.setCheckBox(same);
        box.exec();
        // Only an explicit Overwrite replaces anything; closing the box skips.
        return SkipOrOverwrite { box.clickedButton() != overwrite, same->isChecked() };
    });
}

QString WidgetPrompter::askPassword(const QString& question, const QString& why)
{
    return onGuiThread<QString>([&](QWidget* window, Qt::WindowModality modality) {
        QInputDialog dialog(window);
        dialog.setWindowModality(modality);
        dialog.setWindowTitle(QString::fromLatin1(MyUtil::kProductName));
        // The question and its reason sit on separate lines, with a blank line before the field's
        // "Password:" label.
        dialog.setLabelText(MyUtil::printable(question, true) + u'\n' + MyUtil::printable(why, true) + u"\n\n"
                            + MyUtil::localized("Password:"));
        dialog.setTextEchoMode(QLineEdit::Password);
        return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
    });
}

Prompter::TrustChoice WidgetPrompter::askTrustCertificate(const CertificateQuestion& question)
{
    return onGuiThread<TrustChoice>([&](QWidget* window, Qt::WindowModality modality) {
        QMessageBox box(window);
        box.setWindowModality(modality);
        // A changed certificate gets the critical icon; one that is merely untrusted gets a
        // warning.
        box.setIcon(question.isChange() ? QMessageBox::Critical : QMessageBox::Warning);
        box.setWindowTitle(QString::fromLatin1(MyUtil::kProductName));
        box.setText(MyUtil::printable(question.text(), true));
        box.setInformativeText(MyUtil::printable(question.details(), true));
        // The fingerprint and the rest may be copied, to compare with the server's own.
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);
        QPushButton* always = box.addButton(MyUtil::localized("Trust always"), QMessageBox::AcceptRole);
        QPushButton* once = box.addButton(MyUtil::localized("Trust once"), QMessageBox::AcceptRole);
        QPushButton* cancel = box.addButton(MyUtil::localized("Cancel"), QMessageBox::RejectRole);
        // Cancel is the default as well as the escape button, so pressing Enter alone refuses
        // rather than trusts.
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == always)
            return TrustChoice::Always;
        // Only the two trust buttons give trust; every other outcome is Refuse.
        return box.clickedButton() == once ? TrustChoice::Once : TrustChoice::Refuse;
    });
}

QString WidgetPrompter::chooseOpenPath(const QString& directory)
{
    return onGuiThread<QString>([&](QWidget* window, Qt::WindowModality modality) {
        // The result of exec() is ignored; chosenPath() is read whatever the dialog ended with.
        FileOrFolderDialog dialog(window, directory, QFileDialog::AcceptOpen);
        dialog.setWindowModality(modality);
        dialog.exec();
        return dialog.chosenPath();
    });
}

QString WidgetPrompter::chooseDocumentPath(const QString& directory, const QString& extension)
{
    // One existing file; a folder only opens to show what it holds.
    return chosenFile(
        directory, QFileDialog::AcceptOpen, QFileDialog::ExistingFile,
        { MyUtil::internationalFormat("Plumoxa documents (*.%@)", extension), MyUtil::localized("All files (*)") });
}

QString WidgetPrompter::chooseSaveFolderPath(const QString& directory, const QString& proposedName)
{
    return onGuiThread<QString>([&](QWidget* window, Qt::WindowModality modality) {
        // With a proposed name the dialog starts on directory/name, so "docs" and "a.txt" give
        // "docs/a.txt"; an empty name starts on the directory alone.
        FileOrFolderDialog dialog(window, proposedName.isEmpty() ? directory : directory + u'/' + proposedName,
                                  QFileDialog::AcceptSave);
        dialog.setWindowModality(modality);
        dialog.exec();
        return dialog.chosenPath();
    });
}

QString WidgetPrompter::chooseSavePath(const QString& directory, const QString& proposedName)
{
    // The start is joined as in chooseSaveFolderPath; AnyFile allows a path that does not exist
    // yet, and no name filters are set.
    const QString start = proposedName.isEmpty() ? directory : directory + u'/' + proposedName;
    return chosenFile(start, QFileDialog::AcceptSave, QFileDialog::AnyFile, {});
}
