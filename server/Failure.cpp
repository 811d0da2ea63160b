/*
 * Maps errno values onto the reply's fixed failure codes and turns each code into the word the
 * reply carries. Several errno values share a code, for example EACCES and EPERM both give
 * permission_denied, and ENOSPC, EDQUOT and EFBIG all give no_space. EISDIR becomes not_file and
 * ENAMETOOLONG becomes name_not_allowed. Any errno not listed gives failed, with strerror's words
 * still kept as the text.
 */
#include "Failure.h"

#include <cerrno>
#include <cstring>

Failure Failure::fromErrno(int error)
{
    Code code = Code::Failed;
    switch (error) {
    case ENOENT:
        code = Code::NotFound;
        break;
    case EEXIST:
        code = Code::Exists;
        break;
    case ENOTEMPTY:
        code = Code::NotEmpty;
        break;
    case ENOTDIR:
        code = Code::NotDirectory;
        break;
    case EISDIR:
        code = Code::NotFile;
        break;
    case EACCES:
    case EPERM:
        code = Code::PermissionDenied;
        break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        code = Code::NoSpace;
        break;
    case ENAMETOOLONG:
        code = Code::NameNotAllowed;
        break;
    default:
        break;
    }
    return Failure { code, std::strerror(error), 0, std::string() };
}

std::string_view Failure::codeName(Code code)
{
    switch (code) {
    case Code::Login:
        return "login";
    case Code::NotFound:
        return "not_found";
    case Code::Exists:
        return "exists";
    case Code::NotEmpty:
        return "not_empty";
    case Code::NotDirectory:
        return "not_directory";
    case Code::NotFile:
        return "not_file";
    case Code::PermissionDenied:
        return "permission_denied";
    case Code::NoSpace:
        return "no_space";
    case Code::NameNotAllowed:
        return "name_not_allowed";
    case Code::TooLarge:
        return "too_large";
    case Code::BadMode:
        return "bad_mode";
    case Code::Failed:
        break;
    }
    // Code::Failed breaks out of the switch and reaches this shared return.
    return "failed";
}
