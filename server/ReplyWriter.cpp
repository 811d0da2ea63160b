/*
 * Builds a reply as one string in a fixed order: the constructor keeps the command word, then one
 * of loginFailed, commandFailed or commandSucceeded writes the leading items, after which a list
 * block or a retr opening may follow. Only the failure line's text and setting, and the upload
 * limit's setting, pass through escaped(); every other value is appended as given.
 */
#include "ReplyWriter.h"

#include <algorithm>

namespace {

// Text for a failure line: on one line, and unable to hold any tag or end an attribute early.
std::string escaped(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        default:
            // Control bytes below 0x20 and DEL become a space, so a newline in an error text
            // cannot split the failure line in two.
            result += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
        }
    }
    return result;
}

} // namespace

ReplyWriter::ReplyWriter(std::string_view command)
{
    // Any other word, such as an empty one, "list" or seventeen capitals, leaves m_command empty,
    // and the reply then carries <command></command>.
    const bool plainWord = !command.empty() && command.size() <= 16
        && std::all_of(command.begin(), command.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (plainWord)
        m_command = command;
}

void ReplyWriter::addItem(std::string_view tag, std::string_view value)
{
    m_text += '<';
    m_text += tag;
    m_text += '>';
    m_text += value;
    m_text += "</";
    m_text += tag;
    m_text += ">\n";
}

void ReplyWriter::addFailedItems(std::string_view loginResult, const Failure& failure)
{
    addItem("login_result", loginResult);
    addItem("command", m_command);
    addItem("command_result", "FALSE");
    m_text += "<failure code=\"";
    m_text += Failure::codeName(failure.code);
    // Only a TooLarge failure carries the two extra attributes, e.g. limit 1048576 gives
    // limit="1048576" setting="max-upload-bytes" inside the opening tag.
    if (failure.code == Failure::Code::TooLarge) {
        m_text += "\" limit=\"" + std::to_string(failure.limit);
        m_text += "\" setting=\"" + escaped(failure.setting);
    }
    m_text += "\">" + escaped(failure.text) + "</failure>\n";
}

void ReplyWriter::loginFailed(const Failure& failure)
{
    addFailedItems("FALSE", failure);
}

void ReplyWriter::commandFailed(const Failure& failure)
{
    addFailedItems("TRUE", failure);
}

void ReplyWriter::commandSucceeded(std::string_view currentDir, int resultCount,
                                   const std::optional<UploadLimit>& uploadLimit)
{
    addItem("login_result", "TRUE");
    addItem("command", m_command);
    addItem("command_result", "TRUE");
    if (uploadLimit)
        m_text += "<upload_limit setting=\"" + escaped(uploadLimit->setting) + "\">"
            + std::to_string(uploadLimit->bytes) + "</upload_limit>\n";
    addItem("current_dir", currentDir);
    addItem("result_count", std::to_string(resultCount));
}

void ReplyWriter::addListBlock(std::string_view path, const std::vector<std::string>& lines)
{
    m_text += "<list path=\"";
    m_text += path;
    m_text += "\">\n";
    for (const std::string& line : lines)
        addItem("path", line);
    m_text += "</list>\n";
}

void ReplyWriter::openRetrBlock()
{
    m_text += "<retr>";
}

std::string_view ReplyWriter::retrClosing()
{
    // The leading newline ends the Base64 text, which openRetrBlock() leaves on the same line as
    // <retr>.
    return "\n</retr>\n";
}
