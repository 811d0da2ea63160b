#pragma once

#include "ui/MyBaseDialog.h"

#include <QString>

class FileDisplayCollection;
class FileDisplayController;

// Goes to a directory that the tree already holds, typed as its full path.
class ChangeDirectoryDialog final : public MyBaseDialog
{
    Q_OBJECT

public:
    // The typed path must name a directory of this tree.
    ChangeDirectoryDialog(const FileDisplayController& tree, QWidget* documentWindow);

    QString currentDirectory() const { return m_currentDirectry; }
    void setCurrentDirectory(const QString& directory) { m_currentDirectry = directory; }

    QLineEdit* directoryField() const { return m_dirName; }
    // The directory the typed path names (one trailing "/" is ignored), or null.
    FileDisplayCollection* fileDisplay() const;

signals:
    // The directory to go to, as the tree holds it.
    void directoryAccepted(FileDisplayCollection& directory);

protected:
    QDialog* sheet() override;
    bool canOk() override;
    void onOk() override;

private:
    const FileDisplayController& m_tree;
    QLineEdit* m_dirName;
    QString m_currentDirectry;
};
