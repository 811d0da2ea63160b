#pragma once

#include <QMenu>

#include <utility>

class QMainWindow;

// The Help menu of a window: the keyboard shortcuts of its commands and the About box.
class HelpMenu final : public QMenu
{
    Q_OBJECT

public:
    explicit HelpMenu(QMainWindow& window);

    // The program's version and licence and the versions of Qt and OpenSSL it runs on.
    static QString aboutText();
    // Each command of the window's menus with its shortcut, and the keys of the views, in menu
    // order: (command, keys).
    static QList<std::pair<QString, QString>> shortcuts(const QMainWindow& window);

private:
    void showShortcuts();

    QMainWindow& m_window;
};
