#pragma once

#include "ui/MyBaseDialog.h"

class QLabel;

// A new name: for the selected entry (process 1, rename) or for a new directory (any other).
class RenameDialog final : public MyBaseDialog
{
    Q_OBJECT

public:
    static constexpr unsigned kRename = 1;
    static constexpr unsigned kMakeDirectory = 2;

    explicit RenameDialog(QWidget* documentWindow);

    unsigned process() const { return m_process; }
    void setProcess(unsigned process) { m_process = process; }
    // The name a rename starts from.
    void setCurrentName(const QString& name) { m_currentName = name; }

    QLabel* titleLabel() const { return m_title; }
    QLineEdit* nameField() const { return m_name; }

signals:
    // An accepted name, for the process the dialog was opened for.
    void nameAccepted(unsigned process, const QString& name);

protected:
    QDialog* sheet() override;
    bool canOk() override;
    void onOk() override;

private:
    unsigned m_process = 0;
    QString m_currentName;
    QLabel* m_title;
    QLineEdit* m_name;
};
