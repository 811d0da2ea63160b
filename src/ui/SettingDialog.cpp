/*
 * Edits one connection setting. sheet() copies the setting given by setSetting() into the fields,
 * and canOk() checks the URL, user name, password and the storable text of three fields. onOk()
 * then builds a fresh ConnectSettings from the fields and announces it. The held setting is only
 * read, never written back, so an accepted setting reaches the window only through
 * settingAccepted.
 */
#include "ui/SettingDialog.h"

#include "ui/NumberOnlyFormatter.h"
#include "util/MyUtil.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

SettingDialog::SettingDialog(QWidget* documentWindow)
    : MyBaseDialog(documentWindow)
    , m_url(new QLineEdit(panel()))
    , m_userId(new QLineEdit(panel()))
    , m_password(new QLineEdit(panel()))
    , m_description(new QLineEdit(panel()))
    , m_timeout(new QLineEdit(panel()))
    , m_keyring(new QCheckBox(MyUtil::localized("Keep the password in the desktop's keyring"), panel()))
    , m_connections(new QSpinBox(panel()))
{
    m_url->setObjectName(QStringLiteral("url"));
    m_userId->setObjectName(QStringLiteral("userId"));
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_description->setObjectName(QStringLiteral("description"));
    m_timeout->setObjectName(QStringLiteral("timeout"));
    m_timeout->setValidator(new NumberOnlyFormatter(m_timeout));
    m_connections->setObjectName(QStringLiteral("connections"));
    // QSpinBox clamps its value, so a stored count outside 1..kMaxConnections shows as the nearest
    // bound when sheet() sets it.
    m_connections->setRange(1, ConnectSettings::kMaxConnections);
    m_connections->setToolTip(MyUtil::localized("Uploads and downloads move this many files at once, each on a "
                                                "connection of its own; 1 moves one after another"));
    m_url->setMinimumWidth(360);
    form()->addRow(MyUtil::localized("Description:"), m_description);
    form()->addRow(MyUtil::localized("URL:"), m_url);
    form()->addRow(MyUtil::localized("User name:"), m_userId);
    form()->addRow(MyUtil::localized("Password:"), m_password);
    m_keyring->setObjectName(QStringLiteral("keyring"));
    // An empty label puts the check box in the field column, right under the password it concerns.
    form()->addRow(QString(), m_keyring);
    form()->addRow(MyUtil::localized("Time-out (seconds):"), m_timeout);
    form()->addRow(MyUtil::localized("Files at once:"), m_connections);
    panel()->setWindowTitle(MyUtil::localized("Connection setting"));
}

QDialog* SettingDialog::sheet()
{
    // Every field, the password included, is overwritten on each opening, so edits left by a
    // cancelled opening do not come back.
    const ConnectSettings& setting = m_setting;
    m_description->setText(setting.description());
    m_userId->setText(setting.userId());
    m_url->setText(setting.urlString());
    m_password->setText(setting.password());
    m_keyring->setChecked(setting.isPasswordInKeyring());
    m_timeout->setText(setting.timeoutText());
    m_connections->setValue(setting.connections());
    focusTo(m_description);
    return panel();
}

bool SettingDialog::canOk()
{
    const char* refusal = nullptr;
    // The tests run in order and only the first failure is reported: a bad URL together with an
    // empty user name shows only the URL message.
    if (!MyUtil::isValidHttpProtocol(m_url->text()))
        refusal = "Invalid URL";
    else if (MyUtil::trim(m_userId->text()).isEmpty())
        refusal = "Input user name";
    else if (MyUtil::trim(m_password->text()).isEmpty())
        refusal = "Input password";
    else if (!ConnectSettings::isStorableText(m_description->text()) || !ConnectSettings::isStorableText(m_url->text())
             || !ConnectSettings::isStorableText(m_userId->text()))
        refusal = "a setting holds a control character, which a document cannot keep";
    if (!refusal)
        return true;
    MyUtil::messageBoxInternational(refusal);
    // Whichever test failed, the address is where the user starts again.
    focusTo(m_url);
    return false;
}

void SettingDialog::onOk()
{
    ConnectSettings setting;
    setting.setDescription(m_description->text());
    setting.setUrl(m_url->text());
    setting.setUserId(m_userId->text());
    setting.setPassword(m_password->text());
    setting.setPasswordInKeyring(m_keyring->isChecked());
    // A timeout that does not parse becomes 0 here.
    setting.setTimeout(m_timeout->text().toDouble());
    setting.setConnections(m_connections->value());
    emit settingAccepted(setting);
}
