/*
 * Keeps a window's layout in QSettings, in a group derived from the document's absolute path, so
 * only documents with a file have one. restore first widens columns to fit their titles. It then
 * either applies the stored geometry, split, column widths and sort, or defers fitWindow until the
 * window is laid out. Header sort changes are recorded as a column key and direction. A restored
 * sort waits, pending, until a model reset brings a listing and is then applied once. save writes
 * the same keys back.
 */
#include "app/WindowLayout.h"

#include "app/DocumentWindow.h"
#include "app/MyDocument.h"
#include "session/ViewController.h"
#include "ui/FileDropTableView.h"
#include "ui/FileTableModel.h"

#include "ui_MyDocument.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>

namespace {

// A date as the listings show it, at its widest.
constexpr char kWidestDate[] = "Sep 30 23:59";
// Room beside a column's text: the cell's margins and the header's sort indicator.
constexpr int kColumnPadding = 28;

} // namespace

WindowLayout::WindowLayout(DocumentWindow& window)
    : QObject(&window)
    , m_window(window)
{
    QHeaderView* header = m_window.ui().fileView->horizontalHeader();
    connect(header, &QHeaderView::sortIndicatorChanged, this, &WindowLayout::recordSort);
    // Queued, so applySort runs from the event loop after the reset and everything connected to it
    // have finished.
    connect(m_window.ui().fileView->fileModel(), &QAbstractItemModel::modelReset, this, &WindowLayout::applySort,
            Qt::QueuedConnection);
}

QString WindowLayout::settingsGroup(const QString& documentPath)
{
    if (documentPath.isEmpty())
        return {};
    // The path as one key: a settings key may not hold "/" as a plain character.
    const QByteArray path = QFileInfo(documentPath).absoluteFilePath().toUtf8();
    // Base64url uses letters, digits, "-" and "_", never "/", so the whole path is one level under
    // "windows". Making the path absolute first gives a file the same group from any working
    // directory.
    return QStringLiteral("windows/") + QString::fromLatin1(path.toBase64(QByteArray::Base64UrlEncoding));
}

void WindowLayout::restore()
{
    // This runs before the stored widths are applied, so a stored width replaces the widened one.
    // A window with nothing stored keeps the widened widths.
    widenColumns();
    const QString group = settingsGroup(m_window.document().fileName());
    QSettings settings;
    settings.beginGroup(group);
    if (group.isEmpty() || !settings.contains(QStringLiteral("geometry"))) {
        // A zero-delay timer runs fitWindow once the event loop resumes, after the window is shown
        // and laid out, so the table's width is real.
        QTimer::singleShot(0, this, &WindowLayout::fitWindow);
        return;
    }
    m_window.restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
    m_window.ui().splitView->restoreState(settings.value(QStringLiteral("split")).toByteArray());
    QHeaderView* header = m_window.ui().fileView->horizontalHeader();
    const QList<QVariant> widths = settings.value(QStringLiteral("columns")).toList();
    // The loop is bounded by both counts: six stored widths for five columns restore five. A zero,
    // negative or non-numeric width (toInt gives 0) is skipped.
    for (int column = 0; column < std::min<int>(int(widths.size()), header->count()); ++column) {
        if (const int width = widths[column].toInt(); width > 0)
            header->resizeSection(column, width);
    }
    const QString key = settings.value(QStringLiteral("sortKey")).toString();
    // A stored key is taken only if its column lies after the icon column. Missing "ascending"
    // means ascending.
    if (FileTableModel::columnOf(key) > FileTableModel::column(FileTableModel::Column::Icon)) {
        m_sortKey = key;
        m_ascending = settings.value(QStringLiteral("ascending"), true).toBool();
        m_sortPending = true;
    }
}

void WindowLayout::save() const
{
    const QString group = settingsGroup(m_window.document().fileName());
    if (group.isEmpty())
        return;
    QSettings settings;
    settings.beginGroup(group);
    settings.setValue(QStringLiteral("geometry"), m_window.saveGeometry());
    settings.setValue(QStringLiteral("split"), m_window.ui().splitView->saveState());
    QList<QVariant> widths;
    const QHeaderView* header = m_window.ui().fileView->horizontalHeader();
    for (int column = 0; column < header->count(); ++column)
        widths.append(header->sectionSize(column));
    settings.setValue(QStringLiteral("columns"), widths);
    // Without a recorded or restored sort, the sort keys stored earlier are left as they are.
    if (!m_sortKey.isEmpty()) {
        settings.setValue(QStringLiteral("sortKey"), m_sortKey);
        settings.setValue(QStringLiteral("ascending"), m_ascending);
    }
}

void WindowLayout::widenColumns()
{
    FileDropTableView* table = m_window.ui().fileView;
    QHeaderView* header = table->horizontalHeader();
    const QFontMetrics cells = table->fontMetrics();
    const QFontMetrics titles = header->fontMetrics();
    // The icon column keeps its width. For example, a title 40 px wide wants 68; a 50 px section
    // grows to 68. Columns are never narrowed.
    for (int column = FileTableModel::column(FileTableModel::Column::Icon) + 1; column < header->count(); ++column) {
        const QString title = table->model()->headerData(column, Qt::Horizontal).toString();
        int wanted = titles.horizontalAdvance(title) + kColumnPadding;
        if (column == FileTableModel::column(FileTableModel::Column::Date))
            wanted = std::max(wanted, cells.horizontalAdvance(QString::fromLatin1(kWidestDate)) + kColumnPadding);
        if (header->sectionSize(column) < wanted)
            header->resizeSection(column, wanted);
    }
}

void WindowLayout::fitWindow()
{
    // Laid out on screen now: the window grows by what the table lacks for its columns and its
    // scroll bar; the tree keeps its width.
    FileDropTableView* table = m_window.ui().fileView;
    const QHeaderView* header = table->horizontalHeader();
    // Example: sections totalling 600, a 15 px scroll bar and a 1 px frame want 617. A table 560
    // wide makes the window grow by 57.
    int wanted = table->verticalScrollBar()->sizeHint().width() + 2 * table->frameWidth();
    for (int column = 0; column < header->count(); ++column)
        wanted += header->sectionSize(column);
    if (const int lacking = wanted - table->width(); lacking > 0)
        m_window.resize(m_window.width() + lacking, m_window.height());
}

void WindowLayout::recordSort(int column, Qt::SortOrder order)
{
    // The header shows the listing's sort; none is shown while no listing is.
    // Until the remembered sort is applied, the sort shown is the new listing's own.
    if (m_sortPending || column <= FileTableModel::column(FileTableModel::Column::Icon)
        || column >= FileTableModel::column(FileTableModel::Column::Other))
        return;
    // A header change with no listing behind it is not a sort to remember.
    if (!m_window.ui().fileView->fileModel()->dataSource())
        return;
    m_sortKey = FileTableModel::columnIdentifier(column);
    m_ascending = order == Qt::AscendingOrder;
}

void WindowLayout::applySort()
{
    FileTableModel* model = m_window.ui().fileView->fileModel();
    // Resets without a listing leave the sort pending. Once it is applied, later resets do
    // nothing.
    if (!m_sortPending || !model->dataSource())
        return;
    m_sortPending = false;
    sortShown(m_sortKey, m_ascending);
}

void WindowLayout::sortShown(const QString& key, bool ascending)
{
    FileDropTableView* table = m_window.ui().fileView;
    FileTableModel* model = table->fileModel();
    const FileDisplayCollection* listing = model->dataSource();
    // A header click sorts a new column ascending and flips the column sorted by.
    const int column = FileTableModel::columnOf(key);
    // Per the comment above, two toggles reach any key and direction. From name ascending to size
    // descending, the first call gives size ascending and the second gives descending. From size
    // ascending to size descending, only the second runs, because the listing is read afresh each
    // time.
    if (listing->sortKey() != key)
        model->sortByColumn(column);
    if (listing->isAscending() != ascending)
        model->sortByColumn(column);
    table->showSortIndicator();
    // The first row is selected once the new order is shown.
    table->selectRows({ 0 });
}
