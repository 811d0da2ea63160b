/*
 * Drives the command-line program. It parses the global options and looks the command up in one
 * table of specs, then either handles the account document command itself or builds connect
 * settings and passes the command to RemoteCommands. The static table in commands() feeds the help
 * text, the usage line of each command and the option parsing, so a command and the options it
 * accepts are kept in one place. run() does all its usage checks first. Only then does it load the
 * account, install a prompter that trusts one certificate if asked, connect and run the command.
 * Each failure becomes one of the exit codes from ExitCode.h.
 */
#include "CliApplication.h"

#include "ExitCode.h"
#include "RemoteCommands.h"
#include "TerminalPrompter.h"

#include "document/DocumentFile.h"
#include "document/PasswordKeyring.h"
#include "util/MyUtil.h"

#include <QFile>
#include <QMap>
#include <QTextStream>
#include <QUrl>

#include <cmath>
#include <cstdio>

namespace {

// One command's accepted options and help line: flags take no value, values take the following
// word as their value, and usage may hold a newline with an indented second line.
struct CommandSpec
{
    QStringList flags;
    QStringList values;
    const char* usage;
};

// Built once on first use as a function-local static and returned by reference. QMap keeps its
// keys sorted, so help lists the commands alphabetically rather than in the order written here.
const QMap<QString, CommandSpec>& commands()
{
    static const QMap<QString, CommandSpec> table {
        { "ls", { { "-a", "-l", "--tsv" }, {}, "ls [-a] [-l | --tsv] [REMOTE_DIR]" } },
        { "get",
          { { "-r", "--overwrite", "--skip-existing" },
            {},
            "get [-r] [--overwrite | --skip-existing] REMOTE_PATH [LOCAL_PATH]" } },
        { "put",
          { { "-r", "--overwrite", "--skip-existing" },
            {},
            "put [-r] [--overwrite | --skip-existing] LOCAL_PATH... [REMOTE_DIR]" } },
        { "mkdir", { {}, {}, "mkdir REMOTE_PATH" } },
        { "rm", { {}, {}, "rm REMOTE_PATH..." } },
        { "rmdir", { {}, {}, "rmdir REMOTE_PATH" } },
        { "chmod", { {}, {}, "chmod MODE REMOTE_PATH" } },
        { "mv", { {}, {}, "mv REMOTE_PATH NEW_NAME" } },
        { "account",
          { { "--keyring" },
            { "--url", "--user", "--description", "--timeout" },
            "account create FILE --url URL --user NAME [--description TEXT] [--timeout SECONDS] [--keyring]\n"
            "       plumoxa-cli account show FILE" } },
    };
    return table;
}

void printOut(const QString& text)
{
    // Flushed at once, so that text on standard output and messages on standard error stay in
    // order when both go to one terminal.
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Prints the message and a hint on standard error, then returns kUsage, so that callers can write
// return usageError(...) directly.
int usageError(const QString& text)
{
    TerminalPrompter::printError(text);
    std::fprintf(stderr, "Try 'plumoxa-cli --help'.\n");
    return kUsage;
}

} // namespace

QString CliApplication::usage()
{
    QString text
        = QStringLiteral("Usage: plumoxa-cli [-a FILE | --url URL --user NAME] [--timeout SECONDS] [-j N]\n"
                         "                   [--trust-certificate FINGERPRINT] [-q] COMMAND [ARGS]\n"
                         "\n"
                         "Works with a remote file store through its server-side script.\n"
                         "  -a FILE            use the account document FILE (its saved password)\n"
                         "  --url URL --user NAME\n"
                         "                     the script's address and the user; the password comes from\n"
                         "                     PLUMOXA_PASSWORD, standard input (--password-stdin) or a prompt\n"
                         "  --timeout SECONDS  the time-out of each request\n"
                         "  -j N               get and put move up to N files at once, each on a connection of\n"
                         "                     its own (1 to 16; by default the account's setting, else 4)\n"
                         "  --trust-certificate FINGERPRINT\n"
                         "                     trust the server's certificate of this SHA-256 fingerprint\n"
                         "                     (SHA256:AB:CD:...) for the URL's host and port, and remember it\n"
                         "  -q                 no progress lines\n"
                         "\nCommands:\n");
    // Each usage line is indented two spaces. In the account spec, the second line's prefix of
    // seven spaces and the program name becomes two spaces, so both of its lines start level in
    // the list.
    for (const CommandSpec& spec : commands())
        text += u"  "
            + QString::fromUtf8(spec.usage).replace(QStringLiteral("       plumoxa-cli "), QStringLiteral("  "))
            + u'\n';
    text += QStringLiteral(
        "\nExit status: 0 done, 1 refused or a local failure, 2 usage, 3 login or connection failed.\n");
    return text;
}

// An unknown command falls back to the whole help text. A known one gets its own usage line after
// the program name and an account placeholder, and its embedded second line keeps the full prefix.
QString CliApplication::commandUsage(const QString& command)
{
    const auto found = commands().constFind(command);
    return found == commands().cend() ? usage()
                                      : u"Usage: plumoxa-cli [ACCOUNT] " + QString::fromUtf8(found->usage) + u'\n';
}

// The sources are tried in order: standard input when --password-stdin was given, then the
// environment variable, then a hidden prompt. A variable that is set but empty still counts
// (isNull, not isEmpty) and gives an empty password. Only the prompt can give nullopt, when it
// returns a null string.
std::optional<QString> CliApplication::password(const CommandLine& line)
{
    if (line.passwordFromStdin) {
        QTextStream in(stdin);
        return in.readLine();
    }
    const QByteArray fromEnvironment = qgetenv("PLUMOXA_PASSWORD");
    if (!fromEnvironment.isNull())
        return QString::fromLocal8Bit(fromEnvironment);
    const QString typed = TerminalPrompter::readHidden(QStringLiteral("Password: "));
    if (typed.isNull())
        return std::nullopt;
    return typed;
}

// Builds the connect settings for a remote command and writes the exit code through exitCode on
// failure. Exactly one route must be given: an account document, or --url with --user.
// CommandLine::parse already refuses both together, and the document route never prompts for a
// password here.
std::optional<ConnectSettings> CliApplication::account(const CommandLine& line, int* exitCode)
{
    ConnectSettings settings;
    if (!line.accountFile.isEmpty()) {
        QString error;
        if (!DocumentFile::read(line.accountFile, settings, &error)) {
            TerminalPrompter::printError(line.accountFile + u": " + error);
            *exitCode = kRefused;
            return std::nullopt;
        }
    } else if (!line.url.isEmpty() && !line.user.isEmpty()) {
        const auto secret = password(line);
        if (!secret) {
            *exitCode = usageError(QStringLiteral("no password: set PLUMOXA_PASSWORD or use --password-stdin"));
            return std::nullopt;
        }
        settings.setUrl(line.url);
        settings.setUserId(line.user);
        settings.setPassword(*secret);
    } else {
        *exitCode = usageError(QStringLiteral("an account is needed: -a FILE, or --url URL and --user NAME"));
        return std::nullopt;
    }
    // A document that holds no URL is treated as a usage failure rather than a refusal.
    if (settings.urlString().isEmpty()) {
        TerminalPrompter::printError(MyUtil::localized("No connect settings"));
        *exitCode = kUsage;
        return std::nullopt;
    }
    QString keyringError;
    // Called on both routes. A false return is reported as a login failure, with the keyring's own
    // error text.
    if (!PasswordKeyring::fillPassword(settings, &keyringError)) {
        TerminalPrompter::printError(
            line.accountFile + u": "
            + MyUtil::localized("the password is kept in the desktop's keyring, which gave none") + u": "
            + keyringError);
        *exitCode = kLoginFailed;
        return std::nullopt;
    }
    // A stored password that cannot be read here stops the command before any connection is tried.
    if (settings.isPasswordUnreadable()) {
        TerminalPrompter::printError(
            line.accountFile + u": "
            + MyUtil::localized("the saved password cannot be read on this computer: enter it again"));
        *exitCode = kRefused;
        return std::nullopt;
    }
    // The command-line --timeout and -j replace the account's values, and only when they are
    // given.
    if (line.timeout)
        settings.setTimeout(*line.timeout);
    if (line.connections)
        settings.setConnections(*line.connections);
    return settings;
}

// Handles account create FILE and account show FILE without connecting anywhere. Exactly two
// operands are needed, so account create with no file, or a third word, is a usage error.
int CliApplication::runAccount(const CommandLine& line)
{
    QString error;
    const CommandSpec& spec = commands().value("account");
    const auto words = CommandWords::parse(line.arguments, spec.flags, spec.values, &error);
    if (!words)
        return usageError(error);
    const QString action = words->operands.value(0);
    const QString file = words->operands.value(1);
    if (words->operands.size() != 2 || (action != u"create" && action != u"show"))
        return usageError(commandUsage(QStringLiteral("account")));
    if (action == u"show") {
        ConnectSettings settings;
        if (!DocumentFile::read(file, settings, &error)) {
            TerminalPrompter::printError(file + u": " + error);
            return kRefused;
        }
        // The first arg() fills %1 to %3 with the three strings. The numeric timeout then goes
        // through a second arg(), which fills the lowest placeholder left, %4.
        printOut(QStringLiteral("description: %1\nurl: %2\nuser: %3\ntimeout: %4\n")
                     .arg(settings.description(), settings.urlString(), settings.userId())
                     .arg(settings.timeout()));
        if (settings.isPasswordInKeyring())
            printOut(QStringLiteral("password: in the desktop's keyring\n"));
        return kDone;
    }
    ConnectSettings settings;
    settings.setUrl(words->value(QStringLiteral("--url")));
    settings.setUserId(words->value(QStringLiteral("--user")));
    settings.setDescription(words->value(QStringLiteral("--description")));
    // For create, --url and --user are required. After that the URL must pass the HTTP protocol
    // check, and no setting may hold a control character that the document cannot store.
    if (settings.urlString().isEmpty() || settings.userId().isEmpty())
        return usageError(commandUsage(QStringLiteral("account")));
    if (!MyUtil::isValidHttpProtocol(settings.urlString()))
        return usageError(MyUtil::localized("Invalid URL"));
    if (!settings.isStorable())
        return usageError(MyUtil::localized("a setting holds a control character, which a document cannot keep"));
    if (const QString timeout = words->value(QStringLiteral("--timeout")); !timeout.isEmpty()) {
        bool ok = false;
        const double seconds = timeout.toDouble(&ok);
        // Same rule as the global --timeout. !(seconds > 0) also catches NaN and isfinite rejects
        // infinity, so 0, -3 and nan fail while 2.5 passes.
        if (!ok || !(seconds > 0) || !std::isfinite(seconds))
            return usageError(QStringLiteral("--timeout needs a positive number of seconds"));
        settings.setTimeout(seconds);
    }
    // The password is asked for only after every other check has passed, so a usage mistake never
    // prompts.
    const auto secret = password(line);
    if (!secret)
        return usageError(QStringLiteral("no password: set PLUMOXA_PASSWORD or use --password-stdin"));
    settings.setPassword(*secret);
    // Whether --keyring was given is stored with the settings before DocumentFile::write runs.
    settings.setPasswordInKeyring(words->has(QStringLiteral("--keyring")));
    if (!DocumentFile::write(file, settings, &error)) {
        TerminalPrompter::printError(file + u": " + error);
        return kRefused;
    }
    return kDone;
}

// The order matters: global parse, help, command lookup, command help and option conflicts come
// before the account is loaded. A usage error therefore never prompts for a password or touches
// the network.
int CliApplication::run(const QStringList& arguments)
{
    QString error;
    const auto line = CommandLine::parse(arguments, &error);
    if (!line)
        return usageError(error);
    // With no command, --help alone prints the full help, and anything else is a usage error.
    if (line->command.isEmpty()) {
        if (line->help) {
            printOut(usage());
            return kDone;
        }
        return usageError(QStringLiteral("no command given"));
    }
    if (!commands().contains(line->command))
        return usageError(QStringLiteral("unknown command %1").arg(line->command));
    // Help given among a known command's words, e.g. ls --help, prints only that command's usage.
    if (line->help) {
        printOut(commandUsage(line->command));
        return kDone;
    }
    // The account command works on local documents only, so it needs no connection.
    if (line->command == u"account")
        return runAccount(*line);

    const CommandSpec& spec = commands().value(line->command);
    const auto words = CommandWords::parse(line->arguments, spec.flags, spec.values, &error);
    if (!words)
        return usageError(error);
    // The spec table cannot express options that exclude each other, so those pairs are checked
    // here.
    if (words->has(QStringLiteral("--overwrite")) && words->has(QStringLiteral("--skip-existing")))
        return usageError(QStringLiteral("--overwrite and --skip-existing exclude each other"));
    if (words->has(QStringLiteral("-l")) && words->has(QStringLiteral("--tsv")))
        return usageError(QStringLiteral("-l and --tsv exclude each other"));
    int status = kDone;
    // On failure, account() has already put the right exit code into status.
    const auto settings = account(*line, &status);
    if (!settings)
        return status;
    if (!line->trustCertificate.isEmpty()) {
        // The certificate given is trusted where the account's URL points, and nowhere else.
        const QUrl url(settings->urlString());
        Prompter::install(std::make_unique<TerminalPrompter>(TerminalPrompter::CertificateToTrust {
            url.host(), url.port(url.scheme() == u"https" ? 443 : 80), line->trustCertificate }));
    }
    RemoteCommands remote(*settings, line->quiet);
    status = remote.connect();
    // The command runs only after a successful connect. Otherwise connect()'s exit code is
    // returned.
    return status == kDone ? remote.run(line->command, *words) : status;
}
