/*
 * Hides the source rows whose entry title does not contain the filter text, ignoring case; the
 * rows are filtered again only when the text actually changes.
 */
#include "ui/FileFilterModel.h"

#include "ui/FileTableModel.h"

FileFilterModel::FileFilterModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{ }

void FileFilterModel::setFileModel(FileTableModel* model)
{
    m_model = model;
    setSourceModel(model);
}

void FileFilterModel::setNameFilter(const QString& text)
{
    if (text == m_nameFilter)
        return;
    m_nameFilter = text;
    invalidateRowsFilter();
}

bool FileFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    // No text or no model keeps every row; a row with no entry is hidden.
    if (m_nameFilter.isEmpty() || !m_model)
        return true;
    const FileDisplay* entry = m_model->entryAt(sourceRow);
    return entry && entry->fileTitle().contains(m_nameFilter, Qt::CaseInsensitive);
}
