/*
 * Keeps the list of open document windows and carries out new, open, save, save as, close and quit
 * for them, plus a recent-files list kept in QSettings. Windows enter the list through show() and
 * leave it through windowDestroyed(), which each window calls from its destructor. Each window's
 * stateChanged signal feeds updateCanExit, which tells the shared MenuEnabler whether quitting is
 * allowed. File names are stored in canonical form, so windowOf can match different spellings of
 * one path.
 */
#include "app/DocumentController.h"

#include "app/PlumoAppDelegate.h"

#include "app/DocumentWindow.h"
#include "app/MenuEnabler.h"
#include "app/MyDocument.h"
#include "session/ViewController.h"
#include "util/MyUtil.h"
#include "util/Prompter.h"

#include <QApplication>
#include <QFileInfo>
#include <QSettings>

namespace {

constexpr char kRecentKey[] = "recentFiles";
constexpr int kRecentLimit = 10;

// For a file that does not exist yet the canonical path is empty, so the plain absolute path is
// used instead.
QString canonical(const QString& path)
{
    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? info.absoluteFilePath() : resolved;
}

} // namespace

DocumentController::DocumentController(PlumoAppDelegate& delegate, QObject* parent)
    : QObject(parent)
    , m_delegate(delegate)
    , m_menuEnabler(delegate.menuEnabler())
{ }

DocumentController::~DocumentController()
{
    // Each window leaves the list as it goes.
    while (!m_windows.isEmpty())
        delete m_windows.last();
}

QList<DocumentWindow*> DocumentController::windows() const
{
    return m_windows;
}

void DocumentController::windowDestroyed(DocumentWindow* window)
{
    m_windows.removeAll(window);
    // The closed window may have been the only busy one, so the exit rule is recomputed.
    updateCanExit();
}

int DocumentController::nextUntitledNumber() const
{
    // One more than the number of untitled windows: with two of them open, the new document gets
    // 3.
    int number = 1;
    for (DocumentWindow* window : windows()) {
        if (window->document().fileName().isEmpty())
            ++number;
    }
    return number;
}

DocumentWindow* DocumentController::show(DocumentWindow* window)
{
    m_windows.append(window);
    // From now on this window's busy state decides whether quitting is allowed.
    connect(&window->controller(), &ViewController::stateChanged, this, &DocumentController::updateCanExit);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

DocumentWindow* DocumentController::newDocument()
{
    auto document = std::make_unique<MyDocument>();
    document->setUntitledNumber(nextUntitledNumber());
    return show(new DocumentWindow(*this, std::move(document)));
}

DocumentWindow* DocumentController::windowOf(const QString& path) const
{
    const QString wanted = canonical(path);
    for (DocumentWindow* window : windows()) {
        const QString fileName = window->document().fileName();
        if (!fileName.isEmpty() && canonical(fileName) == wanted)
            return window;
    }
    return nullptr;
}

DocumentWindow* DocumentController::openDocument(const QString& path)
{
    // Checked before reading, so a file already open never gets a second window.
    if (DocumentWindow* open = windowOf(path)) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    auto document = std::make_unique<MyDocument>();
    QString error;
    if (!document->readFromFile(path, &error)) {
        MyUtil::failureBox(MyUtil::internationalFormat("The document %@ could not be opened.", path), error);
        return nullptr;
    }
    // The canonical name lets windowOf find this window later under any spelling of the path.
    document->setFileName(canonical(path));
    noteRecent(document->fileName());
    return show(new DocumentWindow(*this, std::move(document)));
}

void DocumentController::openDocumentMenu()
{
    MyDocument* current = currentDocument();
    // Starts in the current document's last directory, or in the documents folder when no document
    // window exists.
    const QString start = current ? current->lastDirectory() : MyUtil::documentDirectory();
    const QString path = Prompter::instance().chooseDocumentPath(start, QString::fromLatin1(kExtension));
    if (!path.isEmpty())
        openDocument(path);
}

bool DocumentController::saveDocument(DocumentWindow& window)
{
    MyDocument& document = window.document();
    // An untitled document has no file to write to, so Save becomes Save As.
    if (document.fileName().isEmpty())
        return saveDocumentAs(window);
    QString error;
    if (!document.writeToFile(document.fileName(), &error)) {
        MyUtil::failureBox(MyUtil::internationalFormat("The document %@ could not be saved.", document.fileName()),
                           error);
        return false;
    }
    window.updateMenus();
    return true;
}

bool DocumentController::saveDocumentAs(DocumentWindow& window)
{
    MyDocument& document = window.document();
    const QString start
        = document.fileName().isEmpty() ? MyUtil::documentDirectory() : QFileInfo(document.fileName()).absolutePath();
    QString path = Prompter::instance().chooseSavePath(start, document.displayName() + u'.' + kExtension);
    if (path.isEmpty())
        return false;
    // A name without a suffix gets the document extension: notes becomes notes.plumoxa, while
    // notes.txt keeps its own.
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + QString::fromLatin1(kExtension);
    QString error;
    if (!document.writeToFile(path, &error)) {
        MyUtil::failureBox(MyUtil::internationalFormat("The document %@ could not be saved.", path), error);
        return false;
    }
    // The name changes only after a successful write, so a failed Save As keeps the old one.
    document.setFileName(canonical(path));
    noteRecent(document.fileName());
    window.updateMenus();
    return true;
}

bool DocumentController::mayClose(DocumentWindow& window)
{
    // A busy session refuses before any question about saving is asked.
    if (!window.controller().canClose())
        return false;
    MyDocument& document = window.document();
    if (!document.isModified())
        return true;
    const QString question = MyUtil::internationalFormat("Save the changes to %@?", document.displayName());
    switch (Prompter::instance().askSaveChanges(question)) {
    case Prompter::SaveChoice::Save:
        // If saving fails or its dialog is cancelled, the window stays open.
        return saveDocument(window);
    case Prompter::SaveChoice::Discard:
        return true;
    case Prompter::SaveChoice::Cancel:
        break;
    }
    return false;
}

bool DocumentController::quit()
{
    if (m_menuEnabler.cannotExit())
        return false;
    // windows() returns a copy, so windows leaving m_windows as they close cannot disturb this
    // loop.
    for (DocumentWindow* window : windows()) {
        // The first window that refuses stops the quit; windows closed before it stay closed.
        if (!window->close())
            return false;
    }
    return true;
}

MyDocument* DocumentController::currentDocument() const
{
    // When the active window is not a document window, for example a dialog, the most recently
    // shown one is used.
    if (auto* active = qobject_cast<DocumentWindow*>(QApplication::activeWindow()))
        return &active->document();
    const QList<DocumentWindow*> open = windows();
    return open.isEmpty() ? nullptr : &open.last()->document();
}

QStringList DocumentController::recentFiles() const
{
    return QSettings().value(QLatin1String(kRecentKey)).toStringList();
}

void DocumentController::noteRecent(const QString& path)
{
    QStringList recent = recentFiles();
    // Removing the path first moves a reopened file to the top instead of listing it twice; the
    // list is then cut to the ten newest.
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kRecentLimit)
        recent.removeLast();
    QSettings().setValue(QLatin1String(kRecentKey), recent);
    emit recentFilesChanged();
}

void DocumentController::clearRecentFiles()
{
    QSettings().remove(QLatin1String(kRecentKey));
    emit recentFilesChanged();
}

void DocumentController::updateCanExit()
{
    bool busy = false;
    for (DocumentWindow* window : windows())
        busy = busy || !window->controller().canClose();
    m_menuEnabler.setCanExit(!busy);
}
