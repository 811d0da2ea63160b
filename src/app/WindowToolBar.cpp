/*
 * Builds the window's fixed toolbar from the window's own named actions, giving each its icon, and
 * supplies the connect command's icon for either connection state.
 */
#include "app/WindowToolBar.h"

#include "app/CommandIcons.h"
#include "app/DocumentWindow.h"
#include "util/MyUtil.h"

WindowToolBar::WindowToolBar(DocumentWindow& window)
    : QToolBar(MyUtil::localized("Toolbar"), &window)
{
    setObjectName(QStringLiteral("mainToolBar"));
    setAccessibleName(MyUtil::localized("Toolbar"));
    setMovable(false);
    setToolButtonStyle(Qt::ToolButtonFollowStyle);
    // Each pair is an action name and an icon name; a null pair adds a separator, so these ten
    // entries give seven buttons in four groups.
    static constexpr std::pair<const char*, const char*> kCommands[] = {
        { "connectAction", "network-connect" },    { nullptr, nullptr }, { "parentDirectoryAction", "go-up" },
        { "reloadAction", "view-refresh" },        { nullptr, nullptr }, { "addFileAction", "document-send" },
        { "retrieveFileAction", "document-save" }, { nullptr, nullptr }, { "makeDirectoryAction", "folder-new" },
        { "removeAction", "edit-delete" },
    };
    for (const auto& [name, icon] : kCommands) {
        if (!name) {
            addSeparator();
            continue;
        }
        // A name the window has no action for gets no button, but the separators around it are
        // still added.
        if (QAction* command = window.action(QString::fromLatin1(name))) {
            command->setIcon(CommandIcons::icon(icon));
            addAction(command);
        }
    }
}

QIcon WindowToolBar::connectIcon(bool connected)
{
    // A connected window shows the disconnect icon, because the same command then disconnects.
    return CommandIcons::icon(connected ? "network-disconnect" : "network-connect");
}
