/*
 * Turns a request's commands into one text body and reads the server's text reply back into the
 * same request. Encoding writes one line per command and ends with a keyed MD5 digest in hex.
 * Decoding matches reply lines to commands by position, so the request must still hold its
 * commands in the order they were encoded. The outcome is left in the request: the decoded columns
 * in each command, and a status that tells success, a malformed reply or a command the server
 * refused.
 */
#include "engine/network/server/BatchFormat.h"

#include "engine/foundation/codec/Md5.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/ParameterEscaping.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace Fm3
{

namespace
{

// The decimal value of the leading number (C atoi rules).
int LeadingInt(std::u16string_view text)
{
    // atoi needs a terminated string, which a view does not promise, hence the copy. Text with no
    // leading number gives 0.
    std::string ascii;
    WideToAscii(ascii, text);
    return std::atoi(ascii.c_str());
}

// Every piece, empty ones included; an empty text is one empty piece.
void SplitWide(std::u16string_view text, char16_t separator, std::vector<std::u16string_view>& pieces)
{
    // The pieces are views into the text, so it must outlive them. "a\n" split at the newline
    // gives "a" and an empty piece, which DecodeBatchReply relies on for its end check.
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find(separator, start);
        if (end == std::u16string_view::npos)
        {
            pieces.push_back(text.substr(start));
            return;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Only records the failure; the caller has to return by itself.
void FormatError(NetworkRequest* request, const char* message)
{
    Log::CategoryError(NetworkLogCategory, "%s", message);
    request->SetStatus(NetworkRequest::StatusFormatError);
}

} // namespace

void EncodeBatch(const NetworkRequest* request, String& body)
{
    body = String();
    if (!request)
        return;
    // Built in growing buffers: String appends copy the whole text.
    std::string text;
    std::string digestInput;
    // An estimate to save reallocations: 32 for each parameter's name and separators. Escaping may
    // exceed it, and the strings then grow.
    std::size_t size = 64;
    for (int i = 0; i < request->GetCommandQuantity(); ++i)
    {
        const NetworkCommand& command = request->GetCommand(i);
        for (int p = 0; p < command.GetParameterQuantity(); ++p)
            size += command.GetParameterValue(p).size() + 32;
    }
    text.reserve(size);
    digestInput.reserve(size);
    for (int i = 0; i < request->GetCommandQuantity(); ++i)
    {
        const NetworkCommand& command = request->GetCommand(i);
        if (i > 0)
            text += '\n';
        const std::size_t commandStart = text.size();
        text += "command=";
        text += EscapeStringParameter(command.GetName()).GetText();
        for (int p = 0; p < command.GetParameterQuantity(); ++p)
        {
            text += '&';
            const String name = EscapeStringParameter(command.GetParameterName(p));
            text.append(name.GetText(), static_cast<std::size_t>(name.GetLength()));
            text += '=';
            AppendEscapedParameter(text, command.GetParameterValue(p));
        }
        // The digest covers the command texts run together without their newlines: commands A and
        // B are sent as "command=A\ncommand=B" but digested as "command=Acommand=B".
        digestInput.append(text, commandStart, std::string::npos);
    }
    unsigned char digest[16];
    ComputeKeyedMd5(digest, digestInput.data(), digestInput.size());
    static const char digits[] = "0123456789abcdef";
    text += '\n';
    for (unsigned char byte : digest)
    {
        // High half first: 0xA3 becomes "a3".
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    body = String(static_cast<int>(text.size()), text.data());
}

void DecodeBatchReply(NetworkRequest* request, std::u16string_view reply)
{
    if (!request)
        return;
    const int commandCount = request->GetCommandQuantity();
    // AddColumn appends, so columns left from an earlier reply are cleared first.
    for (int k = 0; k < commandCount; ++k)
        request->GetCommand(k).SetColumns(Array<std::u16string>());

    std::vector<std::u16string_view> lines;
    SplitWide(reply, u'\n', lines);
    // Two commands give at most three pieces: two lines and the empty one after the final newline.
    if (static_cast<int>(lines.size()) > commandCount + 1)
    {
        FormatError(request, "Got more response lines than commands sent");
        return;
    }

    for (int k = 0; k < commandCount; ++k)
    {
        NetworkCommand& command = request->GetCommand(k);
        std::vector<std::u16string_view> columns;
        // With too few lines the last one is read again, which keeps the index in range. Even if
        // it matches the command, the line count after the loop rejects the reply.
        SplitWide(lines[k < static_cast<int>(lines.size()) ? k : static_cast<int>(lines.size()) - 1], u';',
                  columns);
        if (static_cast<int>(columns.size()) < 2)
        {
            FormatError(request, "Not enough columns in server response");
            return;
        }
        String name;
        if (!WideToAsciiString(name, columns[0]))
        {
            FormatError(request, "Could not decode response column 0 as ASCII");
            return;
        }
        if (name != command.GetName())
        {
            FormatError(request, "Response command name and request command name do not match");
            return;
        }
        // Columns are stored before the error code is looked at, so a refused command keeps its
        // error message as column 0.
        for (int c = 2; c < static_cast<int>(columns.size()); ++c)
        {
            std::u16string text;
            if (!UnescapeParameter(text, columns[c]))
            {
                FormatError(request, "Could not decode parameter");
                return;
            }
            command.AddColumn(text);
        }
        if (columns[1] == u"0")
            continue;
        const int code = LeadingInt(columns[1]);
        // Exactly "0" was handled above, so a zero here means text such as "abc" or "00".
        if (code == 0)
        {
            Log::CategoryError(NetworkLogCategory, "Response line %i has invalid format, errorcode not int",
                               k);
            request->SetStatus(NetworkRequest::StatusFormatError);
            return;
        }
        if (static_cast<int>(columns.size()) == 2)
        {
            Log::CategoryError(NetworkLogCategory,
                               "Response line %i has invalid format, missing error message", k);
            request->SetStatus(NetworkRequest::StatusFormatError);
            return;
        }
        // The first refused command ends the decoding: later lines are not checked, and earlier
        // commands keep their columns.
        request->SetStatus(NetworkRequest::StatusCommandError);
        request->SetErrorCode(code);
        request->SetFailedIndex(k);
        if (NetworkLogCategory.GetLevel() >= 3)
        {
            // Copied to get a terminated string; this is the column as received, still escaped,
            // while those below are printed decoded.
            const std::u16string message(columns[2]);
            Log::CategoryDebugW(NetworkLogCategory, u"Command error: code=%i, message=%s", code,
                                message.c_str());
            for (int c = 3; c < static_cast<int>(columns.size()); ++c)
                Log::CategoryDebugW(NetworkLogCategory, u"    col %i=%s", c,
                                    command.GetColumnText(c - 2).c_str());
        }
        return;
    }

    // Reached only when each command's line had code "0". A reply without the final newline has
    // one piece fewer and falls through to the error below.
    if (static_cast<int>(lines.size()) == commandCount + 1)
    {
        if (!lines[commandCount].empty())
        {
            FormatError(request, "Last line not empty");
            return;
        }
        request->SetStatus(NetworkRequest::StatusOk);
        return;
    }
    FormatError(request, "Not all commands have been answered");
}

} // namespace Fm3
