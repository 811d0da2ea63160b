/*
 * Turns argv into a ServerOptions in two passes: the first collects each known option's text into
 * a map, refusing unknown names, missing values and repeats; the second checks and converts the
 * collected values, leaving the struct's defaults for options not given. Each refusal goes through
 * failure(), which pairs the reason with the usage text and exit status 2, while --help returns
 * nothing with status 0. The password is read last, from a file or the environment.
 */
#include "ServerOptions.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kUsageError = 2;

std::optional<ServerOptions> failure(const std::string& reason, std::string& message, int& exitCode)
{
    message = "plumoxa-server: " + reason + "\n" + ServerOptions::usage();
    exitCode = kUsageError;
    return std::nullopt;
}

template<typename Number> bool parseNumber(const std::string& text, Number& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Accepts only when from_chars consumed the whole text: "80x" or " 80" is refused, as is a
    // value out of the type's range.
    return error == std::errc() && stop == end && !text.empty();
}

// HOST:PORT, with an IPv6 host in brackets.
bool parseListen(const std::string& text, std::string& host, int& port)
{
    // The last colon splits host from port, so an IPv6 address keeps its own colons: "[::1]:8080"
    // gives host "::1" and port 8080, and ":80" is refused for its empty host.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']')
            return false;
        host = host.substr(1, host.size() - 2);
    }
    return parseNumber(text.substr(colon + 1), port) && port >= 0 && port <= 65535;
}

// The first line of the password file. A file that its group or others may use is refused: the
// password would be theirs too.
bool readPasswordFile(const std::string& path, std::string& password, std::string& message)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status
    {
    };
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        if (fd >= 0)
            ::close(fd);
        message = "plumoxa-server: cannot read the password file " + path + "\n";
        return false;
    }
    // Any group or other bit fails, not only read: 0640 or 0620 is refused while 0600 or 0400
    // passes; the printed mode also keeps setuid, setgid and sticky bits.
    if (status.st_mode & 077) {
        ::close(fd);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
        message = "plumoxa-server: the password file " + path + " can be read by others (mode " + mode
            + "); make it readable by its owner only: chmod 600 " + path + "\n";
        return false;
    }
    std::string text;
    char buffer[4096];
    ssize_t received = 0;
    // Reading stops once a newline has arrived or read() returns zero or less, so a long file is
    // not loaded whole.
    while (text.find('\n') == std::string::npos && (received = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(received));
    ::close(fd);
    // Keeps the text before the first newline, or all of it when there is none, and drops one
    // trailing carriage return so a file with CRLF endings works; an empty first line leaves the
    // password empty, which parse() refuses below.
    password = text.substr(0, text.find('\n'));
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return true;
}

} // namespace

std::string ServerOptions::usage()
{
    return "usage: plumoxa-server --root DIR --user NAME [--password-file FILE] [--listen HOST:PORT]\n"
           "                      [--start-dir PATH] [--charset utf-8|shift_jis|euc-jp]\n"
           "                      [--tls-cert FILE --tls-key FILE] [--max-form-bytes N]\n"
           "                      [--max-connections N] [--idle-timeout SECONDS] [--request-timeout SECONDS]\n"
           "                      [--max-upload-bytes N]\n"
           "The password is the first line of --password-file (readable by its owner only),\n"
           "else $PLUMOXA_PASSWORD. --max-upload-bytes refuses uploads of larger files (no limit\n"
           "by default) and tells clients the limit when they connect.\n";
}

std::optional<ServerOptions> ServerOptions::parse(int argc, char** argv, std::string& message, int& exitCode)
{
    // Stays zero unless a failure sets 2, which is how --help ends with status 0.
    exitCode = 0;
    static const char* const known[] = { "--root",
                                         "--user",
                                         "--password-file",
                                         "--listen",
                                         "--start-dir",
                                         "--charset",
                                         "--tls-cert",
                                         "--tls-key",
                                         "--max-form-bytes",
                                         "--max-connections",
                                         "--idle-timeout",
                                         "--request-timeout",
                                         "--max-upload-bytes" };
    std::map<std::string, std::string> values;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            message = usage();
            return std::nullopt;
        }
        std::string value;
        bool hasValue = false;
        const size_t equals = argument.find('=');
        // Only a "--name=value" argument is split, at its first '=', so the value may itself hold
        // '=': "--root=/a=b" gives /a=b.
        if (argument.starts_with("--") && equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument.resize(equals);
            hasValue = true;
        }
        bool isKnown = false;
        for (const char* name : known)
            isKnown = isKnown || argument == name;
        if (!isKnown)
            return failure("unknown argument " + argument, message, exitCode);
        if (!hasValue) {
            if (i + 1 >= argc)
                return failure(argument + " needs a value", message, exitCode);
            // A bare --name takes the next argument as its value even when it starts with "--":
            // "--root --user" sets root to "--user".
            value = argv[++i];
        }
        // A repeat is refused whatever its form, so "--user=a --user b" fails instead of one value
        // winning.
        if (values.count(argument))
            return failure(argument + " given twice", message, exitCode);
        values[argument] = value;
    }

    ServerOptions options;
    // An empty value, as from "--root=", counts as absent.
    if (!values.count("--root") || values["--root"].empty())
        return failure("--root is required", message, exitCode);
    if (!values.count("--user") || values["--user"].empty())
        return failure("--user is required", message, exitCode);
    options.root = values["--root"];
    options.user = values["--user"];
    if (values.count("--listen") && !parseListen(values["--listen"], options.listenHost, options.listenPort))
        return failure("--listen wants HOST:PORT, not " + values["--listen"], message, exitCode);
    if (values.count("--start-dir"))
        options.startDir = values["--start-dir"];
    if (values.count("--charset")) {
        const auto charset = ReplyEncoding::charsetFromName(values["--charset"]);
        if (!charset)
            return failure("--charset must be utf-8, shift_jis or euc-jp", message, exitCode);
        options.charset = *charset;
    }
    options.tlsCert = values.count("--tls-cert") ? values["--tls-cert"] : std::string();
    options.tlsKey = values.count("--tls-key") ? values["--tls-key"] : std::string();
    if (options.tlsCert.empty() != options.tlsKey.empty())
        return failure("--tls-cert and --tls-key go together", message, exitCode);
    // Zero is refused for both sizes, so the default 0 for maxUploadBytes, meaning no limit, comes
    // only from leaving the option out.
    if (values.count("--max-form-bytes")
        && (!parseNumber(values["--max-form-bytes"], options.maxFormBytes) || options.maxFormBytes == 0))
        return failure("--max-form-bytes wants a positive number of bytes", message, exitCode);
    if (values.count("--max-upload-bytes")
        && (!parseNumber(values["--max-upload-bytes"], options.maxUploadBytes) || options.maxUploadBytes == 0))
        return failure("--max-upload-bytes wants a positive number of bytes", message, exitCode);

    // These three int fields share one check; zero, a negative number or a value too large for int
    // is refused with the same message.
    for (const auto& [name, field] : { std::pair("--max-connections", &options.maxConnections),
                                       std::pair("--idle-timeout", &options.idleTimeoutSeconds),
                                       std::pair("--request-timeout", &options.requestTimeoutSeconds) }) {
        if (values.count(name) && (!parseNumber(values[name], *field) || *field <= 0))
            return failure(std::string(name) + " wants a positive whole number", message, exitCode);
    }

    // A given --password-file wins even when PLUMOXA_PASSWORD is also set; its own message
    // replaces the usage text, but the status is still 2.
    if (values.count("--password-file")) {
        const std::string& path = values["--password-file"];
        if (!readPasswordFile(path, options.password, message)) {
            exitCode = kUsageError;
            return std::nullopt;
        }
    } else if (const char* fromEnvironment = std::getenv("PLUMOXA_PASSWORD")) {
        options.password = fromEnvironment;
    }
    if (options.password.empty())
        return failure("no password: give --password-file or set PLUMOXA_PASSWORD (an empty password is refused)",
                       message, exitCode);
    return options;
}
