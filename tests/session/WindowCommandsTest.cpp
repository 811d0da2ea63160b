#include "SessionWindow.h"

#include "app/DocumentWindow.h"
#include "session/ViewController.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"
#include "ui/FileDropTableView.h"

#include "ui_MyDocument.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeView>

#include <map>

namespace {

// The window's commands as a person sees them: enabled or not, by the action's name.
using Commands = std::map<QString, bool>;

// Every action the menu bar offers, with its name; an action without one is listed as "".
void collect(const QMenu& menu, Commands& commands)
{
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        if (QMenu* sub = action->menu()) {
            collect(*sub, commands);
            continue;
        }
        commands[action->objectName()] = action->isEnabled();
    }
}

// Read on the GUI thread, also while the window's worker waits there for an answer.
Commands commandsOf(SessionWindow& session)
{
    Commands commands;
    const auto read = [&] {
        session.window().updateMenus();
        for (QAction* action : session.window().menuBar()->actions()) {
            if (QMenu* menu = action->menu())
                collect(*menu, commands);
        }
        Ui::MyDocument& ui = session.window().ui();
        commands[QStringLiteral("connectButton")] = ui.connectButton->isEnabled();
        commands[QStringLiteral("settingButton")] = ui.settingButton->isEnabled();
        commands[QStringLiteral("fileTable")] = ui.fileView->isEnabled();
        commands[QStringLiteral("directoryTree")] = ui.directoryView->isEnabled();
    };
    if (QThread::currentThread() == session.window().thread())
        read();
    else
        QMetaObject::invokeMethod(&session.window(), read, Qt::BlockingQueuedConnection);
    return commands;
}

enum State { Disconnected, Idle, Busy, Lent, kStates };

struct Expected
{
    const char* name;
    bool enabled[kStates];
};

// Disconnected, connected and idle, busy, lent.
constexpr Expected kExpected[] = {
    { "newAction", { true, true, true, true } },
    { "openAction", { true, true, true, true } },
    { "clearRecentAction", { false, false, false, false } }, // no document was saved or opened yet
    { "closeAction", { true, true, false, false } },
    { "saveAction", { true, true, true, true } },
    { "saveAsAction", { true, true, true, true } },
    { "quitAction", { true, true, false, false } },
    { "undoAction", { false, false, false, false } },
    { "redoAction", { false, false, false, false } },
    { "cutAction", { false, true, false, false } },
    { "copyAction", { false, true, false, false } },
    // The buffer is empty until the lent state's copy; disconnected, the rule does not ask.
    { "pasteAction", { true, false, false, false } },
    { "pasteFromFinderAction", { true, false, false, false } },
    { "connectAction", { true, true, false, false } },
    { "settingAction", { true, false, false, false } },
    { "reloadAction", { false, true, false, false } },
    { "parentDirectoryAction", { false, true, false, false } },
    { "changeDirectoryAction", { false, true, false, false } },
    { "addFileAction", { false, true, false, false } },
    { "retrieveFileAction", { false, true, false, false } },
    { "makeDirectoryAction", { false, true, false, false } },
    { "renameAction", { false, true, false, false } },
    { "chmodAction", { false, true, false, false } },
    { "removeAction", { false, true, false, false } },
    // Open and Edit fetch the one selected file.
    { "openFileAction", { false, true, false, false } },
    { "editFileAction", { false, true, false, false } },
    // Filtering the table and the help send nothing.
    { "filterAction", { true, true, true, true } },
    { "shortcutsAction", { true, true, true, true } },
    { "aboutAction", { true, true, true, true } },
    { "connectButton", { true, true, false, false } },
    { "settingButton", { true, false, false, false } },
    { "fileTable", { true, true, false, false } },
    { "directoryTree", { true, true, false, false } },
};

} // namespace

// Which commands a window offers while disconnected, connected and idle, busy with an operation
// of its own, and while another window's paste holds its client. Every command that reaches the
// server waits while the client is busy or lent; the table covers each command of the window.
class WindowCommandsTest : public QObject
{
    Q_OBJECT

    Commands m_states[kStates];

private slots:
    void initTestCase()
    {
        ScriptedPrompter prompter;
        SessionWindow source;
        SessionWindow target;
        QVERIFY(source.start());
        QVERIFY(target.start());
        m_states[Disconnected] = commandsOf(source);

        QVERIFY(source.connect());
        QVERIFY(target.connect());
        // In /a, with one file selected: parent, rename and the rest have something to act on.
        auto* a = source.controller().tree().retrieveFileDisplay(QStringLiteral("/a"))->asCollection();
        source.controller().directoryDoubleClicked(*a);
        source.selectNames({ "y.txt" });
        m_states[Idle] = commandsOf(source);

        // Busy: an upload of its own waits at a name conflict.
        QTemporaryDir local;
        TestFiles::writeFile(local.filePath("y.txt"), "new");
        prompter.answerPath(local.filePath("y.txt"));
        prompter.answerSkipOrOverwrite(true);
        prompter.onConflict([&](const QString&) { m_states[Busy] = commandsOf(source); });
        source.controller().transfers().addFile();
        QVERIFY(source.waitIdle());

        // Lent: the other window pastes y.txt from this one into its own /a, where y.txt exists.
        auto* targetA = target.controller().tree().retrieveFileDisplay(QStringLiteral("/a"))->asCollection();
        target.controller().directoryDoubleClicked(*targetA);
        source.selectNames({ "y.txt" });
        source.controller().copy();
        prompter.answerSkipOrOverwrite(true);
        prompter.onConflict([&](const QString&) { m_states[Lent] = commandsOf(source); });
        target.controller().transfers().paste();
        QVERIFY(target.waitIdle());
        QVERIFY(source.waitIdle());
        QVERIFY(prompter.messages().isEmpty());
    }

    void commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<bool>>("enabled"); // disconnected, idle, busy, lent
        for (const Expected& expected : kExpected) {
            QTest::newRow(expected.name) << QString::fromLatin1(expected.name)
                                         << QList<bool> { expected.enabled[0], expected.enabled[1], expected.enabled[2],
                                                          expected.enabled[3] };
        }
    }
    void commands()
    {
        QFETCH(QString, command);
        QFETCH(QList<bool>, enabled);
        static const char* const names[] = { "disconnected", "connected and idle", "busy", "lent" };
        for (int state = 0; state < kStates; ++state) {
            const auto found = m_states[state].find(command);
            QVERIFY2(found != m_states[state].end(), names[state]);
            QVERIFY2(found->second == enabled.at(state),
                     qPrintable(QStringLiteral("%1 while %2").arg(command, QLatin1String(names[state]))));
        }
    }

    // A command added to the window without a row above fails here.
    void everyCommandHasARow()
    {
        QStringList expected;
        for (const Expected& row : kExpected)
            expected.append(QString::fromLatin1(row.name));
        for (const Commands& state : m_states) {
            QStringList shown;
            for (const auto& entry : state)
                shown.append(entry.first);
            shown.sort();
            QStringList sorted = expected;
            sorted.sort();
            QCOMPARE(shown, sorted);
        }
    }
};

PLUMOXA_TEST(WindowCommandsTest);
#include "WindowCommandsTest.moc"
