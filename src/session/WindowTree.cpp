/*
 * Keeps the directory tree view in step with the session's tree of listings and turns the user's
 * picks in it into requests to the session. The view is wired once in awakeFromNib. reset and
 * expandToCurrent wrap the window's own changes in an OwnChange, so selectionChanged ignores the
 * selections those changes fire. A selection the user makes reaches the session only when canList
 * allows a command. TreeOutline lets the session's tree expand and select nodes through the
 * model's indexes.
 */
#include "session/WindowTree.h"

#include "engine/RemoteSession.h"
#include "model/OutlineView.h"

#include <QTreeView>

namespace {

// The outline as the directory tree sees it.
class TreeOutline final : public OutlineView
{
public:
    TreeOutline(QTreeView& view, DirectoryTreeModel& model)
        : m_view(view)
        , m_model(model)
    { }

    void expandItem(FileDisplayCollection& item) override
    {
        const QModelIndex index = m_model.indexOf(&item);
        // A node the model cannot place gets no index and is passed over, so the expansion stops
        // short instead of failing.
        if (index.isValid())
            m_view.expand(index);
    }
    void selectItem(FileDisplayCollection& item) override
    {
        const QModelIndex index = m_model.indexOf(&item);
        if (!index.isValid())
            return;
        // ClearAndSelect leaves this node as the only selection, as the single-selection mode set
        // in awakeFromNib expects.
        m_view.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }

private:
    QTreeView& m_view;
    DirectoryTreeModel& m_model;
};

} // namespace

WindowTree::WindowTree(RemoteSession& session, std::function<bool()> canList, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_canList(std::move(canList))
    , m_model(session.tree())
{ }

WindowTree::~WindowTree() = default;

void WindowTree::awakeFromNib(QTreeView* view)
{
    m_view = view;
    m_view->setModel(&m_model);
    m_view->setHeaderHidden(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &WindowTree::selectionChanged);
    // Collapsing forgets that a node was listed, so opening it again may list it anew.
    connect(m_view, &QTreeView::collapsed, &m_model, &DirectoryTreeModel::forgetFetched);
    connect(m_view, &QTreeView::expanded, &m_model, &DirectoryTreeModel::nodeOpened);
}

void WindowTree::reset(const std::function<void()>& change)
{
    const OwnChange own(*this);
    // The model drops its cached links here; the view must not use indexes of the old tree while
    // change runs.
    m_model.beginReset();
    change();
    m_model.endReset();
}

void WindowTree::expandToCurrent()
{
    if (!m_view)
        return;
    const OwnChange own(*this);
    TreeOutline outline(*m_view, m_model);
    m_session.tree().expandOutlineView(outline);
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    // The session's tree made the selection; only the scrolling is left to the view.
    if (!selected.isEmpty())
        m_view->scrollTo(selected.first());
}

void WindowTree::selectionChanged()
{
    if (m_ownChanges > 0 || !m_canList())
        return;
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    FileDisplayCollection* node = m_model.node(selected.first());
    if (!node)
        return;
    // Keeps the node alive until this method returns, whatever shouldSelectItem does to the tree
    // that holds it.
    const auto keep = node->shared_from_this();
    m_session.tree().shouldSelectItem(node);
}
