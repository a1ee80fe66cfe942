#pragma once

namespace Fm3
{

// Where a connection hands the body of an answer as it arrives, in place of
// holding it: the connection's worker thread calls it while it receives.
// The answer the connection then hands out keeps the header and the body's
// first BodyPrefix bytes only.
class HTTPBodySink
{
public:
    static constexpr int BodyPrefix = 64;

    virtual ~HTTPBodySink() = default;

    // An answer begins: whatever an earlier answer left is dropped. False
    // when the sink cannot take a body.
    virtual bool beginBody() = 0;
    // The next length bytes of the body. False ends the receive with an
    // error.
    virtual bool writeBody(const char* bytes, int length) = 0;
};

} // namespace Fm3
