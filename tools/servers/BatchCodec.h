#pragma once

#include "tools/servers/LoopbackHttpServer.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Fm3
{

// The game server's side of the batch wire format, on UTF-8 bytes.
//
// A request body is the command lines joined by "\n", then "\n" and the keyed
// digest of the command lines run together, as 32 lower-case hex digits. A
// command line is "command=<name>" followed by "&<name>=<value>" per
// parameter. Names and values have five characters escaped as a backslash and
// two decimal digits: line feed "\10", '&' "\38", ';' "\59", '=' "\61",
// '\' "\92". A reply has one line per command, each ended by "\n":
// "name;0;col0;col1;..." on success, "name;<code>;<message>[;...]" on
// failure, its columns escaped the same way.
class BatchCodec
{
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    static std::string Escape(const std::string& text);
    // False on a backslash not followed by one of the five two-digit codes.
    static bool Unescape(const std::string& text, std::string& out);

    // The body of an HTTP request (after the empty line), empty without one.
    static std::string BodyOf(const std::string& request);
    // The body's command lines: every piece ended by "\n" (the digest line,
    // which has none, is left out).
    static std::vector<std::string> CommandLines(const std::string& body);
    // What follows the body's last "\n" (the whole body without one).
    static std::string DigestLine(const std::string& body);
    // The keyed digest of the command lines run together, 32 hex digits.
    static std::string Digest(const std::vector<std::string>& lines);
    // The lines joined by "\n", then "\n" and their digest.
    static std::string SignedBody(const std::vector<std::string>& lines);

    // The name=value pairs of one command line as they are written (still
    // escaped), in order; "command" is the first.
    static Pairs SplitPairs(const std::string& line);
    static std::map<std::string, std::string> ParameterMap(const std::string& line);
    // The (escaped) value of the line's first pair.
    static std::string CommandName(const std::string& line);
    // The pairs unescaped; false when a name or value has a bad escape or the
    // first pair is not "command".
    static bool DecodeCommandLine(const std::string& line, std::string& name, Pairs& parameters);
    // A command line from a name and unescaped parameters.
    static std::string CommandLine(const std::string& name, const Pairs& parameters);

    // One reply line with its "\n": the code and the columns, escaped.
    static std::string ReplyLine(const std::string& name, int code, const std::vector<std::string>& columns);

    // An HTTP answer with the given reply body, and the script that reads the
    // request and sends it.
    static std::string Answer(const std::string& body, const std::string& status = "200 OK");
    static LoopbackHttpServer::Script Reply(const std::string& body, const std::string& status = "200 OK");
};

} // namespace Fm3
