/*
 * Catches context-menu requests on the file table and the directory tree, first moves the
 * selection or the current directory to match a mouse press, then builds a menu of the window's
 * own named actions and runs it. eventFilter works out which view was hit and where the menu goes.
 * tableMenu and treeMenu adjust the selection, refresh the window's menus and pick a list of
 * action names, which menuOf turns into a menu. The window owns this object as its QObject child.
 */
#include "app/ContextMenus.h"

#include "app/DocumentWindow.h"
#include "session/ViewController.h"
#include "ui/FileDropTableView.h"
#include "util/MyUtil.h"

#include "ui_MyDocument.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTreeView>

ContextMenus::ContextMenus(DocumentWindow& window)
    : QObject(&window)
    , m_window(window)
{
    // Both the view and its viewport are filtered, since the request can arrive at either of them;
    // eventFilter treats them as one view.
    for (QAbstractItemView* view :
         std::initializer_list<QAbstractItemView*> { window.ui().fileView, window.ui().directoryView }) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
}

bool ContextMenus::eventFilter(QObject* watched, QEvent* event)
{
    // Every other event passes through untouched.
    if (event->type() != QEvent::ContextMenu)
        return QObject::eventFilter(watched, event);
    auto* request = static_cast<QContextMenuEvent*>(event);
    const bool byMouse = request->reason() == QContextMenuEvent::Mouse;
    FileDropTableView* table = m_window.ui().fileView;
    QTreeView* tree = m_window.ui().directoryView;
    // Anything not on the table is taken as the tree, the only other view filtered.
    const bool onTable = watched == table || watched == table->viewport();
    QAbstractItemView* view = onTable ? static_cast<QAbstractItemView*>(table) : tree;
    // From the keyboard the menu opens at the current row.
    QPoint position = view->viewport()->mapFromGlobal(request->globalPos());
    if (!byMouse) {
        const QRect current = view->visualRect(view->currentIndex());
        position = current.isValid() ? current.center() : QPoint(0, 0);
    }
    const std::unique_ptr<QMenu> menu = onTable ? tableMenu(position, byMouse) : treeMenu(position, byMouse);
    // The true below consumes the request even when no menu appears, so the view's own context
    // handling never runs.
    if (menu && !menu->isEmpty())
        menu->exec(view->viewport()->mapToGlobal(position));
    return true;
}

std::unique_ptr<QMenu> ContextMenus::tableMenu(const QPoint& position, bool byMouse)
{
    FileDropTableView* table = m_window.ui().fileView;
    const QModelIndex index = table->indexAt(position);
    // Only a mouse press moves the selection, and right-clicking a row that is already selected
    // keeps a multiple selection whole.
    if (byMouse && table->selectionModel()) {
        if (!index.isValid())
            table->clearSelection();
        else if (!table->selectionModel()->isRowSelected(index.row(), QModelIndex())) {
            table->selectionModel()->setCurrentIndex(index,
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }
    // Refreshed before the menu is built, so the shared actions are enabled for the selection just
    // set.
    m_window.updateMenus();
    const QModelIndex pointed = byMouse ? index : table->currentIndex();
    const FileDisplay* entry = nullptr;
    // An entry counts only when the pointed row is selected; otherwise the menu offers the
    // directory-wide commands.
    if (pointed.isValid() && table->selectionModel()->isRowSelected(pointed.row(), QModelIndex()))
        entry = table->selectedEntry();
    if (!entry)
        return menuOf({ "pasteAction", "pasteFromFinderAction", "addFileAction", nullptr, "makeDirectoryAction",
                        "reloadAction" });
    // Directories get the file commands minus Open and Edit.
    if (entry->isDirectory())
        return menuOf({ "retrieveFileAction", nullptr, "renameAction", "chmodAction", "removeAction", nullptr,
                        "copyAction", "cutAction", "pasteAction", nullptr, "makeDirectoryAction", "reloadAction" });
    return menuOf({ "openFileAction", "editFileAction", "retrieveFileAction", nullptr, "renameAction", "chmodAction",
                    "removeAction", nullptr, "copyAction", "cutAction", "pasteAction", nullptr, "makeDirectoryAction",
                    "reloadAction" });
}

std::unique_ptr<QMenu> ContextMenus::treeMenu(const QPoint& position, bool byMouse)
{
    QTreeView* tree = m_window.ui().directoryView;
    const QModelIndex index = tree->indexAt(position);
    // The directory under the pointer is opened, as a click would; the commands act on it.
    if (byMouse && index.isValid() && index != tree->currentIndex())
        tree->setCurrentIndex(index);
    // Enabled states follow the directory just made current.
    m_window.updateMenus();
    return menuOf({ "addFileAction", "pasteAction", "pasteFromFinderAction", nullptr, "makeDirectoryAction",
                    "reloadAction", "parentDirectoryAction" });
}

std::unique_ptr<QMenu> ContextMenus::menuOf(std::initializer_list<const char*> names) const
{
    // The window is the menu's parent, but the returned pointer owns it, and deleting the menu
    // also detaches it from the window.
    auto menu = std::make_unique<QMenu>(&m_window);
    menu->setAccessibleName(MyUtil::localized("Context menu"));
    // A name with no matching action in the window is left out silently.
    for (const char* name : names) {
        if (!name)
            menu->addSeparator();
        else if (QAction* command = m_window.action(QString::fromLatin1(name)))
            menu->addAction(command);
    }
    return menu;
}
