#include "document/DocumentFile.h"

#include "document/PasswordKeyring.h"
#include "util/MyUtil.h"

#include <QFile>
#include <QSaveFile>

bool DocumentFile::parseXml(const QByteArray& data, ConnectSettings& settings, QString* errorString)
{
    DocumentFile target(settings);
    XmlDelegater delegater;
    delegater.setTarget(&target);
    if (delegater.parse(data))
        return true;
    if (errorString)
        *errorString = MyUtil::internationalFormat("the document is damaged: %@", delegater.errorString());
    return false;
}

bool DocumentFile::addElement(const QStringList& elementPath, const QHash<QString, QString>& attributes)
{
    if (elementPath.isEmpty())
        return false;
    if (elementPath.first() != u"plumoxa")
        return false;
    if (elementPath.size() != 2 || elementPath.at(1) != u"settings")
        return true;
    return m_settings.parse(elementPath, attributes);
}

QString DocumentFile::documentText(const ConnectSettings& settings)
{
    return settings.formatTemplate(MyUtil::templateString(QStringLiteral("root")));
}

bool DocumentFile::write(const QString& path, const ConnectSettings& settings, QString* errorString)
{
    if (!settings.isStorable()) {
        if (errorString)
            *errorString = MyUtil::localized("a setting holds a control character, which a document cannot keep");
        return false;
    }
    // The keyring takes the password first: a document that says the password is there must
    // never be written without it being there. A password not read from it (the keyring did not
    // answer) leaves the keyring's own as it is.
    QString keyringError;
    if (settings.isPasswordInKeyring() && !settings.password().isEmpty()
        && !PasswordKeyring::write(settings.urlString(), settings.userId(), settings.password(), &keyringError)) {
        if (errorString)
            *errorString = keyringError;
        return false;
    }
    QSaveFile file(path);
    const QByteArray bytes = documentText(settings).toUtf8();
    // The scrambled password can be unscrambled on this machine: only the owner may read it.
    const bool written = file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        && file.write(bytes) == bytes.size() && file.commit();
    if (!written && errorString)
        *errorString = file.errorString();
    return written;
}

bool DocumentFile::read(const QString& path, ConnectSettings& settings, QString* errorString)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    return parseXml(file.readAll(), settings, errorString);
}
