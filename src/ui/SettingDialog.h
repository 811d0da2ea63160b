#pragma once

#include "document/ConnectSettings.h"
#include "ui/MyBaseDialog.h"

class QCheckBox;
class QSpinBox;

// The connection setting of the document: label, URL, user name, password (in the document or the
// desktop's keyring), time-out and how many files a transfer moves at once. It opens on the setting
// given and announces the one accepted.
class SettingDialog final : public MyBaseDialog
{
    Q_OBJECT

public:
    explicit SettingDialog(QWidget* documentWindow);

    // What the next opening shows.
    void setSetting(const ConnectSettings& setting) { m_setting = setting; }

    QLineEdit* urlField() const { return m_url; }
    QLineEdit* userIdField() const { return m_userId; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* descriptionField() const { return m_description; }
    QLineEdit* timeoutField() const { return m_timeout; }
    // "Keep the password in the desktop's keyring"
    QCheckBox* keyringBox() const { return m_keyring; }
    QSpinBox* connectionsField() const { return m_connections; }

signals:
    void settingAccepted(const ConnectSettings& setting);

protected:
    QDialog* sheet() override;
    bool canOk() override;
    void onOk() override;

private:
    QLineEdit* m_url;
    QLineEdit* m_userId;
    QLineEdit* m_password;
    QLineEdit* m_description;
    QLineEdit* m_timeout;
    QCheckBox* m_keyring;
    QSpinBox* m_connections;
    ConnectSettings m_setting;
};
