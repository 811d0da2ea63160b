/*
 * A dialog for a permission mode: sheet shows the mode given to setMode, canOk accepts exactly
 * three digits from 0 to 7 (755, not 75 or 758) and otherwise warns and refocuses, and onOk emits
 * the text.
 */
#include "ui/ChmodDialog.h"

#include "ui/FromZeroToSevenFormatter.h"
#include "util/MyUtil.h"

#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>

ChmodDialog::ChmodDialog(QWidget* documentWindow)
    : MyBaseDialog(documentWindow)
    , m_mode(new QLineEdit(panel()))
{
    m_mode->setObjectName(QStringLiteral("mode"));
    m_mode->setValidator(new FromZeroToSevenFormatter(m_mode));
    form()->addRow(MyUtil::localized("Mode:"), m_mode);
    panel()->setWindowTitle(MyUtil::localized("chmod"));
}

QDialog* ChmodDialog::sheet()
{
    m_mode->setText(m_initialMode);
    focusTo(m_mode);
    return panel();
}

bool ChmodDialog::canOk()
{
    const QString mode = m_mode->text();
    bool valid = mode.size() == 3;
    for (const QChar c : mode)
        valid = valid && c >= u'0' && c <= u'7';
    if (valid)
        return true;
    MyUtil::messageBoxInternational("invalid mode string");
    focusTo(m_mode);
    return false;
}

void ChmodDialog::onOk()
{
    emit modeAccepted(m_mode->text());
}
