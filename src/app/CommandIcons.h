#pragma once

#include <QIcon>

// The icons of the window's commands: the desktop theme's, by their freedesktop names, or ours
// from the resources when the theme has none.
class CommandIcons final
{
public:
    CommandIcons() = delete;

    static QIcon icon(const char* name);
};
