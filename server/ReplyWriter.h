#pragma once

#include "Failure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Builds the text of one reply, in UTF-8, item by item in the order the client searches for them:
//   <login_result>TRUE</login_result>
//   <command>LIST</command>
//   <command_result>TRUE</command_result>
//   <current_dir>/docs</current_dir>
//   <result_count>1</result_count>
//   <list path="/docs">
//   <path>-rw-r--r-- 1 web staff 12 Jan 15 12:34 a.txt</path>
//   </list>
// Values are written verbatim; callers pass only texts that ReplyEncoding::canCarry() accepted.
//
// A failed reply ends with one line after command_result that says why, and a successful CONN may
// say there how large an upload can be. Clients that do not know these lines skip them, as they
// skip any text between the items they search for:
//   <failure code="not_found">No such file or directory</failure>
//   <upload_limit setting="max-upload-bytes">1048576</upload_limit>
class ReplyWriter
{
public:
    // The largest file an upload may carry and the name of the setting that makes it so.
    struct UploadLimit
    {
        std::string setting;
        std::uint64_t bytes = 0;
    };

    // The command word is echoed only when it is a plain upper-case word.
    explicit ReplyWriter(std::string_view command);

    void loginFailed(const Failure& failure);
    void commandFailed(const Failure& failure);
    void commandSucceeded(std::string_view currentDir, int resultCount,
                          const std::optional<UploadLimit>& uploadLimit = std::nullopt);
    void addListBlock(std::string_view path, const std::vector<std::string>& lines);
    // The opening of a retr block; the Base64 text and retrClosing() follow it.
    void openRetrBlock();
    static std::string_view retrClosing();

    const std::string& text() const { return m_text; }

private:
    void addItem(std::string_view tag, std::string_view value);
    // login_result, command, command_result FALSE and the failure line.
    void addFailedItems(std::string_view loginResult, const Failure& failure);

    std::string m_command;
    std::string m_text;
};
