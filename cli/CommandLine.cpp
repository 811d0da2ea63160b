/*
 * Splits the command line in two stages. CommandLine::parse reads the global options up to the
 * first word that is not one; that word becomes the command, and the rest are kept in order.
 * CommandWords::parse later checks those words against the flags and value options of that one
 * command. Both report a usage mistake by filling error and returning nullopt.
 */
#include "CommandLine.h"

#include "document/ConnectSettings.h"
#include "protocol/CertificateFingerprint.h"

#include <cmath>

namespace {

// Each of these takes the following word as its value, even when that word starts with '-'.
const QStringList kGlobalValueOptions { "-a", "--url", "--user", "--timeout", "--trust-certificate", "-j" };

} // namespace

std::optional<CommandLine> CommandLine::parse(const QStringList& words, QString* error)
{
    CommandLine line;
    qsizetype i = 0;
    for (; i < words.size(); ++i) {
        const QString& word = words.at(i);
        // Global options end at the first word that is not an option, and a lone '-' counts as
        // such a word. For example, -q ls -a /x gives the command ls with the arguments -a /x.
        if (!word.startsWith(u'-') || word == u"-")
            break;
        if (kGlobalValueOptions.contains(word)) {
            if (i + 1 >= words.size()) {
                *error = QStringLiteral("option %1 needs a value").arg(word);
                return std::nullopt;
            }
            const QString value = words.at(++i);
            if (word == u"-a")
                line.accountFile = value;
            else if (word == u"--url")
                line.url = value;
            else if (word == u"--user")
                line.user = value;
            else if (word == u"--trust-certificate") {
                // A null result means the text was not a SHA-256 fingerprint in the accepted form.
                line.trustCertificate = CertificateFingerprint::parse(value);
                if (line.trustCertificate.isNull()) {
                    *error = QStringLiteral("--trust-certificate needs a SHA-256 fingerprint (SHA256:AB:CD:...)");
                    return std::nullopt;
                }
            } else if (word == u"-j") {
                bool ok = false;
                const int connections = value.toInt(&ok);
                // The upper bound comes from ConnectSettings, so -j accepts the same range that
                // the settings do.
                if (!ok || connections < 1 || connections > ConnectSettings::kMaxConnections) {
                    *error
                        = QStringLiteral("-j needs a whole number from 1 to %1").arg(ConnectSettings::kMaxConnections);
                    return std::nullopt;
                }
                line.connections = connections;
            } else {
                // The only value option left is --timeout. NaN fails !(seconds > 0), and infinity
                // fails isfinite.
                bool ok = false;
                const double seconds = value.toDouble(&ok);
                if (!ok || !(seconds > 0) || !std::isfinite(seconds)) {
                    *error = QStringLiteral("--timeout needs a positive number of seconds");
                    return std::nullopt;
                }
                line.timeout = seconds;
            }
        } else if (word == u"-q") {
            line.quiet = true;
        } else if (word == u"--password-stdin") {
            line.passwordFromStdin = true;
        } else if (word == u"--help" || word == u"-h") {
            line.help = true;
        } else {
            *error = QStringLiteral("unknown option %1").arg(word);
            return std::nullopt;
        }
    }
    if (i < words.size()) {
        line.command = words.at(i);
        line.arguments = words.mid(i + 1);
    }
    // --help or -h anywhere among the command's words asks for that command's help.
    if (line.arguments.contains(QStringLiteral("--help")) || line.arguments.contains(QStringLiteral("-h")))
        line.help = true;
    // -a and --url/--user exclude each other. Whether either is given at all is checked later,
    // when the account is loaded.
    if (!line.accountFile.isEmpty() && (!line.url.isEmpty() || !line.user.isEmpty())) {
        *error = QStringLiteral("use either -a FILE or --url and --user");
        return std::nullopt;
    }
    return line;
}

// Returns the first value given for option, or a null string when it is absent, so a repeated
// option keeps its first value.
QString CommandWords::value(const QString& option) const
{
    for (const auto& [name, value] : values) {
        if (name == option)
            return value;
    }
    return {};
}

// After -- every word is an operand, e.g. rm -- -x removes -x, and a lone '-' is always an
// operand. A value option takes the next word whatever it is.
std::optional<CommandWords> CommandWords::parse(const QStringList& words, const QStringList& flagOptions,
                                                const QStringList& valueOptions, QString* error)
{
    CommandWords parsed;
    bool operandsOnly = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (operandsOnly || !word.startsWith(u'-') || word == u"-") {
            parsed.operands.append(word);
        } else if (word == u"--") {
            operandsOnly = true;
        } else if (flagOptions.contains(word)) {
            parsed.flags.append(word);
        } else if (valueOptions.contains(word)) {
            if (i + 1 >= words.size()) {
                *error = QStringLiteral("option %1 needs a value").arg(word);
                return std::nullopt;
            }
            parsed.values.append({ word, words.at(++i) });
        } else {
            *error = QStringLiteral("unknown option %1").arg(word);
            return std::nullopt;
        }
    }
    return parsed;
}
