/*
 * Runs one name dialog for two jobs, rename and new directory, chosen by m_process before opening.
 * sheet() fills the title and field for that job, canOk() refuses an empty or invalid name with a
 * message, and onOk() announces the name together with the process.
 */
#include "ui/RenameDialog.h"

#include "ui/FileNameFormatter.h"
#include "util/MyUtil.h"

#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

RenameDialog::RenameDialog(QWidget* documentWindow)
    : MyBaseDialog(documentWindow)
    , m_title(new QLabel(panel()))
    , m_name(new QLineEdit(panel()))
{
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setValidator(new FileNameFormatter(m_name));
    m_name->setMinimumWidth(300);
    form()->addRow(m_title);
    form()->addRow(MyUtil::localized("Name:"), m_name);
}

QDialog* RenameDialog::sheet()
{
    // Any process other than kRename, including the initial 0, gets the new-directory wording and
    // an empty field.
    const bool rename = m_process == kRename;
    m_title->setText(MyUtil::localized(rename ? "ren" : "mkdir"));
    panel()->setWindowTitle(m_title->text());
    m_name->setText(rename ? m_currentName : QString());
    focusTo(m_name);
    return panel();
}

bool RenameDialog::canOk()
{
    const QString name = m_name->text();
    const char* refusal = nullptr;
    if (name.isEmpty())
        refusal = m_process == kRename ? "specify file name" : "specify directory name";
    else if (!FileNameFormatter::isValidFileName(name))
        refusal = "invalid path name";
    if (!refusal)
        return true;
    MyUtil::messageBoxInternational(refusal);
    focusTo(m_name);
    return false;
}

void RenameDialog::onOk()
{
    emit nameAccepted(m_process, m_name->text());
}
