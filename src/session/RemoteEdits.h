#pragma once

#include <QString>

#include <memory>

class ChmodDialog;
class FileDisplay;
class FileDisplayCollection;
class QObject;
class QWidget;
class RenameDialog;
class ViewController;

// The remote edits of a window's shown directory: remove the selection, make a directory, rename
// an entry and change its mode. The menu commands open their dialogs (remove asks first); the
// dialogs and the table's cells run the edits. Each edit runs on the GUI thread while the window
// waits, and only while the window's client is free; a failure is shown with its cause, and the
// table follows the server's new state with the cursor on the entry concerned.
class RemoteEdits final
{
public:
    explicit RemoteEdits(ViewController& window);
    ~RemoteEdits();

    // Makes the dialogs, as sheets of the window.
    void awakeFromNib(QWidget* window);
    void makeDirectoryMenu(QObject* sender = nullptr);
    void renameToMenu(QObject* sender = nullptr);
    void chmodToMenu(QObject* sender = nullptr);
    RenameDialog* renameDialog() const { return m_renameDialog.get(); }
    ChmodDialog* chmodDialog() const { return m_chmodDialog.get(); }
    // The selected entry's permission mode as three digits ("044" for 44).
    QString currentFileMode() const;
    // The selected entry's name without a link's target.
    QString currentFileName() const;

    // Asks first, then removes the selected entries one by one; the first failure ends the walk.
    // The cursor stays where the selection began, or on the last row when fewer are left.
    void removeSelection();
    bool rmvFile(const QString& name, bool isDirectory);
    bool mkd(const QString& name);
    // The selected entry's mode (three octal digits) or name; the same value sends nothing.
    bool chmodFileTo(const QString& mode);
    bool renameFileTo(const QString& name);
    // An entry of a listing, also from the table's own edits.
    bool chmod(FileDisplayCollection& listing, const QString& fileName, const QString& mode);
    bool renameFile(FileDisplayCollection& listing, const QString& from, const QString& to);

private:
    // The shown listing and its selected entry; false when either is missing or the client is
    // not free.
    bool selection(FileDisplayCollection*& listing, FileDisplay*& entry) const;
    // Lists the shown directory anew and puts the cursor on the entry whose name (or, with
    // byTitle, whose name without a link's target) is name; says so when the listing fails.
    void showChanged(const QString& name, bool byTitle);
    FileDisplay* selectedEntry() const;
    void setCursor(int row);

    ViewController& m_window;
    std::unique_ptr<RenameDialog> m_renameDialog;
    std::unique_ptr<ChmodDialog> m_chmodDialog;
};
