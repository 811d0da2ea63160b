/*
 * Holds one account document and its connection setting. A setting change is pushed onto the undo
 * stack as a ReplaceSettingCommand, and setDirty keeps a redo count in step as changes are made,
 * undone and redone. applyConnectionSetting puts a setting in place without recording it. Reading,
 * from data or from a file, fills the setting and emits connectionSettingChanged; a successful
 * save clears the history. The menu commands are forwarded to the registered controller and do
 * nothing while none is registered.
 */
#include "app/MyDocument.h"

#include "app/ReplaceSettingCommand.h"
#include "document/DocumentFile.h"
#include "document/PasswordKeyring.h"
#include "session/SessionLog.h"
#include "session/ViewController.h"
#include "util/MyUtil.h"

#include <QFileInfo>

MyDocument::MyDocument(QObject* parent)
    : QObject(parent)
    , m_lastDirectory(MyUtil::documentDirectory())
{
    // The stack's clean state marks the saved state. Leaving it emits modificationChanged(true);
    // returning to it, by undoing back or by clear, emits false.
    connect(&m_undoStack, &QUndoStack::cleanChanged, this, [this](bool clean) { emit modificationChanged(!clean); });
}

void MyDocument::readFromData(const QByteArray& data)
{
    // The signal is emitted whatever the parse yields.
    DocumentFile::parseXml(data, m_connectionSetting);
    emit connectionSettingChanged();
}

bool MyDocument::readFromFile(const QString& path, QString* errorString)
{
    // On a failed read, the keyring is not asked and no signal is sent.
    if (!DocumentFile::read(path, m_connectionSetting, errorString))
        return false;
    // A keyring that does not answer now leaves the password empty: the window asks for it
    // before it logs in.
    QString keyringError;
    if (!PasswordKeyring::fillPassword(m_connectionSetting, &keyringError))
        qCInfo(lcSession) << "the password is not in the keyring now:" << keyringError;
    emit connectionSettingChanged();
    return true;
}

bool MyDocument::writeToFile(const QString& path, QString* errorString)
{
    if (!DocumentFile::write(path, m_connectionSetting, errorString))
        return false;
    // Nothing before a save can be undone after it.
    m_undoStack.clear();
    m_canRedoCnt = 0;
    return true;
}

void MyDocument::setConnectionSetting(const ConnectSettings& setting)
{
    // The command receives both the current and the new setting; QUndoStack::push runs its redo at
    // once.
    m_undoStack.push(new ReplaceSettingCommand(*this, m_connectionSetting, setting));
}

void MyDocument::applyConnectionSetting(const ConnectSettings& setting)
{
    m_connectionSetting = setting;
    emit connectionSettingChanged();
}

void MyDocument::setDirty(Change change)
{
    switch (change) {
    case Change::Undo:
        // For example, two undos give 2, a redo gives 1, and a new change gives 0. A redo at 0
        // keeps 0 and never wraps the unsigned count.
        ++m_canRedoCnt;
        break;
    case Change::Redo:
        if (m_canRedoCnt > 0)
            --m_canRedoCnt;
        break;
    case Change::New:
        m_canRedoCnt = 0;
        break;
    }
}

void MyDocument::setFileName(const QString& fileName)
{
    m_fileName = fileName;
    emit fileNameChanged();
}

QString MyDocument::displayName() const
{
    if (!m_fileName.isEmpty())
        return QFileInfo(m_fileName).completeBaseName();
    const QString untitled = MyUtil::localized("Untitled");
    // Number 1 gives "Untitled", and 3 gives "Untitled 3".
    return m_untitledNumber > 1 ? untitled + u' ' + QString::number(m_untitledNumber) : untitled;
}

void MyDocument::changeDirectory(QObject* sender)
{
    // Each forwarder checks for a controller, because the window registers it only after the
    // document exists.
    if (m_controller)
        m_controller->changeDirectory(sender);
}

void MyDocument::parentDirectory()
{
    if (m_controller)
        m_controller->parentDirectory();
}

void MyDocument::reloadMenu()
{
    if (m_controller)
        m_controller->reloadMenu();
}

void MyDocument::makeDirectoryMenu(QObject* sender)
{
    if (m_controller)
        m_controller->edits().makeDirectoryMenu(sender);
}

void MyDocument::removeFileMenu()
{
    if (m_controller)
        m_controller->edits().removeSelection();
}

void MyDocument::addFile()
{
    if (m_controller)
        m_controller->transfers().addFile();
}

void MyDocument::retrieveFile()
{
    if (m_controller)
        m_controller->transfers().retrieveFile();
}

void MyDocument::pasteFromFinder()
{
    if (m_controller)
        m_controller->transfers().pasteFromFinder();
}

void MyDocument::copy()
{
    if (m_controller)
        m_controller->copy();
}

void MyDocument::cut()
{
    if (m_controller)
        m_controller->cut();
}

void MyDocument::paste()
{
    if (m_controller)
        m_controller->transfers().paste();
}

void MyDocument::chmodToMenu(QObject* sender)
{
    if (m_controller)
        m_controller->edits().chmodToMenu(sender);
}

void MyDocument::renameToMenu(QObject* sender)
{
    if (m_controller)
        m_controller->edits().renameToMenu(sender);
}
