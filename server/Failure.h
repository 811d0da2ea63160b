#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Why a login or a command failed, as the failure line of the reply carries it:
//   <failure code="not_empty">Directory not empty</failure>
//   <failure code="too_large" limit="1048576" setting="max-upload-bytes">...</failure>
// The code is one of a fixed set that clients can act on; the text is for people, in English: the
// C library's words where the cause is an OS error, else the server's own.
struct Failure
{
    enum class Code {
        Login,
        NotFound,
        Exists,
        NotEmpty,
        NotDirectory,
        NotFile,
        PermissionDenied,
        NoSpace,
        NameNotAllowed,
        TooLarge,
        BadMode,
        Failed
    };

    Code code = Code::Failed;
    std::string text;
    // too_large only: the limit in bytes and the name of the setting that makes it.
    std::uint64_t limit = 0;
    std::string setting;

    // The code of an errno value, with strerror()'s words as the text.
    static Failure fromErrno(int error);
    // The word that the reply carries for a code, such as "not_found".
    static std::string_view codeName(Code code);
};
