#pragma once

#include <QObject>
#include <QString>

class DocumentWindow;

// Remembers the layout of a document's window between runs, in the settings under the document's
// file: the window's size and place, the split between tree and table, the table's column widths
// and the sort of the listing last shown, which the first listing shown after reopening takes
// again. A window with nothing remembered opens wide enough for every column.
class WindowLayout final : public QObject
{
    Q_OBJECT

public:
    explicit WindowLayout(DocumentWindow& window);

    // The settings group of a document file; empty for a document without a file.
    static QString settingsGroup(const QString& documentPath);
    void restore();
    void save() const;

private:
    // Widens the columns their titles or dates would not fit.
    void widenColumns();
    // Widens a window shown for the first time until the table shows every column whole.
    void fitWindow();
    // The first listing shown takes the remembered sort.
    void applySort();
    void sortShown(const QString& key, bool ascending);
    void recordSort(int column, Qt::SortOrder order);

    DocumentWindow& m_window;
    QString m_sortKey;
    bool m_ascending = true;
    bool m_sortPending = false;
};
