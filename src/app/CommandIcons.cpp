/*
 * Returns the theme's icon for the name, else the bundled SVG of that name.
 */
#include "app/CommandIcons.h"

QIcon CommandIcons::icon(const char* name)
{
    const QString themeName = QString::fromLatin1(name);
    return QIcon::fromTheme(themeName, QIcon(QStringLiteral(":/icons/actions/%1.svg").arg(themeName)));
}
