/*
 * Starts the application: installs the translations, reads the command line, then opens windows
 * through a DocumentController: a window connected to a freshly started demonstration server, one
 * per named document, or a blank one when nothing else opened. Terminal signals are turned into an
 * ordinary event-loop quit through a socket pair, so the objects in main are destroyed in order.
 * The demonstration server is declared before the controller so that it is destroyed after the
 * windows.
 */
#include "app/DemoServer.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/MyDocument.h"
#include "app/PlumoAppDelegate.h"
#include "session/ViewController.h"
#include "ui/WidgetPrompter.h"
#include "util/MyUtil.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The socket pair: the signal handler writes to the second end and the notifier watches the first;
// both stay -1 when no pair could be made.
int g_signalPipe[2] = { -1, -1 };

// Runs inside a signal handler, so it only writes one byte with the async-signal-safe write(); the
// quit itself happens later in the event loop. A failed write is ignored.
void quitOnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plumoxa"));
    QApplication::setOrganizationName(QStringLiteral("Plumoxa"));
    QApplication::setApplicationVersion(QStringLiteral(PLUMOXA_VERSION));

    // The desktop's language; a language without texts of its own reads English, which gives the
    // terse message keys their sentences.
    QTranslator translator;
    // The locale load tries names built from the user's UI languages, such as plumoxa_de_DE and
    // then plumoxa_de, in the resources; the English file is loaded only when none of them exists.
    if (translator.load(QLocale(), QStringLiteral("plumoxa"), QStringLiteral("_"), QStringLiteral(":/i18n"))
        || translator.load(QStringLiteral(":/i18n/plumoxa_en.qm")))
        QApplication::installTranslator(&translator);
    // The file panels and standard buttons speak the same language.
    QTranslator qtTranslator;
    // When Qt's own translation is missing, Qt's texts stay in its built-in English.
    if (qtTranslator.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A client for remote file stores reached over HTTP(S) through a server-side script."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Account documents (.plumoxa) to open."),
                                 QStringLiteral("[FILE...]"));
    const QCommandLineOption demoOption(
        QStringLiteral("demo"), QStringLiteral("Start a local demonstration server and connect a new window to it."));
    parser.addOption(demoOption);
    const QCommandLineOption demoServerOption(
        QStringLiteral("demo-server"),
        QStringLiteral("The plumoxa-server program the demonstration runs (by default the one beside plumoxa, "
                       "else the one on the PATH)."),
        QStringLiteral("PROGRAM"));
    parser.addOption(demoServerOption);
    // For the README: with --demo, saves a picture of the connected window and quits.
    QCommandLineOption screenshotOption(QStringLiteral("screenshot"), QString(), QStringLiteral("PNG"));
    screenshotOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(screenshotOption);
    // Handles --help and --version by printing and exiting; an unknown option also ends the
    // program here.
    parser.process(app);

    // Declared before the framework: the server stops after the last window has gone.
    std::unique_ptr<DemoServer> demo;
    Prompter::install(std::make_unique<WidgetPrompter>());
    PlumoAppDelegate delegate;
    DocumentController framework(delegate);
    if (parser.isSet(demoOption)) {
        demo = std::make_unique<DemoServer>();
        const QString program
            = parser.isSet(demoServerOption) ? parser.value(demoServerOption) : DemoServer::defaultServerPath();
        // A server that does not start ends the program with status 1 before any window is made.
        if (!demo->start(program)) {
            MyUtil::messageBox(QStringLiteral("The demonstration server did not start."));
            return 1;
        }
        DocumentWindow* window = framework.newDocument();
        // The new window takes the server's setting, then its connect command runs as if the user
        // had pressed the button.
        window->document().applyConnectionSetting(demo->setting());
        window->controller().connectButton();
        if (parser.isSet(screenshotOption)) {
            const QString picture = parser.value(screenshotOption);
            // The zero-delay timer fires once the event loop runs; the window is its context, so
            // it is dropped if the window goes first. The exit status is 0 only when the PNG was
            // saved.
            QTimer::singleShot(0, window,
                               [window, picture] { QApplication::exit(window->grab().save(picture, "PNG") ? 0 : 1); });
        }
    }
    for (const QString& path : parser.positionalArguments())
        framework.openDocument(path);
    // With no arguments and no demonstration, or when no window exists after the opens, a blank
    // document keeps the application from starting without a window.
    if (framework.windows().isEmpty())
        framework.newDocument();
    // Interrupted from a terminal: quit through the event loop, so the demonstration server stops
    // and its folder goes.
    std::unique_ptr<QSocketNotifier> signalNotifier;
    // When the socket pair cannot be made, SIGINT and SIGTERM keep their default action and end
    // the process without this cleanup.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        signalNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &app, [] { QApplication::quit(); });
        std::signal(SIGINT, quitOnSignal);
        std::signal(SIGTERM, quitOnSignal);
    }
    return QApplication::exec();
}
