/*
 * Sets up Qt's own file dialog from the accept mode, and makes accepting a single selected folder
 * end the dialog instead of entering it.
 */
#include "ui/FileOrFolderDialog.h"

#include <QFileInfo>

FileOrFolderDialog::FileOrFolderDialog(QWidget* parent, const QString& start, QFileDialog::AcceptMode mode)
    : QFileDialog(parent, QString(), start)
{
    setOption(QFileDialog::DontUseNativeDialog);
    // Opening needs one existing file; saving takes any name, existing or new.
    setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    setAcceptMode(mode);
}

QString FileOrFolderDialog::chosenPath() const
{
    if (result() != QDialog::Accepted)
        return {};
    const QStringList chosen = selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

void FileOrFolderDialog::accept()
{
    const QStringList chosen = selectedFiles();
    // QFileDialog::accept would enter a selected directory; QDialog::accept ends the dialog as
    // Accepted, so chosenPath returns the folder.
    if (chosen.size() == 1 && QFileInfo(chosen.first()).isDir()) {
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}
