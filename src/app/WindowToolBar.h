#pragma once

#include <QToolBar>

class DocumentWindow;

// The window's toolbar: the main commands with their icons. Each button is the menu's own
// action, so it is enabled by the same rule and does the same thing.
class WindowToolBar final : public QToolBar
{
    Q_OBJECT

public:
    explicit WindowToolBar(DocumentWindow& window);

    // The icon of the connect command for a connected or disconnected window.
    static QIcon connectIcon(bool connected);
};
