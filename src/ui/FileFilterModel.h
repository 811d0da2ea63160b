#pragma once

#include <QSortFilterProxyModel>

class FileTableModel;

// The rows of the file table whose names contain a text, ignoring case; all rows while the text
// is empty. It only hides rows: they keep the listing's order, and the listing, its sort and its
// count stay as they are.
class FileFilterModel final : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit FileFilterModel(QObject* parent = nullptr);

    void setFileModel(FileTableModel* model);
    QString nameFilter() const { return m_nameFilter; }
    void setNameFilter(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    FileTableModel* m_model = nullptr;
    QString m_nameFilter;
};
