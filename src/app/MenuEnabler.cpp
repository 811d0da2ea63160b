/*
 * Decides which menu commands are disabled. stateOf takes a snapshot of one document's window
 * (connection, busy state, current directory, selection, history) together with application-wide
 * facts: the copy buffer's count and whether the clipboard names local files. Each static cannot*
 * rule reads only that snapshot and returns true to disable its command. The one stored value is
 * whether quitting is allowed.
 */
#include "app/MenuEnabler.h"

#include "app/MyDocument.h"
#include "app/PlumoAppDelegate.h"
#include "session/ViewController.h"
#include "session/WindowTransfers.h"
#include "ui/FileDropTableView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

MenuEnabler::MenuEnabler(QObject* parent)
    : QObject(parent)
{ }

void MenuEnabler::setCanExit(bool canExit)
{
    // Setting the same value again emits nothing, so listeners react only to real changes.
    if (m_canExit == canExit)
        return;
    m_canExit = canExit;
    emit canExitChanged(canExit);
}

MenuState MenuEnabler::stateOf(const MyDocument* document)
{
    MenuState state;
    // A state without a document keeps every default. Each rule below turns hasDocument false into
    // "disabled".
    if (!document)
        return state;
    state.hasDocument = true;
    state.canRedoCnt = document->canRedoCnt();
    state.modified = document->isModified();
    // Without a controller, the window counts as disconnected, not busy and with nothing selected.
    if (ViewController* controller = document->controller()) {
        state.connected = controller->isConnected();
        state.busy = !controller->canClose();
        state.currentDirectory = controller->tree().currentDirectory();
        if (const FileDropTableView* table = controller->fileView()) {
            const QList<int> rows = table->selectedRows();
            state.selectionCount = int(rows.size());
            // A selected row with no entry counts in selectionCount but not as a file. For
            // example, three rows of which one is a directory give 3 and 2.
            for (const int row : rows) {
                const FileDisplay* entry = controller->tableModel().entryAt(row);
                state.selectedFileCount += entry && !entry->isDirectory() ? 1 : 0;
            }
        }
    }
    // With no delegate alive, copyCount stays 0.
    if (const PlumoAppDelegate* app = PlumoAppDelegate::instance())
        state.copyCount = app->copyBuffer().copyCount();
    // Only URLs that localPaths keeps make this true; a clipboard without data leaves it false.
    if (const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData())
        state.fileNamesOnClipboard = !WindowTransfers::localPaths(clipboard->urls()).isEmpty();
    return state;
}

bool MenuEnabler::cannotClose(const MenuState& state)
{
    return !state.hasDocument || state.busy;
}

bool MenuEnabler::cannotParentDirectory(const MenuState& state)
{
    if (!state.hasDocument || !state.connected)
        return true;
    // The root has no parent.
    if (state.currentDirectory == u"/")
        return true;
    return state.busy;
}

bool MenuEnabler::cannotPasteFromFinder(const MenuState& state)
{
    if (!state.hasDocument)
        return true;
    // A second operation must not start while one runs: it would drive the same client twice.
    if (state.connected)
        return !state.fileNamesOnClipboard || state.busy;
    // While disconnected, the clipboard is not consulted; only a running operation disables the
    // command.
    return state.busy;
}

bool MenuEnabler::cannotPaste(const MenuState& state)
{
    if (!state.hasDocument)
        return true;
    // An empty copy buffer disables Paste only while connected.
    if (state.connected && state.copyCount == 0)
        return true;
    return state.busy;
}

bool MenuEnabler::cannotMkdir(const MenuState& state)
{
    return !state.hasDocument || !state.connected || state.busy;
}

bool MenuEnabler::cannotAddFile(const MenuState& state)
{
    return !state.hasDocument || !state.connected || state.busy;
}

bool MenuEnabler::cannotCopy(const MenuState& state)
{
    return !state.hasDocument || !state.connected || state.selectionCount == 0 || state.busy;
}

bool MenuEnabler::cannotRetrieveFile(const MenuState& state)
{
    return !state.hasDocument || !state.connected || state.selectionCount == 0 || state.busy;
}

bool MenuEnabler::cannotRemove(const MenuState& state)
{
    // Unlike Copy, Remove does not require a connection.
    return !state.hasDocument || state.selectionCount == 0 || state.busy;
}

bool MenuEnabler::cannotRename(const MenuState& state)
{
    return !state.hasDocument || state.selectionCount != 1 || state.busy;
}

bool MenuEnabler::cannotOpenFile(const MenuState& state)
{
    // Exactly one entry must be selected and it must be a file. One selected directory gives
    // selectedFileCount 0, so the command is disabled.
    return !state.hasDocument || !state.connected || state.selectionCount != 1 || state.selectedFileCount != 1
        || state.busy;
}

bool MenuEnabler::cannotConnect(const MenuState& state)
{
    return !state.hasDocument || state.busy;
}

bool MenuEnabler::cannotEditSetting(const MenuState& state)
{
    // The reverse of most rules: the setting can be edited only while disconnected.
    return !state.hasDocument || state.connected || state.busy;
}

bool MenuEnabler::cannotReload(const MenuState& state)
{
    return !state.hasDocument || !state.connected || state.busy;
}

bool MenuEnabler::cannotChangeDirectory(const MenuState& state)
{
    return !state.hasDocument || !state.connected || state.busy;
}

bool MenuEnabler::cannotChmod(const MenuState& state)
{
    return !state.hasDocument || !state.connected || state.selectionCount == 0 || state.busy;
}

bool MenuEnabler::cannotRedo(const MenuState& state)
{
    if (!state.hasDocument || state.canRedoCnt == 0)
        return true;
    // Undo and Redo of setting changes are allowed only while disconnected.
    return state.connected;
}

bool MenuEnabler::cannotUndo(const MenuState& state)
{
    if (!state.hasDocument || !state.modified)
        return true;
    return state.connected;
}
