/*
 * A save-mode Qt file dialog whose accept ends the dialog on a selected existing folder rather
 * than entering it; chosenPath then reads the first selected path.
 */
#include "ui/FolderTargetDialog.h"

#include <QFileInfo>

FolderTargetDialog::FolderTargetDialog(QWidget* parent, const QString& start)
    : QFileDialog(parent, QString(), start)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
}

QString FolderTargetDialog::chosenPath() const
{
    // A dialog that was cancelled or is still open yields a null string.
    if (result() != QDialog::Accepted)
        return {};
    const QStringList chosen = selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

void FolderTargetDialog::accept()
{
    const QStringList chosen = selectedFiles();
    if (chosen.size() == 1 && QFileInfo(chosen.first()).isDir()) {
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}
