#include "session/ViewController.h"

#include "document/PasswordKeyring.h"
#include "model/OutlineView.h"
#include "session/BusyCursor.h"
#include "session/CopyBuffer.h"
#include "session/DropDownload.h"
#include "session/SessionDocument.h"
#include "session/SessionLog.h"
#include "ui/ChangeDirectoryDialog.h"
#include "ui/ChmodDialog.h"
#include "ui/FileDropTableView.h"
#include "ui/RenameDialog.h"
#include "ui/SettingDialog.h"
#include "util/MyUtil.h"
#include "util/Prompter.h"

#include "ui_MyDocument.h"
#include "util/RemotePath.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QUrl>

namespace {

// Counts the controller's own changes of the tree, during which a selection is not the user's.
class TreeChange final
{
public:
    explicit TreeChange(int& changes)
        : m_changes(changes)
    {
        ++m_changes;
    }
    ~TreeChange() { --m_changes; }
    Q_DISABLE_COPY_MOVE(TreeChange)

private:
    int& m_changes;
};

// The announcements around a change of a listing that the views may show: the tree's (unless
// the tree model announces its own rows) and the table's when it shows that listing. The change
// is the controller's own: no selection it causes is the user's.
class ListingChange final
{
public:
    ListingChange(int& changes, FileTableModel& table, DirectoryTreeModel* tree, FileDisplayCollection& listing)
        : m_counted(changes)
        , m_table(table.dataSource() == &listing ? &table : nullptr)
        , m_tree(tree)
        , m_listing(listing)
    {
        if (m_table)
            m_table->beginChange();
        if (m_tree)
            m_tree->beginRelisting(m_listing);
    }
    ~ListingChange()
    {
        if (m_tree)
            m_tree->endRelisting(m_listing);
        if (m_table)
            m_table->endChange();
    }
    Q_DISABLE_COPY_MOVE(ListingChange)

private:
    TreeChange m_counted;
    FileTableModel* m_table;
    DirectoryTreeModel* m_tree;
    FileDisplayCollection& m_listing;
};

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
        if (index.isValid())
            m_view.expand(index);
    }
    void selectItem(FileDisplayCollection& item) override
    {
        const QModelIndex index = m_model.indexOf(&item);
        if (!index.isValid())
            return;
        m_view.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }

private:
    QTreeView& m_view;
    DirectoryTreeModel& m_model;
};

// Plain HTTP to another machine: the form carries the password in clear across the network.
bool sendsPasswordInClear(const QUrl& url)
{
    if (url.scheme() != u"http")
        return false;
    const QHostAddress address(url.host());
    return url.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0 && !address.isLoopback();
}

} // namespace

ViewController::ViewController(SessionDocument& owner, CopyBuffer& copyBuffer, QObject* parent)
    : QObject(parent)
    , m_owner(owner)
    , m_session([&owner] { return owner.connectionSetting(); })
    , m_copyBuffer(copyBuffer)
    , m_treeModel(tree())
    , m_transfers(*this)
    , m_edits(*this)
{
    m_session.setObserver(this);
    m_treeModel.setChildLister([this](FileDisplayCollection& node) { listChildren(node); });
}

ViewController::~ViewController()
{
    if (isConnected())
        connectButton();
    // What the session would still tell (a disconnect queued by its client) reaches no one.
    m_session.setObserver(nullptr);
}

void ViewController::setIcons(const QIcon& folder, const QIcon& document)
{
    m_tableModel.setIcons(folder, document);
    m_treeModel.setFolderIcon(folder);
}

void ViewController::awakeFromNib(Ui::MyDocument& ui, QWidget* mainWindow)
{
    m_mainWindow = mainWindow;
    m_connectButton = ui.connectButton;
    m_settingButton = ui.settingButton;
    m_splitView = ui.splitView;
    m_fileView = ui.fileView;
    m_directoryView = ui.directoryView;
    m_statusField = ui.statusField;

    m_transfers.awakeFromNib(ui, mainWindow);
    m_splitView->setSizes({ 200, std::max(200, m_splitView->width() - 200) });
    m_splitView->setStretchFactor(0, 0);
    m_splitView->setStretchFactor(1, 1);

    m_directoryView->setModel(&m_treeModel);
    m_directoryView->setHeaderHidden(true);
    m_directoryView->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_directoryView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ViewController::treeSelectionChanged);
    connect(m_directoryView, &QTreeView::collapsed, &m_treeModel, &DirectoryTreeModel::forgetFetched);
    connect(m_directoryView, &QTreeView::expanded, &m_treeModel, &DirectoryTreeModel::nodeOpened);

    m_fileView->setFileModel(&m_tableModel);
    m_fileView->setDropDownload([this](const QString& folder) { return DropDownload(*this).retrieveInto(folder); });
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
    connect(m_fileView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ViewController::stateChanged);
    connect(&m_tableModel, &FileTableModel::rowToSelect, this, &ViewController::setFileCursorPosition);

    m_settingDialog = std::make_unique<SettingDialog>(mainWindow);
    m_renameDialogController = std::make_unique<RenameDialog>(mainWindow);
    m_chmodDialogController = std::make_unique<ChmodDialog>(mainWindow);
    m_cdDialogController = std::make_unique<ChangeDirectoryDialog>(tree(), mainWindow);
    m_renameDialogController->setProcess(0);
    connect(m_settingDialog.get(), &SettingDialog::settingAccepted, this,
            [this](const ConnectSettings& setting) { m_owner.setConnectionSetting(setting); });
    connect(m_renameDialogController.get(), &RenameDialog::nameAccepted, this,
            [this](unsigned process, const QString& name) {
                if (process == RenameDialog::kRename)
                    m_edits.renameFileTo(name);
                else
                    m_edits.mkd(name);
            });
    connect(m_chmodDialogController.get(), &ChmodDialog::modeAccepted, this,
            [this](const QString& mode) { m_edits.chmodFileTo(mode); });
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

void ViewController::addFile()
{
    m_transfers.start([this] { m_transfers.addFileSubThread(); });
}

void ViewController::retrieveFile()
{
    m_transfers.start([this] { m_transfers.retrieveFileSubThread(); });
}

void ViewController::retrieveDroppedFile(const QString& destination)
{
    m_transfers.start([this, destination] { m_transfers.retrieveDroppedFileSubThread(destination); });
}

void ViewController::pasteFromFinder()
{
    m_transfers.start([this] { m_transfers.pasteFromFinderSubThread(); });
}

bool ViewController::droppedFromFinder(const QMimeData& drop, FileDisplayCollection& listing)
{
    const QStringList paths = WindowTransfers::localPaths(drop.urls());
    if (paths.isEmpty())
        return false;
    return m_transfers.start(
        [this, paths, target = listing.sharedListing()] { m_transfers.droppedFromFinderSubThread(paths, target); });
}

QStringList ViewController::makeFileNameArray() const
{
    QStringList paths;
    const FileDisplayCollection* listing = shownListing();
    if (!listing || !m_fileView)
        return paths;
    const RemotePath directory(listing->fullPath());
    for (const int row : m_fileView->selectedRows()) {
        if (const FileDisplay* entry = listing->displayObjectAtIndex(row))
            paths.append(directory.child(entry->fileTitleView()).toString());
    }
    return paths;
}

void ViewController::copy()
{
    m_copyBuffer.copyData(makeFileNameArray(), false, this);
    emit stateChanged();
}

void ViewController::cut()
{
    m_copyBuffer.copyData(makeFileNameArray(), true, this);
    emit stateChanged();
}

void ViewController::paste()
{
    m_transfers.start([this] { m_transfers.pasteSubThread(); });
}

void ViewController::longProcessEnded(const QString& startDirectory)
{
    if (std::exchange(m_disconnectPending, false))
        disconnected();
    if (isConnected()) {
        // A walk leaves both in the last directory it visited; the window goes on where it is.
        const FileDisplayCollection* shown = shownListing();
        const QString directory = shown ? shown->fullPath() : startDirectory;
        tree().setCurrentDirectory(directory);
        client().setCurrentDirectory(directory);
    }
    emit stateChanged();
}

void ViewController::reloadViews()
{
    m_tableModel.refreshCells();
    if (m_directoryView)
        m_directoryView->viewport()->update();
}

void ViewController::addDummyDirectory(FileDisplayCollection& listing, const QString& name)
{
    m_session.addDummyDirectory(listing, name);
}

void ViewController::setDataSource(std::shared_ptr<FileDisplayCollection> listing)
{
    if (m_fileView)
        m_fileView->setDataSource(std::move(listing));
    else
        m_tableModel.setDataSource(std::move(listing));
}

void ViewController::showStatus(const FileDisplayCollection& listing)
{
    m_statusField->setText(MyUtil::format(MyUtil::localized("%@ [%d files]"),
                                          { listing.fullPath(), QString::number(listing.displayCount()) }));
}

void ViewController::connectButton()
{
    // Neither a login nor a disconnect while the client is busy: the status line stays too.
    if (!isClientFree())
        return;
    m_statusField->clear();
    if (isConnected()) {
        disconnected();
        return;
    }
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
    if (!m_plainHttpWarned && sendsPasswordInClear(url)) {
        m_plainHttpWarned = true;
        MyUtil::messageBox(MyUtil::format(MyUtil::localized("The password travels unencrypted to %@: the address "
                                                            "is plain HTTP. Use HTTPS where the server offers it."),
                                          { url.host() }));
    }
    bool connected = false;
    {
        BusyCursor busy;
        TreeChange change(m_treeChanges);
        m_treeModel.beginReset();
        connected = m_session.connectSession();
        m_treeModel.endReset();
    }
    if (connected) {
        m_connectButton->setText(MyUtil::localized("Disconnect"));
        m_settingButton->setEnabled(false);
        const auto listing = tree().currentFileViewDataSource();
        setDataSource(listing);
        if (listing)
            showStatus(*listing);
    } else {
        showFailure(MyUtil::localized("connect failed"));
    }
    resetDirectoryView();
    emit stateChanged();
}

bool ViewController::keyringPasswordAtHand()
{
    const ConnectSettings& setting = m_owner.connectionSetting();
    if (!setting.isPasswordInKeyring() || !setting.password().isEmpty())
        return true;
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
        m_disconnectPending = true;
        return;
    }
    setDataSource(nullptr);
    m_copyBuffer.controllerDisconnect(this);
    {
        TreeChange change(m_treeChanges);
        m_treeModel.beginReset();
        m_session.disconnectSession();
        m_treeModel.endReset();
    }
    m_connectButton->setText(MyUtil::localized("Connect"));
    m_settingButton->setEnabled(true);
    resetDirectoryView();
    emit stateChanged();
}

bool ViewController::fullpathListFileDisplay(FileDisplayCollection& listing)
{
    const auto keep = listing.shared_from_this();
    BusyCursor busy;
    return m_session.fullpathListFileDisplay(listing);
}

void ViewController::listChildren(FileDisplayCollection& node)
{
    if (!isConnected() || !isClientFree())
        return;
    BusyCursor busy;
    // The tree model announces the node's rows itself.
    const ListingChange change(m_treeChanges, m_tableModel, nullptr, node);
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
    const auto keep = listing.sharedListing();
    if (fullpathListFileDisplay(listing) && client().commandResult()) {
        setDataSource(keep);
        if (m_fileView && m_tableModel.rowCount() > 0)
            m_fileView->scrollTo(m_tableModel.index(0, FileTableModel::column(FileTableModel::Column::Name)));
        setFileCursorPosition(0);
    } else {
        showFailure(MyUtil::localized("LIST failed"));
        setDataSource(nullptr);
    }
    if (isConnected())
        showStatus(listing);
    else
        m_statusField->clear();
    emit stateChanged();
}

void ViewController::silentDirectorySelectionHasChanged(FileDisplayCollection& listing)
{
    if (!isConnected())
        return;
    if (!fullpathListFileDisplay(listing) || !client().commandResult()) {
        showFailure(MyUtil::localized("LIST failed"));
        setDataSource(nullptr);
    }
}

void ViewController::directoryDoubleClicked(FileDisplayCollection& listing)
{
    if (!isClientFree())
        return;
    const auto keep = listing.shared_from_this();
    const QString path = listing.fullPath();
    m_session.setCurrentDirectory(path);
    directorySelectionHasChanged(listing);
    tree().setCurrentDirectory(path);
    expandDirectoryView();
}

void ViewController::expandDirectoryView()
{
    if (!m_directoryView)
        return;
    TreeChange change(m_treeChanges);
    TreeOutline outline(*m_directoryView, m_treeModel);
    tree().expandOutlineView(outline);
    const QModelIndexList selected = m_directoryView->selectionModel()->selectedIndexes();
    if (!selected.isEmpty())
        m_directoryView->scrollTo(selected.first());
}

void ViewController::changeDirectory(QObject* sender)
{
    if (!isClientFree())
        return;
    m_cdDialogController->setCurrentDirectory(tree().currentDirectory());
    m_cdDialogController->openDialog(sender);
}

void ViewController::parentDirectory()
{
    if (!isClientFree())
        return;
    FileDisplay* node = tree().retrieveFileDisplay(RemotePath(tree().currentDirectory()).parent().toString());
    if (node && node->asCollection())
        directoryDoubleClicked(*node->asCollection());
}

void ViewController::reloadMenu()
{
    if (!isClientFree())
        return;
    if (FileDisplayCollection* listing = shownListing())
        directorySelectionHasChanged(*listing);
}

FileDisplay* ViewController::findDirectory(const QString& path)
{
    return tree().retrieveFileDisplay(path);
}

std::shared_ptr<FileDisplayCollection> ViewController::findListing(const QString& path)
{
    FileDisplay* node = findDirectory(path);
    FileDisplayCollection* listing = node && node->isDirectory() ? node->asCollection() : nullptr;
    return listing ? listing->sharedListing() : nullptr;
}

void ViewController::resetDirectoryView()
{
    expandDirectoryView();
}

void ViewController::treeSelectionChanged()
{
    if (m_treeChanges > 0 || !isClientFree())
        return;
    const QModelIndexList selected = m_directoryView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    FileDisplayCollection* node = m_treeModel.node(selected.first());
    if (!node)
        return;
    const auto keep = node->shared_from_this();
    tree().shouldSelectItem(node);
}

void ViewController::selectAddedFiles(const QStringList& localPaths)
{
    FileDisplayCollection* listing = shownListing();
    if (!listing || !m_fileView)
        return;
    QList<int> rows;
    for (const QString& path : localPaths) {
        const QString name = QFileInfo(path).fileName();
        for (qsizetype row = 0; row < listing->displayCount(); ++row) {
            if (listing->displayObjectAtIndex(row)->fileName() == name) {
                rows.append(int(row));
                break;
            }
        }
    }
    std::sort(rows.begin(), rows.end());
    m_fileView->selectRows(rows);
    if (!rows.isEmpty())
        m_fileView->scrollTo(m_tableModel.index(rows.first(), FileTableModel::column(FileTableModel::Column::Name)));
}

void ViewController::setFileCursorPosition(int row)
{
    if (m_fileView)
        m_fileView->selectRows({ row });
}

int ViewController::fileSelectionCount() const
{
    return m_fileView ? int(m_fileView->selectedRows().size()) : 0;
}

FileDisplay* ViewController::selectedEntry() const
{
    if (!m_fileView)
        return nullptr;
    const QList<int> rows = m_fileView->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    // The row last pressed, when it is selected; otherwise the first selected row.
    const int current = m_fileView->currentIndex().row();
    return m_tableModel.entryAt(rows.contains(current) ? current : rows.first());
}

QString ViewController::currentFileMode() const
{
    const FileDisplay* entry = selectedEntry();
    return entry ? QStringLiteral("%1").arg(entry->fileMode(), 3, 10, QLatin1Char('0')) : QString();
}

QString ViewController::currentFileName() const
{
    const FileDisplay* entry = selectedEntry();
    return entry ? entry->fileTitle() : QString();
}

void ViewController::makeDirectoryMenu(QObject* sender)
{
    if (!isClientFree())
        return;
    m_renameDialogController->setProcess(RenameDialog::kMakeDirectory);
    m_renameDialogController->openDialog(sender);
}

void ViewController::renameToMenu(QObject* sender)
{
    if (!isClientFree())
        return;
    m_renameDialogController->setProcess(RenameDialog::kRename);
    m_renameDialogController->setCurrentName(currentFileName());
    m_renameDialogController->openDialog(sender);
}

void ViewController::chmodToMenu(QObject* sender)
{
    if (!isClientFree())
        return;
    m_chmodDialogController->setMode(currentFileMode());
    m_chmodDialogController->openDialog(sender);
}

void ViewController::openSettingDialog(QObject* sender)
{
    if (!isClientFree())
        return;
    m_settingDialog->setSetting(m_owner.connectionSetting());
    m_settingDialog->openDialog(sender);
}

void ViewController::showFailure(const QString& message)
{
    MyUtil::failureBox(message, client().lastFailure());
}

void ViewController::changeListing(FileDisplayCollection& listing, const std::function<void()>& change)
{
    const ListingChange announced(m_treeChanges, m_tableModel, &m_treeModel, listing);
    change();
}

void ViewController::removeFileMenu()
{
    m_edits.removeSelection();
}

bool ViewController::chmod(FileDisplayCollection& listing, const QString& fileName, const QString& mode)
{
    return m_edits.chmod(listing, fileName, mode);
}

bool ViewController::renameFile(FileDisplayCollection& listing, const QString& from, const QString& to)
{
    return m_edits.renameFile(listing, from, to);
}
