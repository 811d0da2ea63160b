/*
 * Runs one remote command over a RemoteSession, after connect() has succeeded. ls, get and put do
 * their own work, while mkdir, rmdir, rm, chmod and mv call the client directly. Typed paths are
 * resolved against the directory the session started in. Entries are found through the session's
 * listings, a file by way of its parent's listing. get and put pair a CliTransferHost with a
 * Downloader or Uploader and a SkipOverwrite policy, wait for every transfer to end, and then turn
 * failures, kept items and cancels into an exit code.
 */
#include "RemoteCommands.h"

#include "CliApplication.h"
#include "CliTransferHost.h"
#include "ExitCode.h"
#include "TerminalPrompter.h"

#include "engine/Downloader.h"
#include "engine/SkipOverwrite.h"
#include "engine/Uploader.h"
#include "model/FileDisplayCollection.h"
#include "util/MyUtil.h"
#include "util/PlumoException.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace {

// Explicit flags come first. Without them, an interactive terminal asks about each conflict, and
// any other run refuses to replace anything.
SkipOverwrite::Policy conflictPolicy(const CommandWords& words)
{
    if (words.has(QStringLiteral("--overwrite")))
        return SkipOverwrite::Policy::Overwrite;
    if (words.has(QStringLiteral("--skip-existing")))
        return SkipOverwrite::Policy::Skip;
    return TerminalPrompter::isInteractive() ? SkipOverwrite::Policy::Ask : SkipOverwrite::Policy::Refuse;
}

// Raw bytes, flushed on each call so every piece appears as soon as it is written.
void writeOut(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// The entries "ls" shows, in the order it shows them: a listing's children by name, hidden ones
// left out unless all are asked for, or a single file. Servers list a directory sorted by name, as
// ls shows it: such a listing is walked as it stands, and only one that is not is copied to be
// sorted, so that a long listing costs no list of its own.
class ShownEntries
{
public:
    // Scans the shown children once. The first one whose name sorts before its predecessor
    // switches to a sorted copy: names a, c, b are copied and sorted when b is reached, while a,
    // b, c are walked in place. Hidden entries are skipped before the comparison, so their order
    // never matters.
    ShownEntries(const FileDisplayCollection& listing, bool all)
        : m_all(all)
    {
        const FileDisplay* previous = nullptr;
        for (qsizetype i = 0; i < listing.count(); ++i) {
            const FileDisplay* child = listing.objectAtIndex(i);
            if (!isShown(*child))
                continue;
            if (previous && child->fileName() < previous->fileName()) {
                sortCopy(listing);
                return;
            }
            previous = child;
        }
        m_listing = &listing;
    }
    // A single file is shown as itself, whatever -a says.
    explicit ShownEntries(const FileDisplay& file)
        : m_sorted { &file }
    { }

    // The filter is applied again while walking in place, because the listing itself still holds
    // the hidden entries.
    template<typename Step> void forEach(const Step& step) const
    {
        if (!m_listing) {
            for (const FileDisplay* entry : m_sorted)
                step(*entry);
            return;
        }
        for (qsizetype i = 0; i < m_listing->count(); ++i) {
            if (isShown(*m_listing->objectAtIndex(i)))
                step(*m_listing->objectAtIndex(i));
        }
    }

private:
    bool isShown(const FileDisplay& child) const { return m_all || !child.fileName().startsWith(u'.'); }
    void sortCopy(const FileDisplayCollection& listing)
    {
        for (qsizetype i = 0; i < listing.count(); ++i) {
            if (isShown(*listing.objectAtIndex(i)))
                m_sorted.append(listing.objectAtIndex(i));
        }
        // stable_sort keeps entries with equal names in listing order.
        std::stable_sort(m_sorted.begin(), m_sorted.end(),
                         [](const FileDisplay* a, const FileDisplay* b) { return a->fileName() < b->fileName(); });
    }

    bool m_all = false;
    const FileDisplayCollection* m_listing = nullptr; // walked as it stands
    QList<const FileDisplay*> m_sorted; // else these
};

// The columns of "ls -l" and "ls --tsv": mode, owner, group, size, date and name, made printable.
std::array<QString, 6> longCells(const FileDisplay& entry)
{
    return { entry.fileModeString(),
             MyUtil::printable(entry.fileOwner()),
             MyUtil::printable(entry.fileGroup()),
             QString::number(entry.fileSize()),
             MyUtil::printable(entry.fileDate()),
             MyUtil::printable(entry.fileName()) };
}

} // namespace

// The session gets a callback that captures this, so it reads m_settings through this object each
// time it asks for settings.
RemoteCommands::RemoteCommands(const ConnectSettings& settings, bool quiet)
    : m_settings(settings)
    , m_quiet(quiet)
    , m_session([this] { return m_settings; })
{ }

// Remembers the session's starting directory as the base for relative paths. A value that does not
// start with '/' falls back to the root.
int RemoteCommands::connect()
{
    if (!m_session.connectSession()) {
        TerminalPrompter::printError(withCause(MyUtil::localized("connect failed") + u": " + m_settings.urlString()));
        return kLoginFailed;
    }
    m_start = m_session.tree().currentDirectory();
    if (!m_start.startsWith(u'/'))
        m_start = QStringLiteral("/");
    return kDone;
}

// Resolved against m_start rather than the client's current directory, which get() and simple()
// move around.
RemotePath RemoteCommands::resolved(const QString& typed) const
{
    return RemotePath::resolved(RemotePath(m_start), typed);
}

// A null cause means the client's last failure is used instead. An empty cause means none, so
// withCause("x", "") gives just "x".
QString RemoteCommands::withCause(const QString& message, const QString& cause)
{
    const QString why = cause.isNull() ? m_session.client().lastFailure() : cause;
    return why.isEmpty() ? message : message + u": " + why;
}

// key is looked up through localized(). Returns kRefused so that callers can return the result
// directly.
int RemoteCommands::failed(const char* key, const QString& name, const QString& cause)
{
    TerminalPrompter::printError(withCause(MyUtil::localized(key) + u": " + name, cause));
    return kRefused;
}

int RemoteCommands::usageError(const QString& text)
{
    TerminalPrompter::printError(text);
    return kUsage;
}

// Lists the parent and picks the child by name. parentListing receives the parent even when the
// child is missing, so callers can tell a missing entry from a parent that cannot be listed.
FileDisplay* RemoteCommands::entryInParent(const QString& absolute, FileDisplayCollection** parentListing)
{
    const RemotePath path(absolute);
    FileDisplayCollection* parent = m_session.listedDirectory(path.parent().toString());
    if (parentListing)
        *parentListing = parent;
    return parent ? parent->childNamed(path.name()) : nullptr;
}

// Anything other than ls, get and put goes to simple(), which checks its own operand counts.
int RemoteCommands::run(const QString& command, const CommandWords& words)
{
    if (command == u"ls")
        return ls(words);
    if (command == u"get")
        return get(words);
    if (command == u"put")
        return put(words);
    return simple(command, words);
}

int RemoteCommands::ls(const CommandWords& words)
{
    // Only the first operand is used. With none, the typed path is empty.
    const QString path = resolved(words.operands.value(0)).toString();
    // Mostly a directory, listed by itself; a file is found in its parent's listing.
    FileDisplayCollection* listing = m_session.listedDirectory(path);
    // A listed directory serves as its own entry, since a collection is also a FileDisplay.
    FileDisplay* entry = listing;
    // The root has no parent to search.
    if (!listing && path != u"/")
        entry = entryInParent(path);
    // A listable directory shows its children and a file shows itself. Anything else fails,
    // including a directory that was found only in its parent's listing.
    std::optional<ShownEntries> entries;
    if (listing)
        entries.emplace(*listing, words.has(QStringLiteral("-a")));
    else if (entry && !entry->isDirectory())
        entries.emplace(*entry);
    else
        return failed("LIST failed", path);
    const bool tsv = words.has(QStringLiteral("--tsv"));
    const bool longForm = words.has(QStringLiteral("-l"));
    QString out;
    // Written out in pieces: a long listing needs no copy of its own on the way out.
    const auto writeAbove = [&out](qsizetype size) {
        if (out.size() > size) {
            writeOut(out.toUtf8());
            out.truncate(0);
        }
    };
    constexpr qsizetype kPiece = 1 << 16;
    if (!tsv && !longForm) {
        entries->forEach([&](const FileDisplay& child) {
            out += MyUtil::printable(child.fileTitle());
            if (child.isDirectory())
                out += u'/';
            out += u'\n';
            writeAbove(kPiece);
        });
        writeAbove(0);
        return kDone;
    }
    // With -l, a first pass measures the widths of the first five columns and a second pass
    // prints. The name column is never padded.
    std::array<qsizetype, 6> widths {};
    if (longForm) {
        entries->forEach([&](const FileDisplay& child) {
            const auto cells = longCells(child);
            for (size_t column = 0; column < 5; ++column)
                widths[column] = std::max(widths[column], cells[column].size());
        });
    }
    entries->forEach([&](const FileDisplay& child) {
        const auto cells = longCells(child);
        for (size_t column = 0; column < 6; ++column) {
            const QString& cell = cells[column];
            // The size column (3) is right-aligned and the others left-aligned, so sizes 5 and
            // 1200 print as "   5" and "1200". --tsv writes the cells unpadded, separated by tabs.
            if (longForm && column < 5)
                out += column == 3 ? cell.rightJustified(widths[column]) : cell.leftJustified(widths[column]);
            else
                out += cell;
            out += column == 5 ? u'\n' : (tsv ? u'\t' : u' ');
        }
        writeAbove(kPiece);
    });
    writeAbove(0);
    return kDone;
}

int RemoteCommands::get(const CommandWords& words)
{
    // Takes one or two operands: the remote path and an optional local path.
    if (words.operands.isEmpty() || words.operands.size() > 2)
        return usageError(QStringLiteral("usage: get [-r] REMOTE_PATH [LOCAL_PATH]"));
    const QString path = resolved(words.operands.at(0)).toString();
    // Mostly a file, found in its parent's listing; a directory whose parent cannot be listed is
    // listed by itself.
    FileDisplayCollection* parent = nullptr;
    // The root has no parent, so its own collection is the entry.
    FileDisplay* entry = path == u"/" ? m_session.tree().collection() : entryInParent(path, &parent);
    // The path is listed as a directory only when its parent could not be listed at all. A parent
    // listing without the name means the entry does not exist.
    if (!entry && !parent && path != u"/")
        entry = m_session.listedDirectory(path);
    if (!entry)
        return failed("RETR failed", path);
    FileDisplayCollection* directory = entry->isDirectory() ? entry->asCollection() : nullptr;
    if (directory && !words.has(QStringLiteral("-r")))
        return usageError(path + QStringLiteral(" is a directory (use -r)"));

    QString target = words.operands.value(1);
    // With no local path, or with an existing folder, the entry keeps its remote title inside that
    // folder: with out as a folder, get /a/b.txt out writes out/b.txt. A title that is not a safe
    // local name is refused before anything is written.
    if (target.isEmpty() || QFileInfo(target).isDir()) {
        const QString folder = target.isEmpty() ? QDir::currentPath() : target;
        if (!Downloader::isSafeLocalName(entry->fileTitle()))
            return failed("RETR failed", entry->fileName());
        target = QDir(folder).filePath(entry->fileTitle());
    }

    // Progress lines are shown only when the run is not quiet and the terminal is interactive.
    CliTransferHost host(m_session, !m_quiet && TerminalPrompter::isInteractive(), m_settings.connections());
    SkipOverwrite conflicts(conflictPolicy(words));
    // parent is set whenever the entry is a file, because files are found only through their
    // parent's listing.
    FileDisplayCollection& shown = directory ? *directory : *parent;
    Downloader downloader(host, shown, conflicts);
    m_session.client().setCurrentDirectory(shown.fullPath());
    int status = kDone;
    if (directory) {
        if (!downloader.saveDirectory(*directory, target))
            status = kRefused;
    } else if (!conflicts.isSkipFile(target, false)) {
        try {
            downloader.retrieveFileContents(*entry, target);
        } catch (const PlumoException&) {
            // Reported below, once the files under way have ended.
        }
    }
    // finish() waits for every transfer under way. On false, failure() holds the recorded failure.
    if (!downloader.finish()) {
        // A file inside a folder has had its message; a single file is named here.
        const TransferPool::Failure failure = *downloader.failure();
        status
            = failure.nested ? kRefused : failed(failure.reason.toUtf8().constData(), entry->fileName(), failure.cause);
    }
    // Items kept because the policy refused to replace them make the whole command exit refused,
    // even when every transfer succeeded.
    if (conflicts.refusedCount() > 0) {
        TerminalPrompter::printError(QStringLiteral("%1 existing item(s) kept; use --overwrite or --skip-existing")
                                         .arg(conflicts.refusedCount()));
        status = kRefused;
    }
    if (host.isCanceled())
        status = kRefused;
    return status;
}

int RemoteCommands::put(const CommandWords& words)
{
    if (words.operands.isEmpty())
        return usageError(QStringLiteral("usage: put [-r] LOCAL_PATH... [REMOTE_DIR]"));
    QStringList locals = words.operands;
    // The last operand is the remote directory only when there are two or more. put a.txt uploads
    // into the start directory, while put a.txt b.txt /dst uploads both files into /dst.
    const QString remote = locals.size() >= 2 ? locals.takeLast() : QString();
    // Every local operand is checked before any transfer starts, so one bad operand uploads
    // nothing.
    for (const QString& local : locals) {
        if (!QFileInfo::exists(local))
            return failed("STOR failed", local + QStringLiteral(": no such file or folder"));
        if (MyUtil::isDirectory(local) && !words.has(QStringLiteral("-r")))
            return usageError(local + QStringLiteral(" is a folder (use -r)"));
        if (!MyUtil::isDirectory(local) && !QFileInfo(local).isFile())
            return failed("STOR failed", local + QStringLiteral(": not a file or a folder"));
    }
    const QString path = resolved(remote).toString();
    // The target must be a directory that can be listed.
    FileDisplayCollection* target = m_session.listedDirectory(path);
    if (!target)
        return failed("LIST failed", path);

    CliTransferHost host(m_session, !m_quiet && TerminalPrompter::isInteractive(), m_settings.connections());
    SkipOverwrite conflicts(conflictPolicy(words));
    Uploader uploader(host, *target, conflicts);
    int status = kDone;
    QStringList cleaned;
    bool stored = true;
    for (const QString& local : locals) {
        // Kept in step with locals, so that cleaned.indexOf maps the uploader's failed item back
        // to the operand as typed.
        const QString clean = QDir::cleanPath(QFileInfo(local).absoluteFilePath());
        cleaned.append(clean);
        stored = MyUtil::isDirectory(clean) ? uploader.storeDirectory(clean) : uploader.storeFile(clean);
        // Stops starting new items after a failed store or a Ctrl-C. Items already under way run
        // on until finish().
        if (!stored || host.isCanceled())
            break;
    }
    // The files still going up finish first; one of them may fail yet. The report names the
    // operand the failed file belongs to.
    if (!uploader.finish() || !stored)
        status = failed("STOR failed", locals.value(cleaned.indexOf(uploader.failedItem())), uploader.failureCause());
    else if (host.isCanceled())
        status = kRefused;
    if (conflicts.refusedCount() > 0) {
        TerminalPrompter::printError(QStringLiteral("%1 existing item(s) kept; use --overwrite or --skip-existing")
                                         .arg(conflicts.refusedCount()));
        status = kRefused;
    }
    return status;
}

// Each command moves the client to the parent of the resolved path and passes only the last name,
// so rm a/b.txt acts on b.txt inside the parent that a resolves to.
int RemoteCommands::simple(const QString& command, const CommandWords& words)
{
    const QStringList& operands = words.operands;
    PlumoClient& client = m_session.client();
    const auto inParent = [&](const QString& given) {
        const RemotePath path = resolved(given);
        client.setCurrentDirectory(path.parent().toString());
        return path.name();
    };
    if (command == u"mkdir" && operands.size() == 1)
        return client.mkd(inParent(operands.at(0))) ? kDone : failed("MKD failed", operands.at(0));
    if (command == u"rmdir" && operands.size() == 1)
        return client.rmd(inParent(operands.at(0))) ? kDone : failed("remove failed", operands.at(0));
    // rm goes on after a failure and reports each one. The exit is refused if any removal failed.
    if (command == u"rm" && !operands.isEmpty()) {
        int status = kDone;
        for (const QString& operand : operands) {
            if (!client.rm(inParent(operand)))
                status = failed("remove failed", operand);
        }
        return status;
    }
    // The mode comes first and is passed as given, as in chmod 644 f.
    if (command == u"chmod" && operands.size() == 2)
        return client.chmod(inParent(operands.at(1)), operands.at(0)) ? kDone : failed("CHMOD failed", operands.at(1));
    if (command == u"mv" && operands.size() == 2) {
        // The new name must be a plain name that Downloader::isSafeLocalName accepts, so mv
        // renames within the same directory.
        if (!Downloader::isSafeLocalName(operands.at(1)))
            return usageError(QStringLiteral("the new name must be a plain name"));
        return client.renameFileFrom(inParent(operands.at(0)), operands.at(1)) ? kDone
                                                                               : failed("REN failed", operands.at(0));
    }
    // Any command whose operand count does not match ends here with its usage line.
    return usageError(CliApplication::commandUsage(command));
}
