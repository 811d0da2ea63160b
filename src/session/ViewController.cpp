/*
 * Drives one window's remote session: it connects and disconnects through its RemoteSession, lists
 * directories into the file table and the directory tree, and turns clicks, menu commands and
 * dialog results into listings. The controller observes its own session from construction until
 * destruction; every change the session makes to a listing runs inside a ListingChange, so the
 * table and tree models bracket it with begin and end announcements. Nearly every user action
 * first checks isClientFree, which is false while WindowTransfers runs a long operation. Uploads,
 * downloads and pastes go to WindowTransfers, and renames and mode changes go to RemoteEdits.
 * awakeFromNib must run before anything that touches the controls, since connectButton and
 * showStatus use the status label without a null check.
 */
#include "session/ViewController.h"

#include "document/PasswordKeyring.h"
#include "session/BusyCursor.h"
#include "session/CopyBuffer.h"
#include "session/DropDownload.h"
#include "session/SessionDocument.h"
#include "session/SessionLog.h"
#include "ui/ChangeDirectoryDialog.h"
#include "ui/FileDropTableView.h"
#include "ui/SettingDialog.h"
#include "util/MyUtil.h"
#include "util/Prompter.h"

#include "ui_MyDocument.h"
#include "util/RemotePath.h"

#include <QApplication>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QUrl>

namespace {

// The announcements around a change of a listing that the views may show: the tree's (unless
// the tree model announces its own rows) and the table's when it shows that listing. The change
// is the window's own: no selection it causes is the user's.
class ListingChange final
{
public:
    // The table is announced only when it currently shows this very listing; the tree only when
    // the caller asks, because a tree model that lists a node reports its own rows. The table
    // begins first, and the destructor ends the tree first, so the two announcements nest.
    ListingChange(WindowTree& tree, FileTableModel& table, bool announceTree, FileDisplayCollection& listing)
        : m_own(tree)
        , m_table(table.dataSource() == &listing ? &table : nullptr)
        , m_tree(announceTree ? &tree.model() : nullptr)
        , m_listing(listing)
    {
        if (m_table)
            m_table->beginChange();
        if (m_tree)
            m_tree->beginRelisting(m_listing);
    }
    // The body ends the announcements; m_own is destroyed after the body has run.
    ~ListingChange()
    {
        if (m_tree)
            m_tree->endRelisting(m_listing);
        if (m_table)
            m_table->endChange();
    }
    Q_DISABLE_COPY_MOVE(ListingChange)

private:
    // Declared first, so it is built before either begin call and destroyed after both end calls:
    // the whole change counts as the window's own.
    WindowTree::OwnChange m_own;
    FileTableModel* m_table;
    DirectoryTreeModel* m_tree;
    FileDisplayCollection& m_listing;
};

// Plain HTTP to another machine: the form carries the password in clear across the network.
bool sendsPasswordInClear(const QUrl& url)
{
    // Only the http scheme can warn; https and every other scheme return false here.
    if (url.scheme() != u"http")
        return false;
    const QHostAddress address(url.host());
    return url.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0 && !address.isLoopback();
}

} // namespace

// The session reads the document's setting through a lambda each time it asks, so a setting
// accepted later is used by the next login without being pushed to the session.
ViewController::ViewController(SessionDocument& owner, CopyBuffer& copyBuffer, QObject* parent)
    : QObject(parent)
    , m_owner(owner)
    , m_session([&owner] { return owner.connectionSetting(); })
    , m_copyBuffer(copyBuffer)
    , m_tree(m_session, [this] { return isClientFree(); })
    , m_transfers(*this)
    , m_edits(*this)
{
    // Set only after every member exists; the destructor clears it again.
    m_session.setObserver(this);
    // Opening a tree node calls back into listChildren, which does nothing while disconnected or
    // busy.
    m_tree.model().setChildLister([this](FileDisplayCollection& node) { listChildren(node); });
}

ViewController::~ViewController()
{
    // connectButton disconnects when connected, but it returns without doing anything when the
    // client is not free.
    if (isConnected())
        connectButton();
    // What the session would still tell (a disconnect queued by its client) reaches no one.
    m_session.setObserver(nullptr);
}

void ViewController::setIcons(const QIcon& folder, const QIcon& document)
{
    m_tableModel.setIcons(folder, document);
    m_tree.model().setFolderIcon(folder);
}

void ViewController::awakeFromNib(Ui::MyDocument& ui, QWidget* mainWindow)
{
    // Raw pointers to controls owned by the form; they stay null until this runs, and several
    // methods test them for that.
    m_mainWindow = mainWindow;
    m_connectButton = ui.connectButton;
    m_settingButton = ui.settingButton;
    m_splitView = ui.splitView;
    m_fileView = ui.fileView;
    m_statusField = ui.statusField;

    m_transfers.awakeFromNib(ui, mainWindow);
    // The left pane gets 200 pixels and the right pane the rest, but never less than 200: a
    // 900-pixel splitter gives {200, 700}, a 300-pixel one gives {200, 200}. With these stretch
    // factors only the right pane grows on resize.
    m_splitView->setSizes({ 200, std::max(200, m_splitView->width() - 200) });
    m_splitView->setStretchFactor(0, 0);
    m_splitView->setStretchFactor(1, 1);

    m_tree.awakeFromNib(ui.directoryView);

    m_fileView->setFileModel(&m_tableModel);
    // A drag out of the table onto a local folder downloads into that folder through a
    // DropDownload built on this controller.
    m_fileView->setDropDownload([this](const QString& folder) { return DropDownload(*this).retrieveInto(folder); });
    // Pixel widths keyed by the model's column index, so they follow whatever order FileTableModel
    // gives its columns.
    static constexpr std::pair<int, int> kWidths[] = {
        { FileTableModel::column(FileTableModel::Column::Icon), 24 },
        { FileTableModel::column(FileTableModel::Column::Name), 200 },
        { FileTableModel::column(FileTableModel::Column::Owner), 80 },
        { FileTableModel::column(FileTableModel::Column::Group), 60 },
        { FileTableModel::column(FileTableModel::Column::Date), 80 },
        { FileTableModel::column(FileTableModel::Column::Size), 60 },
        { FileTableModel::column(FileTableModel::Column::Mode), 60 },
    };
    for (const auto& [column, width] : kWidths)
        m_fileView->setColumnWidth(column, width);
    connect(m_fileView, &FileDropTableView::directoryDoubleClicked, this,
            [this](FileDisplayCollection* directory) { directoryDoubleClicked(*directory); });
    // A new selection changes what the menus allow, so they recompute.
    connect(m_fileView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ViewController::stateChanged);
    connect(&m_tableModel, &FileTableModel::rowToSelect, m_fileView,
            [this](int row) { m_fileView->selectRows({ row }); });

    m_settingDialog = std::make_unique<SettingDialog>(mainWindow);
    m_cdDialogController = std::make_unique<ChangeDirectoryDialog>(tree(), mainWindow);
    // The accepted setting goes only to the document; the session picks it up at the next login
    // through its setting lambda.
    connect(m_settingDialog.get(), &SettingDialog::settingAccepted, this,
            [this](const ConnectSettings& setting) { m_owner.setConnectionSetting(setting); });
    m_edits.awakeFromNib(mainWindow);
    // The change-directory dialog lands in the same path as a double click in the table.
    connect(m_cdDialogController.get(), &ChangeDirectoryDialog::directoryAccepted, this,
            &ViewController::directoryDoubleClicked);

    connect(m_connectButton, &QPushButton::clicked, this, &ViewController::connectButton);
    connect(m_settingButton, &QPushButton::clicked, this, [this] { openSettingDialog(m_settingButton); });
    m_connectButton->setText(MyUtil::localized("Connect"));
    m_settingButton->setText(MyUtil::localized("Setting"));

    m_statusField->clear();
}

QString ViewController::statusText() const
{
    // Empty before awakeFromNib has set the label.
    return m_statusField ? m_statusField->text() : QString();
}

bool ViewController::canClose() const
{
    return !m_transfers.isRunning();
}

bool ViewController::isClientFree() const
{
    // Lending the client marks the window busy as its own operations do.
    return !m_transfers.isRunning();
}

void ViewController::setCanClose(bool canClose)
{
    m_transfers.setCanClose(canClose);
}

bool ViewController::droppedFromFinder(const QMimeData& drop, FileDisplayCollection& listing)
{
    // Only local file URLs count; a drop that carries none starts nothing and returns false.
    const QStringList paths = WindowTransfers::localPaths(drop.urls());
    if (paths.isEmpty())
        return false;
    // False as well when another operation is already running.
    return m_transfers.uploadDropped(paths, listing);
}

void ViewController::copy()
{
    // The flag false means copy; cut passes true. Passing the controller lets the buffer tell
    // which window the entries came from. With no file view the buffer gets an empty list.
    m_copyBuffer.copyData(m_fileView ? m_fileView->selectedPaths() : QStringList(), false, this);
    emit stateChanged();
}

void ViewController::cut()
{
    m_copyBuffer.copyData(m_fileView ? m_fileView->selectedPaths() : QStringList(), true, this);
    emit stateChanged();
}

void ViewController::longProcessEnded(const QString& startDirectory)
{
    // exchange clears the flag before calling, so a disconnect deferred during the operation runs
    // exactly once, now that the operation has ended.
    if (std::exchange(m_disconnectPending, false))
        disconnected();
    // After a deferred disconnect this is false, and the directory is not restored.
    if (isConnected()) {
        // A walk leaves both in the last directory it visited; the window goes on where it is.
        const FileDisplayCollection* shown = shownListing();
        // With no listing shown, the directory is the one recorded when the operation began.
        const QString directory = shown ? shown->fullPath() : startDirectory;
        tree().setCurrentDirectory(directory);
        client().setCurrentDirectory(directory);
    }
    emit stateChanged();
}

void ViewController::reloadViews()
{
    m_tableModel.refreshCells();
    if (m_tree.view())
        m_tree.view()->viewport()->update();
}

void ViewController::addDummyDirectory(FileDisplayCollection& listing, const QString& name)
{
    m_session.addDummyDirectory(listing, name);
}

void ViewController::setDataSource(std::shared_ptr<FileDisplayCollection> listing)
{
    // Before awakeFromNib there is no view, so the model takes the listing directly.
    if (m_fileView)
        m_fileView->setDataSource(std::move(listing));
    else
        m_tableModel.setDataSource(std::move(listing));
}

void ViewController::showStatus(const FileDisplayCollection& listing)
{
    // The status line shows the listing's path and its number of displayed entries.
    m_statusField->setText(MyUtil::format(MyUtil::localized("%@ [%d files]"),
                                          { listing.fullPath(), QString::number(listing.displayCount()) }));
}

void ViewController::connectButton()
{
    // Neither a login nor a disconnect while the client is busy: the status line stays too.
    if (!isClientFree())
        return;
    // Cleared before any branch, so a refused or failed login leaves no stale status.
    m_statusField->clear();
    if (isConnected()) {
        disconnected();
        return;
    }
    // Each refusal below returns before anything is sent to the server.
    if (m_owner.connectionSetting().urlString().isEmpty()) {
        MyUtil::messageBoxInternational("No connect settings");
        return;
    }
    if (m_owner.connectionSetting().isPasswordUnreadable()) {
        MyUtil::messageBoxInternational("the saved password cannot be read on this computer: enter it again");
        return;
    }
    if (!keyringPasswordAtHand())
        return;
    const QUrl url(m_owner.connectionSetting().urlString());
    // The warning does not stop the login, and it appears at most once for this controller's
    // lifetime.
    if (!m_plainHttpWarned && sendsPasswordInClear(url)) {
        m_plainHttpWarned = true;
        MyUtil::messageBox(MyUtil::format(MyUtil::localized("The password travels unencrypted to %@: the address "
                                                            "is plain HTTP. Use HTTPS where the server offers it."),
                                          { url.host() }));
    }
    bool connected = false;
    {
        BusyCursor busy;
        // The login runs inside the tree's reset so the tree is rebuilt around the new session
        // state. The result leaves the lambda through a reference, and the busy cursor ends with
        // the block.
        m_tree.reset([this, &connected] { connected = m_session.connectSession(); });
    }
    if (connected) {
        m_connectButton->setText(MyUtil::localized("Disconnect"));
        m_settingButton->setEnabled(false);
        // The tree may offer no listing; in that case the table is still set, to empty, and no
        // status is shown.
        const auto listing = tree().currentFileViewDataSource();
        setDataSource(listing);
        if (listing)
            showStatus(*listing);
    } else {
        showFailure(MyUtil::localized("connect failed"));
    }
    // Runs on success and on failure alike, so the tree matches the session either way.
    m_tree.expandToCurrent();
    emit stateChanged();
}

bool ViewController::keyringPasswordAtHand()
{
    const ConnectSettings& setting = m_owner.connectionSetting();
    // Nothing to do for an account whose password is not in the keyring, or whose password has
    // already been supplied.
    if (!setting.isPasswordInKeyring() || !setting.password().isEmpty())
        return true;
    // The keyring fills a copy, so the document's setting never receives the password; `why`
    // carries the keyring's reason into the prompt.
    ConnectSettings fromKeyring = setting;
    QString why;
    if (PasswordKeyring::fillPassword(fromKeyring, &why)) {
        m_owner.supplyPassword(fromKeyring.password());
        return true;
    }
    const QString typed = Prompter::instance().askPassword(
        MyUtil::format(MyUtil::localized("The desktop's keyring gave no password for %@ at %@."),
                       { setting.userId(), setting.urlString() }),
        why);
    // An empty password is never sent: the login waits for one.
    if (typed.isEmpty())
        return false;
    m_owner.supplyPassword(typed);
    return true;
}

void ViewController::disconnected()
{
    // The worker reads the listings it walks: they stay until it has ended.
    if (m_transfers.isRunning()) {
        // longProcessEnded picks this flag up once the operation has ended.
        m_disconnectPending = true;
        return;
    }
    // The table lets go of the listing first, then the copy buffer drops this window's entries,
    // and only then does the session disconnect inside the tree's reset.
    setDataSource(nullptr);
    m_copyBuffer.controllerDisconnect(this);
    m_tree.reset([this] { m_session.disconnectSession(); });
    m_connectButton->setText(MyUtil::localized("Connect"));
    m_settingButton->setEnabled(true);
    m_tree.expandToCurrent();
    emit stateChanged();
}

bool ViewController::fullpathListFileDisplay(FileDisplayCollection& listing)
{
    // Holds a strong reference for the whole call, so the listing outlives anything the listing
    // does to the tree.
    const auto keep = listing.shared_from_this();
    BusyCursor busy;
    return m_session.fullpathListFileDisplay(listing);
}

void ViewController::listChildren(FileDisplayCollection& node)
{
    // An opened node stays unlisted while disconnected or busy.
    if (!isConnected() || !isClientFree())
        return;
    BusyCursor busy;
    // The tree model announces the node's rows itself.
    const ListingChange change(m_tree, m_tableModel, false, node);
    // The reply names the listed node as the server's directory; the window stays where it is.
    const QString current = tree().currentDirectory();
    tree().numberOfChildrenOfItem(&node);
    tree().setCurrentDirectory(current);
    client().setCurrentDirectory(current);
}

void ViewController::directorySelectionHasChanged(FileDisplayCollection& listing)
{
    if (!isConnected())
        return;
    // Keeps the listing alive and lets the table share ownership of it.
    const auto keep = listing.sharedListing();
    if (fullpathListFileDisplay(listing) && client().commandResult()) {
        setDataSource(keep);
        // Scrolling needs at least one row; the first row is then selected.
        if (m_fileView && m_tableModel.rowCount() > 0)
            m_fileView->scrollToRow(0);
        if (m_fileView)
            m_fileView->selectRows({ 0 });
    } else {
        showFailure(MyUtil::localized("LIST failed"));
        setDataSource(nullptr);
    }
    // Checked again because listing can end the login, since the session reports a lost login
    // through disconnected().
    if (isConnected())
        showStatus(listing);
    else
        m_statusField->clear();
    emit stateChanged();
}

// Lists without moving the table's selection or touching the status line; a failure still shows a
// message and empties the table.
void ViewController::silentDirectorySelectionHasChanged(FileDisplayCollection& listing)
{
    if (!isConnected())
        return;
    if (!fullpathListFileDisplay(listing) || !client().commandResult()) {
        showFailure(MyUtil::localized("LIST failed"));
        setDataSource(nullptr);
    }
}

// The order matters: the session moves to the directory, then the directory is listed and shown,
// and only then do the tree's current directory and its expansion follow.
void ViewController::directoryDoubleClicked(FileDisplayCollection& listing)
{
    if (!isClientFree())
        return;
    const auto keep = listing.shared_from_this();
    const QString path = listing.fullPath();
    m_session.setCurrentDirectory(path);
    directorySelectionHasChanged(listing);
    tree().setCurrentDirectory(path);
    m_tree.expandToCurrent();
}

void ViewController::changeDirectory(QObject* sender)
{
    if (!isClientFree())
        return;
    // The dialog opens at the tree's current directory; its acceptance returns through
    // directoryDoubleClicked.
    m_cdDialogController->setCurrentDirectory(tree().currentDirectory());
    m_cdDialogController->openDialog(sender);
}

void ViewController::parentDirectory()
{
    if (!isClientFree())
        return;
    // Nothing happens when the parent path has no node in the tree, or when that node is not a
    // directory.
    FileDisplay* node = tree().retrieveFileDisplay(RemotePath(tree().currentDirectory()).parent().toString());
    if (node && node->asCollection())
        directoryDoubleClicked(*node->asCollection());
}

void ViewController::reloadMenu()
{
    if (!isClientFree())
        return;
    // Does nothing when the table shows no listing.
    if (FileDisplayCollection* listing = shownListing())
        directorySelectionHasChanged(*listing);
}

void ViewController::openSettingDialog(QObject* sender)
{
    if (!isClientFree())
        return;
    // The dialog reloads the document's setting each time it opens, so edits that were cancelled
    // are not kept.
    m_settingDialog->setSetting(m_owner.connectionSetting());
    m_settingDialog->openDialog(sender);
}

void ViewController::showFailure(const QString& message)
{
    // Pairs the message with the client's own record of the last failure.
    MyUtil::failureBox(message, client().lastFailure());
}

void ViewController::changeListing(FileDisplayCollection& listing, const std::function<void()>& change)
{
    // Uses announceTree true, because a change made by the session is not reported by the tree
    // model itself.
    const ListingChange announced(m_tree, m_tableModel, true, listing);
    change();
}

bool ViewController::chmod(FileDisplayCollection& listing, const QString& fileName, const QString& mode)
{
    return m_edits.chmod(listing, fileName, mode);
}

bool ViewController::renameFile(FileDisplayCollection& listing, const QString& from, const QString& to)
{
    return m_edits.renameFile(listing, from, to);
}
