#pragma once

#include <QFileDialog>

// A save panel for a downloaded folder: a new name makes the folder, and Save on a folder that
// exists chooses it (the download merges into it) instead of entering it; a double click still
// enters a folder. Qt's own dialog, since the native ones cannot be told this.
class FolderTargetDialog final : public QFileDialog
{
    Q_OBJECT

public:
    FolderTargetDialog(QWidget* parent, const QString& start);

    // The chosen path, or null when the panel was cancelled.
    QString chosenPath() const;

public slots:
    void accept() override;
};
