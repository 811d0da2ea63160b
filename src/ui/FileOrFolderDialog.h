#pragma once

#include <QFileDialog>

// A panel that chooses a file or a folder. To open: one existing file or one folder, Open on a
// selected folder choosing it. To save a downloaded folder: a new name, or a folder that exists
// (the download merges into it), Save on it choosing it rather than entering it. A double click
// still enters a folder. The platform's native dialogs cannot be told this, so this one is Qt's
// own.
class FileOrFolderDialog final : public QFileDialog
{
    Q_OBJECT

public:
    FileOrFolderDialog(QWidget* parent, const QString& start, QFileDialog::AcceptMode mode);

    // The chosen path, or null when the panel was cancelled.
    QString chosenPath() const;

public slots:
    void accept() override;
};
