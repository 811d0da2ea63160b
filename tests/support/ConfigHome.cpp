/*
 * Points XDG_CONFIG_HOME at a temporary directory while the object lives, then restores the
 * previous value or unsets it; clear deletes only the plumoxa subfolder.
 */
#include "support/ConfigHome.h"

#include <QDir>
#include <QFile>

ConfigHome::ConfigHome()
    : m_saved(qgetenv("XDG_CONFIG_HOME"))
    , m_wasSet(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
}

ConfigHome::~ConfigHome()
{
    if (m_wasSet)
        qputenv("XDG_CONFIG_HOME", m_saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString ConfigHome::trustStorePath() const
{
    return m_dir.filePath(QStringLiteral("plumoxa/trusted-certificates"));
}

void ConfigHome::clear() const
{
    QDir(m_dir.filePath(QStringLiteral("plumoxa"))).removeRecursively();
}
