#pragma once

#include "ui/MyBaseDialog.h"

// The permission mode of the selected entry as three octal digits.
class ChmodDialog final : public MyBaseDialog
{
    Q_OBJECT

public:
    explicit ChmodDialog(QWidget* documentWindow);

    // The mode the next opening shows.
    void setMode(const QString& mode) { m_initialMode = mode; }

    QLineEdit* modeField() const { return m_mode; }

signals:
    void modeAccepted(const QString& mode);

protected:
    QDialog* sheet() override;
    bool canOk() override;
    void onOk() override;

private:
    QLineEdit* m_mode;
    QString m_initialMode;
};
