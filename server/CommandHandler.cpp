/*
 * Carries out the protocol's commands on the served root once the login has passed. run first
 * turns the request's dir into a normalised path that the reply encoding can carry, then
 * dispatches on the command word to a private helper; each helper returns false with
 * outcome.failure set, and only a true result marks the outcome succeeded and records the
 * directory. Names are checked before any file system call, and the work is done with *at calls
 * relative to a directory descriptor from the RootJail. beginUpload is the STOR path, called on
 * its own because the file arrives in a multipart body.
 */
#include "CommandHandler.h"

#include "DirectoryLister.h"
#include "ReplyEncoding.h"
#include "RootJail.h"
#include "UploadFile.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only exactly three octal digits pass, each shifting the mode by 8: "644" gives (6*8+4)*8+4 =
// 420, which is 0644; "64", "6440" or "648" give nothing, and the largest result is 0777.
std::optional<mode_t> parseMode(const std::string& text)
{
    if (text.size() != 3)
        return std::nullopt;
    mode_t mode = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '7')
            return std::nullopt;
        mode = mode * 8 + static_cast<mode_t>(digit - '0');
    }
    return mode;
}

Failure nameNotAllowed()
{
    return Failure { Failure::Code::NameNotAllowed,
                     "not a name the server takes: it is empty, \".\" or \"..\", or holds \"/\", a line break or a "
                     "character the reply cannot carry",
                     0, std::string() };
}

Failure notARegularFile()
{
    return Failure { Failure::Code::NotFile, "not a regular file", 0, std::string() };
}

// Stores the failure and returns false, so a helper can end with one "return fail(...)" that keeps
// its bool contract.
bool fail(CommandHandler::Outcome& outcome, Failure failure)
{
    outcome.failure = std::move(failure);
    return false;
}

// The failure of the system call that just failed.
bool failWithErrno(CommandHandler::Outcome& outcome)
{
    // errno is read only here, so this must follow the failing call directly, before anything else
    // can overwrite errno.
    return fail(outcome, Failure::fromErrno(errno));
}

} // namespace

// The jail, encoding and lister are held by reference and must outlive the handler.
CommandHandler::CommandHandler(const RootJail& jail, std::string startDir, const ReplyEncoding& encoding,
                               const DirectoryLister& lister, std::uint64_t maxUploadBytes)
    : m_jail(jail)
    , m_startDir(std::move(startDir))
    , m_encoding(encoding)
    , m_lister(lister)
    , m_maxUploadBytes(maxUploadBytes)
{ }

// The limit and the setting name also go into the Failure's own fields, so the reply can carry
// them besides the text.
Failure CommandHandler::uploadTooLarge() const
{
    return Failure { Failure::Code::TooLarge,
                     "the file is larger than the " + std::to_string(m_maxUploadBytes)
                         + " bytes that this server takes (max-upload-bytes)",
                     m_maxUploadBytes, "max-upload-bytes" };
}

// The dir is normalised with m_startDir passed as the base; a path the encoding cannot carry is
// refused as well, since a successful reply echoes it back as the current directory.
std::optional<std::string> CommandHandler::directory(const ProtocolRequest& request) const
{
    if (!request.dir)
        return std::nullopt;
    auto dir = RootJail::normalize(*request.dir, m_startDir);
    if (!dir || !m_encoding.canCarry(*dir))
        return std::nullopt;
    return dir;
}

bool CommandHandler::isCreatableName(const std::string& name) const
{
    return RootJail::isPlainName(name) && m_encoding.canCarry(name);
}

CommandHandler::Outcome CommandHandler::run(const ProtocolRequest& request) const
{
    const std::string command = request.cmd.value_or(std::string());
    // CONN is dispatched before the dir check, so it ignores the request's dir and always works
    // from the root to m_startDir.
    if (command == "CONN")
        return connect();

    Outcome outcome;
    const auto dir = directory(request);
    // A missing or refused dir is reported as not_found, the same as ENOENT.
    if (!dir) {
        fail(outcome, Failure::fromErrno(ENOENT));
        return outcome;
    }
    const std::string param0 = request.param0.value_or(std::string());
    const std::string param1 = request.param1.value_or(std::string());
    // done stays false for STOR and unknown words, whose failure was set directly.
    bool done = false;
    if (command == "LIST")
        done = list(*dir, outcome);
    else if (command == "RETR")
        done = retrieve(*dir, param0, outcome);
    else if (command == "MKD")
        done = makeDirectory(*dir, param0, outcome);
    else if (command == "RM")
        done = remove(*dir, param0, false, outcome);
    else if (command == "RMD")
        done = remove(*dir, param0, true, outcome);
    else if (command == "CHMOD")
        done = changeMode(*dir, param0, param1, outcome);
    else if (command == "REN")
        done = rename(*dir, param0, param1, outcome);
    else if (command == "STOR")
        fail(outcome, { Failure::Code::Failed, "STOR takes its file in a multipart/form-data body", 0, {} });
    else
        fail(outcome, { Failure::Code::Failed, "unknown command", 0, {} });
    // currentDir is set only on success; a failed outcome carries just its Failure.
    if (done) {
        outcome.succeeded = true;
        outcome.currentDir = *dir;
    }
    return outcome;
}

CommandHandler::Outcome CommandHandler::connect() const
{
    // The client's tree accepts lines only for directories it already knows, so the listings go
    // from the root down to the starting directory.
    Outcome outcome;
    std::string path = "/";
    if (!list(path, outcome))
        return outcome;
    // Starts past the first character of m_startDir and lists each prefix that ends before a "/":
    // "/a/b" lists "/", then "/a" (end 2), then "/a/b" (end npos becomes 4). For "/" the loop does
    // not run.
    size_t start = 1;
    while (start < m_startDir.size()) {
        size_t end = m_startDir.find('/', start);
        if (end == std::string::npos)
            end = m_startDir.size();
        path = m_startDir.substr(0, end);
        // A failing listing ends CONN at once; the blocks already added stay in outcome.lists, but
        // succeeded stays false.
        if (!list(path, outcome))
            return outcome;
        start = end + 1;
    }
    outcome.succeeded = true;
    outcome.currentDir = m_startDir;
    // 0 means no limit, so nothing is announced then.
    if (m_maxUploadBytes > 0)
        outcome.uploadLimit = ReplyWriter::UploadLimit { "max-upload-bytes", m_maxUploadBytes };
    return outcome;
}

bool CommandHandler::list(const std::string& dir, Outcome& outcome) const
{
    auto lines = m_lister.list(dir);
    // The lister leaves errno set when the directory cannot be opened, so its reason is reported.
    if (!lines)
        return failWithErrno(outcome);
    // Blocks are appended in call order, so CONN's blocks run from the root down.
    outcome.lists.push_back({ dir, std::move(*lines) });
    return true;
}

bool CommandHandler::retrieve(const std::string& dir, const std::string& name, Outcome& outcome) const
{
    if (!RootJail::isPlainName(name))
        return fail(outcome, nameNotAllowed());
    // The entry is resolved inside the root, which yields its parent descriptor, final name and
    // status, and the open below is made relative to that parent.
    const auto entry = m_jail.resolve(RootJail::join(dir, name));
    if (!entry)
        return failWithErrno(outcome);
    if (!S_ISREG(entry->status.st_mode))
        return fail(outcome, notARegularFile());
    // O_NONBLOCK keeps a FIFO swapped in since the check from stalling the open.
    UniqueFd file(::openat(entry->parent.get(), entry->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isValid())
        return failWithErrno(outcome);
    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        return failWithErrno(outcome);
    // The descriptor is checked again, because only its fstat describes what was actually opened.
    if (!S_ISREG(status.st_mode))
        return fail(outcome, notARegularFile());
    ::fcntl(file.get(), F_SETFL, 0);
    // The descriptor's ownership moves into the outcome, which answer streams out.
    outcome.retrFile = std::move(file);
    return true;
}

bool CommandHandler::makeDirectory(const std::string& dir, const std::string& name, Outcome& outcome) const
{
    if (!isCreatableName(name))
        return fail(outcome, nameNotAllowed());
    const UniqueFd dirFd = m_jail.openDirectory(dir);
    // An invalid dirFd and a failed mkdirat both leave errno set, so one failWithErrno covers
    // either; 0777 is still reduced by the process umask.
    if (!dirFd.isValid() || ::mkdirat(dirFd.get(), name.c_str(), 0777) != 0)
        return failWithErrno(outcome);
    return true;
}

bool CommandHandler::remove(const std::string& dir, const std::string& name, bool directory, Outcome& outcome) const
{
    if (!RootJail::isPlainName(name))
        return fail(outcome, nameNotAllowed());
    const UniqueFd dirFd = m_jail.openDirectory(dir);
    struct stat status;
    // AT_SYMLINK_NOFOLLOW stats the entry itself, so a link to a directory counts as a
    // non-directory here.
    if (!dirFd.isValid() || ::fstatat(dirFd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return failWithErrno(outcome);
    // RM takes files and links (a link to a directory included), RMD only real, empty directories.
    if (S_ISDIR(status.st_mode) != directory)
        return fail(outcome, Failure::fromErrno(directory ? ENOTDIR : EISDIR));
    if (::unlinkat(dirFd.get(), name.c_str(), directory ? AT_REMOVEDIR : 0) != 0)
        return failWithErrno(outcome);
    return true;
}

bool CommandHandler::changeMode(const std::string& dir, const std::string& name, const std::string& mode,
                                Outcome& outcome) const
{
    // The mode is checked before the name, so a bad mode is reported even when the name is also
    // bad.
    const auto bits = parseMode(mode);
    if (!bits)
        return fail(outcome, { Failure::Code::BadMode, "the mode must be three octal digits, such as 644", 0, {} });
    if (!RootJail::isPlainName(name))
        return fail(outcome, nameNotAllowed());
    // A link is followed to its target, but only inside the root; AT_SYMLINK_NOFOLLOW refuses an
    // entry that became a link since it was resolved.
    const auto entry = m_jail.resolve(RootJail::join(dir, name));
    // A failed resolve is reported from errno, the same as a failed fchmodat.
    if (!entry || ::fchmodat(entry->parent.get(), entry->name.c_str(), *bits, AT_SYMLINK_NOFOLLOW) != 0)
        return failWithErrno(outcome);
    return true;
}

bool CommandHandler::rename(const std::string& dir, const std::string& from, const std::string& to,
                            Outcome& outcome) const
{
    // Only the new name must be creatable; the old one need only be a plain name. Both names stay
    // in the same directory.
    if (!RootJail::isPlainName(from) || !isCreatableName(to))
        return fail(outcome, nameNotAllowed());
    const UniqueFd dirFd = m_jail.openDirectory(dir);
    if (!dirFd.isValid())
        return failWithErrno(outcome);
    // RENAME_NOREPLACE makes an existing target fail with EEXIST instead of being overwritten.
    if (::renameat2(dirFd.get(), from.c_str(), dirFd.get(), to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only EINVAL is taken to mean the flag is unsupported; ENOENT, EEXIST and every other error
    // are reported as they are.
    if (errno != EINVAL)
        return failWithErrno(outcome);
    // A file system without RENAME_NOREPLACE: check first, at the cost of a small race.
    struct stat existing;
    if (::fstatat(dirFd.get(), to.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return fail(outcome, Failure::fromErrno(EEXIST));
    // A failed fstatat allows the rename only with ENOENT, meaning the target is free; any other
    // errno is reported.
    if (errno != ENOENT || ::renameat(dirFd.get(), from.c_str(), dirFd.get(), to.c_str()) != 0)
        return failWithErrno(outcome);
    return true;
}

// Checks run in the same order as for the other commands: the dir, the name, and opening the
// directory. Failing input sets failure and returns null, and currentDir is left untouched.
std::unique_ptr<UploadFile> CommandHandler::beginUpload(const ProtocolRequest& request, const std::string& fileName,
                                                        std::string& currentDir, Failure& failure) const
{
    const auto dir = directory(request);
    if (!dir) {
        failure = Failure::fromErrno(ENOENT);
        return nullptr;
    }
    if (!isCreatableName(fileName)) {
        failure = nameNotAllowed();
        return nullptr;
    }
    UniqueFd dirFd = m_jail.openDirectory(*dir);
    if (!dirFd.isValid()) {
        // errno still holds openDirectory's reason here.
        failure = Failure::fromErrno(errno);
        return nullptr;
    }
    struct stat existing;
    // When fstatat fails, nothing is taken to be there and the upload goes ahead.
    if (::fstatat(dirFd.get(), fileName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        // A link is replaced by the upload, never written through; one that leads to a directory
        // inside the root stands for that directory, so the upload fails like it would on it.
        bool isDirectory = S_ISDIR(existing.st_mode);
        if (S_ISLNK(existing.st_mode)) {
            const auto target = m_jail.resolve(RootJail::join(*dir, fileName));
            // A link that dangles or leads outside the root resolves to nothing, so it is not
            // treated as a directory and the upload replaces it.
            isDirectory = target && S_ISDIR(target->status.st_mode);
        }
        if (isDirectory) {
            failure = Failure::fromErrno(EISDIR);
            return nullptr;
        }
    }
    // The directory descriptor moves into the UploadFile, which creates its temporary file in that
    // directory.
    auto upload = UploadFile::create(std::move(dirFd), fileName);
    if (!upload) {
        failure = Failure::fromErrno(errno);
        return nullptr;
    }
    currentDir = *dir;
    return upload;
}
