#pragma once

#include "engine/foundation/codec/Codecs.h"
#include "engine/network/mux/MuxFrame.h"
#include "engine/network/mux/MuxFrameReader.h"
#include "tools/servers/MuxSession.h"

#include <cstdint>
#include <string>

namespace Fm3
{

// One multiplexer session as a loopback server keeps it over TCP: its
// connection with the bytes read of it, its session key when it is
// encrypted and its packet counts, and the data frames made and read with
// them (payloads triple DES with the session's IVs).
class MuxServerSession
{
public:
    MuxSessionId id = 0;
    int connection = -1;
    MuxFrameReader reader;
    std::uint8_t key[MuxFrame::SessionKeyLength] = {};
    bool hasKey = false;
    // Data packets the server made for the client in this session (up to
    // the client's count after a reconnect), and client data packets read.
    int dataSent = 0;
    int dataRead = 0;

    // The bytes of a data frame for the client, counted; empty, and not
    // counted, for a payload too long for a frame.
    std::string MakeData(const std::string& payload);
    // The payload of a client data frame, decrypted (IV: the number of
    // client data packets read before) when the session has a key, and
    // counted; false for another frame or a bad padding.
    bool TakeData(const ByteArray& frame, std::string& payload);
    // Whether the data frame is the client's next packet of this session:
    // always for a plain session; for an encrypted one, when it decrypts
    // with the session's key (IV: the number of client packets read) into
    // UTF-8 text. Nothing is counted.
    bool IsOwnData(const ByteArray& frame) const;

    // Whether the payload fits a data frame also encrypted.
    static bool Fits(const std::string& payload);

private:
    bool Payload(const ByteArray& frame, int number, std::string& payload) const;
};

} // namespace Fm3
