/*
 * Passes the field's text to the table's name filter on every edit and whenever a table is
 * attached, and turns Escape into a two-step key: clear the text, then return focus to the table.
 */
#include "ui/FileFilterField.h"

#include "ui/FileDropTableView.h"
#include "util/MyUtil.h"

#include <QKeyEvent>

FileFilterField::FileFilterField(QWidget* parent)
    : QLineEdit(parent)
{
    setClearButtonEnabled(true);
    setPlaceholderText(MyUtil::localized("Filter by name"));
    setAccessibleName(MyUtil::localized("Filter by name"));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_table)
            m_table->setNameFilter(text);
    });
}

void FileFilterField::setTable(FileDropTableView* table)
{
    m_table = table;
    // Text typed before the table was attached is applied at once, so the field and the table
    // agree.
    if (m_table)
        m_table->setNameFilter(text());
}

void FileFilterField::focusFilter()
{
    setFocus(Qt::ShortcutFocusReason);
    selectAll();
}

void FileFilterField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Clearing emits textChanged, which shows every row again through the lambda above.
    if (!text().isEmpty())
        clear();
    else if (m_table)
        m_table->setFocus(Qt::OtherFocusReason);
    event->accept();
}
