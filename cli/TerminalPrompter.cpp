/*
 * Answers the prompter's questions for the command line: messages go to standard error behind the
 * program's name, and questions are written to and read from the controlling terminal. Each
 * question opens that terminal afresh, so answers come from it even while standard input is
 * redirected, and a question with no terminal gets a null answer. The certificate given at
 * construction is trusted without asking.
 */
#include "TerminalPrompter.h"

#include "util/MyUtil.h"

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// The controlling terminal, for questions even while standard input is redirected.
class Terminal
{
public:
    // Opening "/dev/tty" fails when there is no controlling terminal; m_file is then null and only
    // isOpen may be called.
    Terminal()
        : m_file(std::fopen("/dev/tty", "r+"))
    { }
    ~Terminal()
    {
        if (m_file)
            std::fclose(m_file);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool isOpen() const { return m_file != nullptr; }
    void write(const QString& text)
    {
        std::fputs(text.toLocal8Bit().constData(), m_file);
        std::fflush(m_file);
    }
    QString readLine()
    {
        char buffer[4096];
        // A null result means end of input or an error, so callers can tell it from an empty line.
        // A line longer than the buffer comes back in pieces.
        if (!std::fgets(buffer, sizeof buffer, m_file))
            return {};
        QString line = QString::fromLocal8Bit(buffer);
        // Strips every trailing line ending, so "yes\r\n" becomes "yes".
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        return line;
    }
    int descriptor() const { return fileno(m_file); }

private:
    std::FILE* m_file;
};

} // namespace

TerminalPrompter::TerminalPrompter(CertificateToTrust certificateToTrust)
    : m_certificateToTrust(std::move(certificateToTrust))
{ }

bool TerminalPrompter::isInteractive()
{
    // Both are needed: standard error must be a terminal and the controlling terminal must open.
    return ::isatty(STDERR_FILENO) && Terminal().isOpen();
}

void TerminalPrompter::printError(const QString& text)
{
    std::fprintf(stderr, "plumoxa-cli: %s\n", MyUtil::printable(text).toLocal8Bit().constData());
    std::fflush(stderr);
}

void TerminalPrompter::messageBox(const QString& message, const QString& title)
{
    Q_UNUSED(title);
    printError(message);
}

QString TerminalPrompter::askLine(const QString& prompt)
{
    Terminal terminal;
    if (!terminal.isOpen())
        return {};
    terminal.write(prompt);
    return terminal.readLine().trimmed();
}

bool TerminalPrompter::askYesNo(const QString& question, const QString& title)
{
    Q_UNUSED(title);
    // Lowercased, so "Y" and "YES" count; anything else, including an empty line or no terminal,
    // is No.
    const QString answer = askLine(question + QStringLiteral(" [y/N] ")).toLower();
    return answer == u"y" || answer == u"yes";
}

Prompter::SkipOrOverwrite TerminalPrompter::askSkipOrOverwrite(const QString& path)
{
    // Letters are case-sensitive ("s" skips this one, "S" skips all). The first member says skip,
    // the second whether it holds for all. A null answer ends the loop as skip all, so it cannot
    // spin without a terminal.
    for (;;) {
        const QString answer
            = askLine(QStringLiteral("%1 exists. [s]kip, [o]verwrite, [S]kip all, [O]verwrite all? ").arg(path));
        if (answer.isNull())
            return { true, true };
        if (answer == u"s")
            return { true, false };
        if (answer == u"o")
            return { false, false };
        if (answer == u"S")
            return { true, true };
        if (answer == u"O")
            return { false, true };
    }
}

Prompter::TrustChoice TerminalPrompter::askTrustCertificate(const CertificateQuestion& question)
{
    const CertificateToTrust& given = m_certificateToTrust;
    // Host case-insensitive, port and fingerprint exact: "Example.org" on port 443 matches
    // "example.org" on 443.
    if (question.fingerprint == given.fingerprint && question.port == given.port
        && question.host.compare(given.host, Qt::CaseInsensitive) == 0) {
        return TrustChoice::Always;
    }
    if (!isInteractive())
        return TrustChoice::Refuse;
    Terminal terminal;
    terminal.write(MyUtil::printable(question.text()) + u'\n' + MyUtil::printable(question.details()) + u'\n');
    const QString answer = askLine(MyUtil::localized("Trust this certificate? [a]lways, [o]nce, [N]o ")).toLower();
    if (answer == u"a" || answer == u"always")
        return TrustChoice::Always;
    if (answer == u"o" || answer == u"once")
        return TrustChoice::Once;
    return TrustChoice::Refuse;
}

QString TerminalPrompter::chooseOpenPath(const QString&)
{
    return {};
}

QString TerminalPrompter::chooseSavePath(const QString&, const QString&)
{
    return {};
}

QString TerminalPrompter::readHidden(const QString& prompt)
{
    Terminal terminal;
    if (!terminal.isOpen())
        return {};
    termios saved {};
    // When the settings cannot be read, the line is read with echo on.
    const bool canHide = ::tcgetattr(terminal.descriptor(), &saved) == 0;
    if (canHide) {
        termios hidden = saved;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(terminal.descriptor(), TCSAFLUSH, &hidden);
    }
    terminal.write(prompt);
    const QString line = terminal.readLine();
    if (canHide)
        ::tcsetattr(terminal.descriptor(), TCSAFLUSH, &saved);
    // With echo off, the typed Enter was not shown, so the newline is written here.
    terminal.write(QStringLiteral("\n"));
    return line.isNull() ? QString() : line;
}
