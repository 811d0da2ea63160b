/*
 * Builds a window's Help menu with two commands: a dialog listing keyboard shortcuts and the About
 * box. The shortcut list is gathered each time the dialog opens, by walking the window's menu bar
 * and every submenu, so a command added later with a shortcut appears without change here. Keys
 * that belong to the views and not to a menu action are appended by hand. The About text joins the
 * program version, a licence set at build time, the Qt version run against and built with, and the
 * OpenSSL version string.
 */
#include "app/HelpMenu.h"

#include "util/MyUtil.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include <openssl/crypto.h>

namespace {

// A menu text as a name: without its mnemonic marks and its trailing dots.
QString plainText(QString text)
{
    // Removes each "&" not followed by another "&": "&File" becomes "File", while in "Save &&
    // Quit" only the second "&" goes, leaving the literal "Save & Quit".
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    // Chops one dot at a time, so "Save As..." becomes "Save As".
    while (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

// Appends (text, keys) pairs depth-first, so the list follows the order the menus show. Separators
// and submenu entries add nothing themselves, and neither does an action without a shortcut.
void addCommands(const QMenu& menu, QList<std::pair<QString, QString>>& list)
{
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        if (const QMenu* submenu = action->menu()) {
            addCommands(*submenu, list);
            continue;
        }
        // Only the action's primary shortcut is read, in the platform's own spelling of the keys.
        const QString keys = action->shortcut().toString(QKeySequence::NativeText);
        if (!keys.isEmpty())
            list.append({ plainText(action->text()), keys });
    }
}

} // namespace

HelpMenu::HelpMenu(QMainWindow& window)
    : QMenu(MyUtil::localized("&Help"), &window)
    , m_window(window)
{
    setObjectName(QStringLiteral("helpMenu"));
    QAction* shortcutsAction = addAction(MyUtil::localized("Keyboard Shortcuts"));
    shortcutsAction->setObjectName(QStringLiteral("shortcutsAction"));
    // On a platform where this standard key has no binding, the action has no shortcut and
    // addCommands leaves it out of the list.
    shortcutsAction->setShortcut(QKeySequence::HelpContents);
    connect(shortcutsAction, &QAction::triggered, this, &HelpMenu::showShortcuts);
    addSeparator();
    QAction* about = addAction(MyUtil::localized("About Plumoxa"));
    about->setObjectName(QStringLiteral("aboutAction"));
    // With this role, Qt on macOS moves the action into the application menu.
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this,
            [this] { QMessageBox::about(&m_window, MyUtil::localized("About Plumoxa"), aboutText()); });
}

QString HelpMenu::aboutText()
{
    QStringList lines;
    lines << MyUtil::internationalFormat("Plumoxa %@", QCoreApplication::applicationVersion())
          << MyUtil::localized("A client for remote file stores reached over HTTP(S) through a server-side script.");
#ifdef PLUMOXA_LICENSE
    lines << MyUtil::internationalFormat("Licence: %@", QStringLiteral(PLUMOXA_LICENSE));
#endif
    // The empty entry becomes a blank line between the program's lines and the library versions
    // once joined.
    lines << QString()
          << MyUtil::format(MyUtil::localized("Qt %@ (built with %@)"),
                            { QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR) })
          << QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION));
    return lines.join(u'\n');
}

// Only menu bar actions that carry a menu are walked. The fixed entries come last because no menu
// action holds those keys.
QList<std::pair<QString, QString>> HelpMenu::shortcuts(const QMainWindow& window)
{
    QList<std::pair<QString, QString>> list;
    for (const QAction* action : window.menuBar()->actions()) {
        if (const QMenu* menu = action->menu())
            addCommands(*menu, list);
    }
    list.append({ MyUtil::localized("Context menu"),
                  QKeySequence(Qt::Key_Menu).toString(QKeySequence::NativeText) + QStringLiteral(", ")
                      + QKeySequence(Qt::SHIFT | Qt::Key_F10).toString(QKeySequence::NativeText) });
    list.append(
        { MyUtil::localized("Clear the filter"), QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText) });
    list.append({ MyUtil::localized("Next control"), QKeySequence(Qt::Key_Tab).toString(QKeySequence::NativeText) });
    return list;
}

void HelpMenu::showShortcuts()
{
    // The dialog lives on the stack and exec blocks until it closes; the table and buttons are its
    // children and go with it.
    QDialog dialog(&m_window);
    dialog.setWindowTitle(MyUtil::localized("Keyboard Shortcuts"));
    const QList<std::pair<QString, QString>> rows = shortcuts(m_window);
    auto* table = new QTableWidget(int(rows.size()), 2, &dialog);
    table->setAccessibleName(MyUtil::localized("Keyboard Shortcuts"));
    table->setHorizontalHeaderLabels({ MyUtil::localized("Command"), MyUtil::localized("Keys") });
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int row = 0; row < rows.size(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(rows[row].first));
        table->setItem(row, 1, new QTableWidgetItem(rows[row].second));
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // The Close button emits rejected, which closes the dialog.
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(table);
    layout->addWidget(buttons);
    dialog.resize(420, 480);
    dialog.exec();
}
