#pragma once

#include "tools/servers/BatchCodec.h"

#include <string>
#include <vector>

namespace Fm3
{

// The request layer of the multiplexer road as its server sees it, on the
// UTF-8 bytes of one data packet.
//
// A client packet is a batch: one request line per request, joined by "\n"
// with no newline after the last; an empty packet holds no request (the
// client's keep-alive). A line (and a pushed message) is name=value pairs
// joined by "&", names and values escaped with the batch protocol's five
// escapes (BatchCodec::Escape). The server's packets start with their kind:
// '1' the answer of a batch, one line per request in the order of the
// requests (no newline after the last); '2' a pushed message; '3' a reset of
// the outstanding batch (no body).
class MuxRequestCodec
{
public:
    using Pairs = BatchCodec::Pairs;

    // The unescaped pairs of one line; false when a piece between two '&'
    // does not hold exactly one '=' or a name or value has a bad escape
    // (the pairs before it stay).
    static bool DecodeLine(const std::string& line, Pairs& pairs);
    // The lines of a batch (none for an empty packet), unsplit.
    static std::vector<std::string> SplitBatch(const std::string& payload);
    static std::string EncodeLine(const Pairs& pairs);

    static std::string Answer(const std::vector<std::string>& lines);
    static std::string Push(const Pairs& pairs);
    static std::string Reset();

    // The value of the first pair of that name; empty without one.
    static std::string Value(const Pairs& pairs, const std::string& name);
    static bool Has(const Pairs& pairs, const std::string& name);
};

} // namespace Fm3
