#pragma once

#include "ui/DirectoryTreeModel.h"

#include <QObject>
#include <QPointer>
#include <QTreeView>

#include <functional>

class FileDisplayCollection;
class RemoteSession;

// The window's directory tree: the tree view and its model kept in step with the session's tree
// of listings. A directory the user picks in the tree is handed to the session, unless the
// window's own code changes the tree (an OwnChange is alive) or the client is not free. Lives on
// the GUI thread.
class WindowTree final : public QObject
{
    Q_OBJECT

public:
    // canList says whether the session may send a command now.
    WindowTree(RemoteSession& session, std::function<bool()> canList, QObject* parent = nullptr);
    ~WindowTree() override;

    void awakeFromNib(QTreeView* view);
    DirectoryTreeModel& model() { return m_model; }
    QTreeView* view() const { return m_view; }

    // The window's own change of the tree, during which a selection is not the user's.
    class OwnChange final
    {
    public:
        explicit OwnChange(WindowTree& tree)
            : m_tree(tree)
        {
            ++m_tree.m_ownChanges;
        }
        ~OwnChange() { --m_tree.m_ownChanges; }
        Q_DISABLE_COPY_MOVE(OwnChange)

    private:
        WindowTree& m_tree;
    };

    // Runs change, which replaces the whole tree, between the model's reset announcements.
    void reset(const std::function<void()>& change);
    // Expands the view down to the session's current directory and selects it.
    void expandToCurrent();

private:
    void selectionChanged();

    RemoteSession& m_session;
    std::function<bool()> m_canList;
    DirectoryTreeModel m_model;
    QPointer<QTreeView> m_view;
    int m_ownChanges = 0;
};
