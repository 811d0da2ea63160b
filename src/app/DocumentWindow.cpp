/*
 * Builds and runs one document's main window: the designer form, a ViewController session bound to
 * the document, the opened-files tracker, menus whose actions are found again by object name, a
 * toolbar, context menus and a saved layout. File commands go to the DocumentController, server
 * and edit commands to the document, and opening remote files to OpenedFiles. updateMenus
 * re-applies the MenuEnabler rules to every named action whenever the document, the undo history,
 * the session, the exit rule or the clipboard changes, and again before any menu opens. The window
 * deletes itself on close and leaves the controller's list in its destructor.
 */
#include "app/DocumentWindow.h"

#include "app/PlumoAppDelegate.h"

#include "app/ContextMenus.h"
#include "app/DocumentController.h"
#include "app/HelpMenu.h"
#include "app/MenuEnabler.h"
#include "app/MyDocument.h"
#include "app/WindowLayout.h"
#include "app/WindowToolBar.h"
#include "session/OpenedFiles.h"
#include "session/ViewController.h"
#include "ui/RenameDialog.h"
#include "ui/SettingDialog.h"
#include "util/MyUtil.h"

#include "ui_MyDocument.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPushButton>

DocumentWindow::DocumentWindow(DocumentController& framework, std::unique_ptr<MyDocument> document)
    : m_framework(framework)
    , m_ui(std::make_unique<Ui::MyDocument>())
    , m_document(std::move(document))
{
    // Closing deletes the window, and its destructor is what takes it off the controller's list.
    setAttribute(Qt::WA_DeleteOnClose);
    // The form must exist before the session, because awakeFromNib wires the session to its
    // controls.
    m_ui->setupUi(this);
    PlumoAppDelegate& delegate = m_framework.delegate();
    m_controller = std::make_unique<ViewController>(*m_document, delegate.copyBuffer());
    m_controller->setIcons(delegate.folderImage(), delegate.documentImage());
    m_controller->awakeFromNib(*m_ui, this);
    m_document->setController(m_controller.get());
    // Made after the session it is built on.
    m_openedFiles = std::make_unique<OpenedFiles>(*m_controller);
    m_ui->filterField->setTable(m_ui->fileView);
    // Menus come before the context menus, which look actions up by their object names.
    buildMenus();
    addToolBar(Qt::TopToolBarArea, new WindowToolBar(*this));
    m_contextMenus = new ContextMenus(*this);
    nameControls();
    m_layout = new WindowLayout(*this);
    m_layout->restore();

    // A change in the modified flag touches both the title marker and the Save-related states.
    connect(m_document.get(), &MyDocument::modificationChanged, this, [this] {
        updateTitle();
        updateMenus();
    });
    connect(m_document.get(), &MyDocument::fileNameChanged, this, &DocumentWindow::updateTitle);
    // Undo and Redo depend on the history, so every move of its index refreshes the menus.
    connect(m_document->undoStack(), &QUndoStack::indexChanged, this, &DocumentWindow::updateMenus);
    connect(m_controller.get(), &ViewController::stateChanged, this, &DocumentWindow::updateMenus);
    connect(&m_framework.menuEnabler(), &MenuEnabler::canExitChanged, this, &DocumentWindow::updateMenus);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &DocumentWindow::updateMenus);
    // Run once here, because none of the signals above has fired yet.
    updateTitle();
    updateMenus();
}

DocumentWindow::~DocumentWindow()
{
    // Unregistering first takes this window off the list before the exit rule is recomputed
    // without it.
    m_framework.windowDestroyed(this);
    // The session disconnects while the controls still exist, and tells nobody about it; the
    // document's last signals (its history empties as it goes) no longer reach this window.
    m_controller->disconnect();
    m_document->disconnect(this);
    m_document->undoStack()->disconnect(this);
    // The document's link to the session is cleared before the session is destroyed below.
    m_document->setController(nullptr);
    // The edited copies go first: their uploads were the session's.
    m_openedFiles.reset();
    m_controller.reset();
}

QAction* DocumentWindow::addCommand(QMenu* menu, const char* key, const char* name, const QKeySequence& shortcut)
{
    // The label is localized; the object name is what action() finds it by, and since findChild
    // returns the first match, names looked up must be unique in the window.
    QAction* action = menu->addAction(MyUtil::localized(key));
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

QAction* DocumentWindow::action(const QString& name) const
{
    // The search is recursive, so it reaches actions held by the menus; null when no action has
    // that name.
    return findChild<QAction*>(name);
}

void DocumentWindow::buildMenus()
{
    ViewController* controller = m_controller.get();

    QMenu* file = menuBar()->addMenu(MyUtil::localized("&File"));
    connect(addCommand(file, "New", "newAction", QKeySequence::New), &QAction::triggered, &m_framework,
            &DocumentController::newDocument);
    connect(addCommand(file, "Open...", "openAction", QKeySequence::Open), &QAction::triggered, &m_framework,
            &DocumentController::openDocumentMenu);
    // Open Recent is refilled each time it opens, so files noted by other windows show up too.
    m_recentMenu = file->addMenu(MyUtil::localized("Open Recent"));
    m_recentMenu->setObjectName(QStringLiteral("recentMenu"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &DocumentWindow::fillRecentMenu);
    // Filled once now as well, so the menu has entries before it is first shown.
    fillRecentMenu();
    file->addSeparator();
    // Close goes through closeEvent, which may refuse.
    connect(addCommand(file, "Close", "closeAction", QKeySequence::Close), &QAction::triggered, this, &QWidget::close);
    connect(addCommand(file, "Save", "saveAction", QKeySequence::Save), &QAction::triggered, this,
            [this] { m_framework.saveDocument(*this); });
    connect(addCommand(file, "Save As...", "saveAsAction", QKeySequence(QStringLiteral("Shift+Ctrl+S"))),
            &QAction::triggered, this, [this] { m_framework.saveDocumentAs(*this); });
    file->addSeparator();
    // QuitRole lets Qt move Quit into the platform's application menu where there is one.
    QAction* quit = addCommand(file, "Quit", "quitAction", QKeySequence(QStringLiteral("Ctrl+Q")));
    quit->setMenuRole(QAction::QuitRole);
    // The result of quit() is dropped here; a window that refuses just stays open.
    connect(quit, &QAction::triggered, &m_framework, &DocumentController::quit);

    QMenu* edit = menuBar()->addMenu(MyUtil::localized("&Edit"));
    connect(addCommand(edit, "Undo", "undoAction", QKeySequence(QStringLiteral("Ctrl+Z"))), &QAction::triggered,
            m_document->undoStack(), &QUndoStack::undo);
    connect(addCommand(edit, "Redo", "redoAction", QKeySequence(QStringLiteral("Shift+Ctrl+Z"))), &QAction::triggered,
            m_document->undoStack(), &QUndoStack::redo);
    edit->addSeparator();
    connect(addCommand(edit, "Cut", "cutAction", QKeySequence::Cut), &QAction::triggered, m_document.get(),
            &MyDocument::cut);
    connect(addCommand(edit, "Copy", "copyAction", QKeySequence::Copy), &QAction::triggered, m_document.get(),
            &MyDocument::copy);
    connect(addCommand(edit, "Paste", "pasteAction", QKeySequence::Paste), &QAction::triggered, m_document.get(),
            &MyDocument::paste);
    connect(addCommand(edit, "Paste from File Manager", "pasteFromFinderAction",
                       QKeySequence(QStringLiteral("Shift+Ctrl+V"))),
            &QAction::triggered, m_document.get(), &MyDocument::pasteFromFinder);
    edit->addSeparator();
    connect(addCommand(edit, "Filter by name", "filterAction", QKeySequence::Find), &QAction::triggered,
            m_ui->filterField, &FileFilterField::focusFilter);

    QMenu* server = menuBar()->addMenu(MyUtil::localized("&Server"));
    connect(addCommand(server, "Connect", "connectAction"), &QAction::triggered, controller,
            &ViewController::connectButton);
    QAction* setting = addCommand(server, "Setting...", "settingAction");
    connect(setting, &QAction::triggered, this, [this, setting] { m_controller->openSettingDialog(setting); });
    server->addSeparator();
    // The directory commands reach the controller through the document.
    MyDocument* document = m_document.get();
    connect(addCommand(server, "Reload", "reloadAction", QKeySequence(Qt::Key_F5)), &QAction::triggered, document,
            &MyDocument::reloadMenu);
    connect(addCommand(server, "Parent Directory", "parentDirectoryAction", QKeySequence(Qt::ALT | Qt::Key_Up)),
            &QAction::triggered, document, &MyDocument::parentDirectory);
    QAction* changeDirectory = addCommand(server, "Go to Directory...", "changeDirectoryAction");
    connect(changeDirectory, &QAction::triggered, document,
            [document, changeDirectory] { document->changeDirectory(changeDirectory); });
    server->addSeparator();
    connect(addCommand(server, "Upload...", "addFileAction", QKeySequence(QStringLiteral("Ctrl+U"))),
            &QAction::triggered, document, &MyDocument::addFile);
    connect(addCommand(server, "Download...", "retrieveFileAction", QKeySequence(QStringLiteral("Ctrl+D"))),
            &QAction::triggered, document, &MyDocument::retrieveFile);
    OpenedFiles* opened = m_openedFiles.get();
    // Open and Edit go to the opened-files tracker rather than to the document.
    connect(addCommand(server, "Open", "openFileAction"), &QAction::triggered, opened, &OpenedFiles::openFile);
    connect(addCommand(server, "Edit", "editFileAction", QKeySequence(QStringLiteral("Ctrl+E"))), &QAction::triggered,
            opened, &OpenedFiles::editFile);
    server->addSeparator();
    QAction* makeDirectory = addCommand(server, "New Directory...", "makeDirectoryAction");
    connect(makeDirectory, &QAction::triggered, document,
            [document, makeDirectory] { document->makeDirectoryMenu(makeDirectory); });
    QAction* rename = addCommand(server, "Rename...", "renameAction", QKeySequence(Qt::Key_F2));
    connect(rename, &QAction::triggered, document, [document, rename] { document->renameToMenu(rename); });
    QAction* chmod = addCommand(server, "Change Mode...", "chmodAction");
    connect(chmod, &QAction::triggered, document, [document, chmod] { document->chmodToMenu(chmod); });
    connect(addCommand(server, "Remove", "removeAction", QKeySequence(Qt::Key_Delete)), &QAction::triggered, document,
            &MyDocument::removeFileMenu);

    // Each menu refreshes its enabled states just before it opens.
    for (QMenu* menu : { file, edit, server })
        connect(menu, &QMenu::aboutToShow, this, &DocumentWindow::updateMenus);
    // Help is built by its own class and no rule in updateMenus governs it.
    menuBar()->addMenu(new HelpMenu(*this));
}

void DocumentWindow::nameControls()
{
    // Localized accessible names for assistive tools, like the menu labels.
    const std::pair<QWidget*, const char*> names[] = {
        { m_ui->directoryView, "Directories" },
        { m_ui->fileView, "Files" },
        { m_ui->statusField, "Status" },
        { m_ui->progress, "Progress" },
        { m_ui->progressBar, "Transfer progress" },
        { m_ui->splitView, "Directories and files" },
        { menuBar(), "Menu bar" },
    };
    for (const auto& [widget, name] : names)
        widget->setAccessibleName(MyUtil::localized(name));
}

void DocumentWindow::fillRecentMenu()
{
    // Each fill starts from the stored list, so the previous entries are dropped first.
    m_recentMenu->clear();
    const QStringList recent = m_framework.recentFiles();
    for (const QString& path : recent) {
        // The entry shows only the file name; the full path is in the tooltip.
        QAction* open = m_recentMenu->addAction(QFileInfo(path).fileName());
        open->setObjectName(QStringLiteral("recentFileAction"));
        open->setToolTip(path);
        // The lambda keeps its own copy of the path, since the list is local to this call.
        connect(open, &QAction::triggered, &m_framework, [this, path] { m_framework.openDocument(path); });
    }
    // The separator appears only when there are entries above Clear Menu.
    if (!recent.isEmpty())
        m_recentMenu->addSeparator();
    QAction* clear = m_recentMenu->addAction(MyUtil::localized("Clear Menu"));
    clear->setObjectName(QStringLiteral("clearRecentAction"));
    // Clear Menu stays disabled while there is nothing to clear.
    clear->setEnabled(!recent.isEmpty());
    connect(clear, &QAction::triggered, &m_framework, &DocumentController::clearRecentFiles);
}

void DocumentWindow::updateTitle()
{
    // [*] is Qt's placeholder for the modified marker and shows only while setWindowModified(true)
    // holds; an em dash and the product name follow.
    setWindowTitle(m_document->displayName() + QStringLiteral("[*] \u2014 ")
                   + QString::fromLatin1(MyUtil::kProductName));
    setWindowModified(m_document->isModified());
}

void DocumentWindow::updateMenus()
{
    // One snapshot of the document's state feeds every rule below.
    const MenuState state = MenuEnabler::stateOf(m_document.get());
    // Each rule pairs an action name with whether it is disabled; Cut follows Copy's rule, Open
    // and Edit share one, and Undo and Redo also need a step in the history to act on.
    const struct
    {
        const char* name;
        bool disabled;
    } rules[] = {
        { "quitAction", m_framework.menuEnabler().cannotExit() },
        { "closeAction", MenuEnabler::cannotClose(state) },
        { "parentDirectoryAction", MenuEnabler::cannotParentDirectory(state) },
        { "pasteFromFinderAction", MenuEnabler::cannotPasteFromFinder(state) },
        { "pasteAction", MenuEnabler::cannotPaste(state) },
        { "copyAction", MenuEnabler::cannotCopy(state) },
        { "cutAction", MenuEnabler::cannotCopy(state) },
        { "addFileAction", MenuEnabler::cannotAddFile(state) },
        { "retrieveFileAction", MenuEnabler::cannotRetrieveFile(state) },
        { "makeDirectoryAction", MenuEnabler::cannotMkdir(state) },
        { "removeAction", MenuEnabler::cannotRemove(state) },
        { "renameAction", MenuEnabler::cannotRename(state) },
        { "undoAction", MenuEnabler::cannotUndo(state) || !m_document->undoStack()->canUndo() },
        { "redoAction", MenuEnabler::cannotRedo(state) || !m_document->undoStack()->canRedo() },
        { "connectAction", MenuEnabler::cannotConnect(state) },
        { "settingAction", MenuEnabler::cannotEditSetting(state) },
        { "reloadAction", MenuEnabler::cannotReload(state) },
        { "changeDirectoryAction", MenuEnabler::cannotChangeDirectory(state) },
        { "chmodAction", MenuEnabler::cannotChmod(state) },
        { "openFileAction", MenuEnabler::cannotOpenFile(state) },
        { "editFileAction", MenuEnabler::cannotOpenFile(state) },
    };
    // A name with no action in this window is skipped.
    for (const auto& rule : rules) {
        if (QAction* governed = action(QString::fromLatin1(rule.name)))
            governed->setEnabled(!rule.disabled);
    }
    // Connect doubles as Disconnect: its text and icon follow the connection state.
    if (QAction* connectAction = action(QStringLiteral("connectAction"))) {
        connectAction->setText(MyUtil::localized(state.connected ? "Disconnect" : "Connect"));
        connectAction->setIcon(WindowToolBar::connectIcon(state.connected));
    }
}

void DocumentWindow::closeEvent(QCloseEvent* event)
{
    // The document controller's check (busy session, unsaved changes) and the opened-files tracker
    // must both agree; either can cancel the close.
    if (!m_framework.mayClose(*this) || !m_openedFiles->mayClose()) {
        event->ignore();
        return;
    }
    // The layout is saved only when the window really closes.
    m_layout->save();
    event->accept();
}
