/*
 * A table view of one listing that shows its rows through a name filter and handles its own click
 * selection, drags out of the table and drops into it. Inside the view, selection works on shown
 * (filtered) rows; toward the model it uses source rows, and selectedRows, selectRows and
 * scrollToRow convert through m_filter. A press records its row and point; a later move past the
 * drag distance starts a drag out instead of stretching the selection. Drags from other
 * applications are taken only when their local files exist, and the listing decides whether to
 * accept the drop.
 */
#include "ui/FileDropTableView.h"

#include "engine/Downloader.h"
#include "model/FileDisplayCollection.h"
#include "ui/FileNameFormatter.h"
#include "ui/FileTableModel.h"
#include "ui/UiLog.h"
#ifdef PLUMOXA_XDND_DIRECT_SAVE
#include "ui/XdndDirectSave.h"
#include "util/RemotePath.h"
#endif

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace {

// Cell editors: a name takes no part of a path, a mode only octal digits.
class CellDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Only the name column's line editor gets a FileNameFormatter as its validator; every
        // other column keeps the default editor.
        if (auto* line = qobject_cast<QLineEdit*>(editor);
            line && index.column() == FileTableModel::column(FileTableModel::Column::Name))
            line->setValidator(new FileNameFormatter(line));
        return editor;
    }
};

} // namespace

FileDropTableView::FileDropTableView(QWidget* parent)
    : QTableView(parent)
{
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    // Editing starts on a click in an already selected cell or by the edit key, never on a double
    // click, which opens directories.
    setEditTriggers(SelectedClicked | EditKeyPressed);
    setShowGrid(false);
    setWordWrap(false);
    setItemDelegate(new CellDelegate(this));
    verticalHeader()->hide();
    // Rows are the font's height plus 6 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setHighlightSections(false);
    // A new listing sorts by name, ascending.
    horizontalHeader()->setSortIndicator(FileTableModel::column(FileTableModel::Column::Name), Qt::AscendingOrder);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &FileDropTableView::headerClicked);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The built-in indicator is off; paintEvent draws a frame round the viewport instead.
    setDropIndicatorShown(false);
}

void FileDropTableView::setFileModel(FileTableModel* model)
{
    m_model = model;
    m_filter.setFileModel(model);
    // The view shows the filter, not the model; m_model is kept for source rows and entries.
    setModel(&m_filter);
}

void FileDropTableView::setNameFilter(const QString& text)
{
    m_filter.setNameFilter(text);
    // Type-to-select searches the names from the current cell: there is one while rows are shown.
    if (selectionModel() && !currentIndex().isValid() && m_filter.rowCount() > 0)
        selectionModel()->setCurrentIndex(m_filter.index(0, FileTableModel::column(FileTableModel::Column::Name)),
                                          QItemSelectionModel::NoUpdate);
}

int FileDropTableView::sourceRow(const QModelIndex& index) const
{
    // -1 stands for no row, the same value a press outside the rows stores.
    return index.isValid() ? m_filter.mapToSource(index).row() : -1;
}

QModelIndex FileDropTableView::viewIndex(int row, int column) const
{
    return m_model ? m_filter.mapFromSource(m_model->index(row, column)) : QModelIndex();
}

int FileDropTableView::currentRow() const
{
    return sourceRow(currentIndex());
}

void FileDropTableView::scrollToRow(int row)
{
    const QModelIndex index = viewIndex(row, FileTableModel::column(FileTableModel::Column::Name));
    if (index.isValid())
        scrollTo(index);
}

void FileDropTableView::setDataSource(std::shared_ptr<FileDisplayCollection> listing)
{
    if (!m_model)
        return;
    // Compared before the listing is moved in; the header is redrawn only for a new listing, so
    // setting the same one again leaves it alone.
    const bool changed = listing.get() != m_model->dataSource();
    m_model->setDataSource(std::move(listing));
    if (changed)
        showSortIndicator();
}

void FileDropTableView::clearColumnImages()
{
    // Section -1 removes the indicator from every column.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

void FileDropTableView::showSortIndicator()
{
    clearColumnImages();
    const FileDisplayCollection* listing = m_model ? m_model->dataSource() : nullptr;
    if (!listing)
        return;
    const int column = FileTableModel::columnOf(listing->sortKey());
    // Only columns after the icon column show an indicator; a sort key that maps to the icon
    // column or before it shows none.
    if (column > FileTableModel::column(FileTableModel::Column::Icon))
        horizontalHeader()->setSortIndicator(column, listing->isAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void FileDropTableView::headerClicked(int section)
{
    if (m_model)
        m_model->sortByColumn(section);
    // The header flips its own indicator on a click; the listing's sort is the one to show.
    showSortIndicator();
}

// Gives the new selection of shown rows for a press, given the current one in ascending order. A
// row already selected gives nullopt, keeping the selection so several rows can be dragged; a
// press outside all rows gives an empty list. With Shift and {2,3,7} selected: row 5 gives
// {2,3,4,5,7}, row 9 gives {2,3,7,8,9}, row 0 gives {0,1,2,3,7}. Ctrl adds the row; a plain press
// selects it alone.
std::optional<QList<int>> FileDropTableView::clickSelection(const QList<int>& selected, int row,
                                                            Qt::KeyboardModifiers modifiers)
{
    if (row < 0)
        return QList<int>();
    if (selected.contains(row))
        return std::nullopt;
    QList<int> rows;
    if (modifiers & Qt::ShiftModifier) {
        if (selected.isEmpty())
            return QList<int> { row };
        const int first = selected.first();
        const int last = selected.last();
        if (row > first && row < last) {
            for (int r = first; r <= row; ++r)
                rows.append(r);
            for (const int r : selected) {
                if (r > row)
                    rows.append(r);
            }
        } else if (row > last) {
            rows = selected;
            for (int r = last + 1; r <= row; ++r)
                rows.append(r);
        } else {
            for (int r = row; r < first; ++r)
                rows.append(r);
            rows += selected;
        }
    } else if (modifiers & Qt::ControlModifier) {
        rows = selected;
        rows.append(row);
    } else {
        rows.append(row);
    }
    // Sorted and freed of duplicates, so callers get ascending rows whatever the branch appended.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QList<int> FileDropTableView::selectedRows() const
{
    QList<int> rows;
    for (const int row : selectedViewRows())
        rows.append(sourceRow(m_filter.index(row, 0)));
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<int> FileDropTableView::selectedViewRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

FileDisplay* FileDropTableView::selectedEntry() const
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty() || !m_model)
        return nullptr;
    const int current = currentRow();
    // The current row wins when it is selected; otherwise the lowest selected source row.
    return m_model->entryAt(rows.contains(current) ? current : rows.first());
}

QStringList FileDropTableView::selectedPaths() const
{
    QStringList paths;
    const FileDisplayCollection* listing = m_model ? m_model->dataSource() : nullptr;
    if (!listing)
        return paths;
    const RemotePath directory(listing->fullPath());
    for (const int row : selectedRows()) {
        if (const FileDisplay* entry = listing->displayObjectAtIndex(row))
            paths.append(directory.child(entry->fileTitleView()).toString());
    }
    return paths;
}

void FileDropTableView::selectNamed(const QStringList& localPaths)
{
    const FileDisplayCollection* listing = m_model ? m_model->dataSource() : nullptr;
    if (!listing)
        return;
    QList<int> rows;
    for (const QString& path : localPaths) {
        // Matched by file name alone, taking the first row with that name; a name missing from the
        // listing is skipped.
        const QString name = QFileInfo(path).fileName();
        for (qsizetype row = 0; row < listing->displayCount(); ++row) {
            if (listing->displayObjectAtIndex(row)->fileName() == name) {
                rows.append(int(row));
                break;
            }
        }
    }
    std::sort(rows.begin(), rows.end());
    selectRows(rows);
    if (!rows.isEmpty())
        scrollToRow(rows.first());
}

void FileDropTableView::selectRows(const QList<int>& rows)
{
    QList<int> shown;
    for (const int row : rows) {
        const QModelIndex index = viewIndex(row, 0);
        if (index.isValid())
            shown.append(index.row());
    }
    selectViewRows(shown);
}

void FileDropTableView::selectViewRows(const QList<int>& rows)
{
    if (!selectionModel() || !model())
        return;
    QItemSelection selection;
    const int lastColumn = model()->columnCount() - 1;
    for (const int row : rows) {
        // Rows out of range are skipped; each selected row spans every column.
        if (row >= 0 && row < model()->rowCount())
            selection.select(model()->index(row, 0), model()->index(row, lastColumn));
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The current cell moves to the first row's name without touching the selection, so keyboard
    // navigation starts there.
    if (!rows.isEmpty() && rows.first() >= 0 && rows.first() < model()->rowCount())
        selectionModel()->setCurrentIndex(
            model()->index(rows.first(), FileTableModel::column(FileTableModel::Column::Name)),
            QItemSelectionModel::NoUpdate);
}

void FileDropTableView::mousePressEvent(QMouseEvent* event)
{
    // Cleared on every press, so a move after an earlier press cannot start a drag.
    m_pressRow = -1;
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    m_pressRow = row;
    m_pressPoint = event->position().toPoint();
    // The rule works on the rows shown: a Shift range never takes in rows the filter hides.
    const QList<int> selected = selectedViewRows();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    // A plain press on the one selected row is the platform's: a second press there edits.
    if (modifiers == Qt::NoModifier && selected.size() == 1 && selected.first() == row) {
        QTableView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // nullopt keeps the selection: pressing one of several selected rows leaves them all ready to
    // drag.
    if (const auto rows = clickSelection(selected, row, modifiers))
        selectViewRows(*rows);
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void FileDropTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_pressRow = -1;
    // Non-left double clicks are swallowed, and the base class never sees any double click.
    if (event->button() != Qt::LeftButton || !m_model)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    FileDisplay* entry = index.isValid() ? m_model->entryAt(sourceRow(index)) : nullptr;
    if (entry && entry->asCollection())
        emit directoryDoubleClicked(entry->asCollection());
}

void FileDropTableView::mouseMoveEvent(QMouseEvent* event)
{
    // After a press on a row, moving with the button held is a drag out or nothing: it never
    // stretches the selection.
    if (m_pressRow >= 0 && (event->buttons() & Qt::LeftButton)) {
        // Manhattan distance from the press, compared with the platform's drag distance.
        if ((event->position().toPoint() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            const int row = m_pressRow;
            // Cleared before the drag so one press starts at most one drag.
            m_pressRow = -1;
            startDragOut(row);
        }
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void FileDropTableView::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressRow = -1;
    QTableView::mouseReleaseEvent(event);
}

void FileDropTableView::setDropDownload(DragOutMimeData::Download download)
{
    m_dropDownload = std::move(download);
}

std::unique_ptr<DragOutMimeData> FileDropTableView::dragOutData() const
{
    if (!m_model)
        return nullptr;
    QStringList names;
    for (const int row : selectedRows()) {
        const FileDisplay* entry = m_model->entryAt(row);
        if (!entry)
            continue;
        const QString name = entry->fileTitle();
        // Names unsafe as local file names are left out; with none left, no drag starts.
        if (Downloader::isSafeLocalName(name))
            names.append(name);
        else
            qCDebug(lcUi) << "Not dragged out, unsafe as a local name:" << entry->fileName();
    }
    if (names.isEmpty())
        return nullptr;
    return std::make_unique<DragOutMimeData>(names, m_dropDownload);
}

void FileDropTableView::startDragOut(int row)
{
    std::unique_ptr<DragOutMimeData> data = dragOutData();
    if (!data)
        return;
    auto* drag = new QDrag(this);
#ifdef PLUMOXA_XDND_DIRECT_SAVE
    if (std::shared_ptr<XdndDirectSave> directSave = XdndDirectSave::create()) {
        data->offerDirectSave([directSave] { return directSave->destinationUri(); });
        // The drag's source window owns the drag selection once the drag runs.
        QTimer::singleShot(0, drag, [directSave, name = data->proposedName()] { directSave->propose(name); });
    }
#endif
    // The pressed entry's icon, left of the pointer.
    const QIcon icon = qvariant_cast<QIcon>(
        m_filter.index(row, FileTableModel::column(FileTableModel::Column::Icon)).data(Qt::DecorationRole));
    if (!icon.isNull()) {
        drag->setPixmap(icon.pixmap(16, 16));
        // With a 16-pixel icon, a hot spot at x 28 puts the pointer 12 pixels past the icon's
        // right edge.
        drag->setHotSpot(QPoint(28, 10));
    }
    // Taken before the drag takes ownership, so the signal can hand out the data the drag now
    // owns.
    DragOutMimeData* offered = data.get();
    drag->setMimeData(data.release());
    emit dragOutStarted(offered);
    // Blocks until the drag ends; copying is the only action offered.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

bool FileDropTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    const bool editing = QTableView::edit(index, trigger, event);
    // The model is told of the edit, in source coordinates, only when the base class started an
    // editor.
    if (editing && m_model)
        m_model->shouldEdit(m_filter.mapToSource(index));
    return editing;
}

bool FileDropTableView::acceptableObject(const QMimeData& drag)
{
    const QList<QUrl> urls = drag.urls();
    return std::all_of(urls.cbegin(), urls.cend(), [](const QUrl& url) {
        // URLs that are not local files pass; a local one must exist, and a symbolic link counts
        // even when its target is gone.
        if (!url.isLocalFile())
            return true;
        const QFileInfo item(url.toLocalFile());
        return item.exists() || item.isSymLink();
    });
}

void FileDropTableView::setInDragging(bool inDragging)
{
    m_bInDragging = inDragging;
    viewport()->update();
}

void FileDropTableView::dragEnterEvent(QDragEnterEvent* event)
{
    // Entries dragged out of a window of ours are downloads, never uploads into a table. The data
    // is looked at before its file names: asking a drag out for them would start its download.
    if (event->source() || !event->mimeData() || qobject_cast<const DragOutMimeData*>(event->mimeData())
        || !acceptableObject(*event->mimeData())) {
        event->ignore();
        return;
    }
    setInDragging(true);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void FileDropTableView::dragMoveEvent(QDragMoveEvent* event)
{
    // A move is taken only after dragEnterEvent accepted the drag.
    if (!m_bInDragging) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void FileDropTableView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setInDragging(false);
    event->accept();
}

void FileDropTableView::dropEvent(QDropEvent* event)
{
    // The frame goes with the drag: a drop ends it as leaving does.
    const bool acceptable = m_bInDragging;
    setInDragging(false);
    FileDisplayCollection* listing = m_model ? m_model->dataSource() : nullptr;
    // The view only accepts the event; the listing's acceptDrop looks at the data and decides the
    // drop.
    if (!acceptable || !listing || !event->mimeData() || !listing->acceptDrop(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void FileDropTableView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (!m_bInDragging)
        return;
    QPainter painter(viewport());
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidth(2);
    painter.setPen(pen);
    // A 2-pixel frame in the highlight colour, inset by one pixel so it stays inside the viewport.
    painter.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
}
