/*
 * Adapts a shared FileDisplayCollection to a Qt table model: rows and cell texts are read from the
 * listing on demand, and edits and header clicks are passed back to it. Anything that may reorder
 * or replace rows is wrapped in a model reset, so attached views and the filter proxy drop their
 * row mappings. Changes that keep rows in place emit dataChanged. A column's number is its
 * FileDisplay::Column value.
 */
#include "ui/FileTableModel.h"

#include "util/MyUtil.h"

FileTableModel::FileTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{ }

QString FileTableModel::columnIdentifier(int column)
{
    // Columns out of range, such as -1 or kColumnCount, map to a null identifier.
    return column >= 0 && column < FileDisplay::kColumnCount ? FileDisplay::columnIdentifier(Column(column))
                                                             : QString();
}

int FileTableModel::columnOf(const QString& identifier)
{
    const Column column = FileDisplay::columnOf(identifier);
    // Column::Other stands for an unknown identifier and is reported as -1.
    return column == Column::Other ? -1 : int(column);
}

void FileTableModel::setIcons(const QIcon& folder, const QIcon& document)
{
    m_folderIcon = folder;
    m_documentIcon = document;
    // Only the icon column's decoration changes; an empty table has no valid index to report.
    if (rowCount() > 0)
        emit dataChanged(index(0, column(Column::Icon)), index(rowCount() - 1, column(Column::Icon)),
                         { Qt::DecorationRole });
}

void FileTableModel::setDataSource(std::shared_ptr<FileDisplayCollection> listing)
{
    if (listing == m_listing)
        return;
    // The pointer is swapped between begin and end, so views never count one listing's rows
    // against another. Passing the same listing again skips the reset, which keeps the selection.
    beginResetModel();
    m_listing = std::move(listing);
    endResetModel();
}

void FileTableModel::beginChange()
{
    beginResetModel();
}

void FileTableModel::endChange()
{
    endResetModel();
}

void FileTableModel::refreshCells()
{
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, FileDisplay::kColumnCount - 1));
}

FileDisplay* FileTableModel::entryAt(int row) const
{
    return m_listing ? m_listing->displayObjectAtIndex(row) : nullptr;
}

void FileTableModel::shouldEdit(const QModelIndex& index)
{
    if (m_listing && index.isValid())
        m_listing->shouldEdit(columnIdentifier(index.column()), index.row());
}

std::optional<FileDisplayCollection::SortIndicator> FileTableModel::sortByColumn(int column)
{
    // The icon column cannot be sorted, and with no listing there is nothing to sort.
    if (!m_listing || column == FileTableModel::column(Column::Icon))
        return std::nullopt;
    // The listing reorders itself inside the reset, so every row index held by a view is
    // discarded.
    beginResetModel();
    auto indicator = m_listing->didClickTableColumn(columnIdentifier(column));
    endResetModel();
    return indicator;
}

int FileTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_listing)
        return 0;
    return int(m_listing->numberOfRows());
}

int FileTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FileDisplay::kColumnCount;
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const
{
    // A row at or past the listing's count yields an empty value instead of reaching
    // displayObjectAtIndex.
    if (!index.isValid() || !m_listing || index.row() >= rowCount())
        return {};
    const FileDisplay* entry = m_listing->displayObjectAtIndex(index.row());
    // The icon column has no text, only a folder or document icon chosen by isDirectory.
    if (index.column() == column(Column::Icon)) {
        if (role == Qt::DecorationRole)
            return entry->isDirectory() ? m_folderIcon : m_documentIcon;
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return m_listing->objectValue(columnIdentifier(index.column()), index.row());
    case Qt::EditRole:
        // A link is displayed with its target but renamed under its own name.
        if (index.column() == column(Column::Name))
            return entry->fileTitle();
        return m_listing->objectValue(columnIdentifier(index.column()), index.row());
    case Qt::TextAlignmentRole:
        if (index.column() == column(Column::Size))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display headers after the icon column get a title, their localized
    // identifier; the icon column stays blank.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section <= column(Column::Icon)
        || section >= FileDisplay::kColumnCount)
        return {};
    return MyUtil::localized(columnIdentifier(section));
}

Qt::ItemFlags FileTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && (index.column() == column(Column::Name) || index.column() == column(Column::Mode)))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool FileTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_listing || index.row() >= rowCount())
        return false;
    // Keeps the listing alive through setObjectValue even if that call replaces m_listing.
    const auto keep = m_listing;
    const QString identifier = columnIdentifier(index.column());
    // Only a permission change of a listing sorted by mode moves rows here; a rename re-lists
    // the listing, and the re-listing announces itself.
    const bool resorts = index.column() == column(Column::Mode) && m_listing->sortKey() == identifier;
    if (resorts)
        beginResetModel();
    const std::optional<qsizetype> select = m_listing->setObjectValue(value.toString(), identifier, index.row());
    if (resorts)
        endResetModel();
    else if (index.column() == column(Column::Mode) && index.row() < rowCount())
        emit dataChanged(index, index);
    // A row returned by the listing is forwarded as rowToSelect, narrowed from qsizetype to int.
    if (select)
        emit rowToSelect(int(*select));
    return true;
}
