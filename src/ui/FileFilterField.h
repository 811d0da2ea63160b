#pragma once

#include <QLineEdit>
#include <QPointer>

class FileDropTableView;

// The field above the file table whose text filters the table's rows by name as it is typed.
// Escape clears it, and a second Escape goes back to the table.
class FileFilterField final : public QLineEdit
{
    Q_OBJECT

public:
    explicit FileFilterField(QWidget* parent = nullptr);

    void setTable(FileDropTableView* table);
    // Puts the keyboard focus here with the text selected, so that typing replaces it.
    void focusFilter();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<FileDropTableView> m_table;
};
