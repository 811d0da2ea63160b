#pragma once

#include <QTemporaryDir>

// A user configuration folder of the test's own: XDG_CONFIG_HOME names an empty temporary folder
// while the object lives, for this process and the programs it starts, so nothing the test
// remembers reaches the real user's.
class ConfigHome
{
public:
    ConfigHome();
    ~ConfigHome();
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // Where the certificates trusted always are kept.
    QString trustStorePath() const;
    // Forgets what the last test case remembered.
    void clear() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_wasSet = false;
};
