#pragma once

#include <QObject>
#include <QPoint>

#include <memory>

class DocumentWindow;
class QMenu;

// The context menus of the file table and the directory tree. A press of the right button acts
// on what is under the pointer: a row outside the selection becomes the selection, a press
// below the rows clears it, a directory of the tree is opened. From the keyboard (the menu key,
// Shift+F10) the menu acts on the selection as it is. Each item is the main menu's own action,
// so it is enabled by the same rule.
class ContextMenus final : public QObject
{
    Q_OBJECT

public:
    explicit ContextMenus(DocumentWindow& window);

    // The menus for a point of the view's viewport; the caller shows and owns them.
    std::unique_ptr<QMenu> tableMenu(const QPoint& position, bool byMouse);
    std::unique_ptr<QMenu> treeMenu(const QPoint& position, bool byMouse);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A menu of the window's actions by name; null names are separators.
    std::unique_ptr<QMenu> menuOf(std::initializer_list<const char*> names) const;

    DocumentWindow& m_window;
};
