#include "tools/servers/MuxHttpEmulator.h"

#include "engine/foundation/codec/Codecs.h"
#include "tools/servers/ByteText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Fm3
{

namespace
{

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t at = text.find(separator, start);
        fields.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return fields;
        start = at + 1;
    }
}

std::string ToText(const ByteArray& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.GetArray()),
                       static_cast<std::size_t>(bytes.GetQuantity()));
}

} // namespace

MuxHttpEmulator::MuxHttpEmulator(std::string id) : connectionId(std::move(id))
{
}

std::string MuxHttpEmulator::MakeAnswer(const std::string& body)
{
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string MuxHttpEmulator::Respond(const std::string& request)
{
    std::unique_lock<std::mutex> guard(lock);
    const std::size_t headerEnd = request.find("\r\n\r\n");
    const std::string body = headerEnd == std::string::npos ? std::string() : request.substr(headerEnd + 4);
    const std::string line = request.substr(0, request.find("\r\n"));
    if (keepRecords)
    {
        bodies.push_back(body);
        requestLines.push_back(line);
    }
    if (drop > 0)
    {
        --drop;
        return {};
    }
    if (holding && (body.rfind("receive&", 0) == 0 || body.rfind("sr&", 0) == 0))
        released.wait_for(guard, std::chrono::seconds(5), [&] { return !holding; });
    if (line.rfind("POST ", 0) != 0 || line.find("/mux HTTP/1.0") == std::string::npos)
        return "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    std::string answer = Answer(body);
    if (dropCurrent)
    {
        dropCurrent = false;
        return {};
    }
    if (!queuedBodies.empty())
    {
        answer = queuedBodies.front();
        queuedBodies.pop_front();
    }
    return MakeAnswer(answer);
}

std::string MuxHttpEmulator::Answer(const std::string& body)
{
    const std::vector<std::string> fields = Split(body, '&');
    const std::string& command = fields[0];
    if (command == "open" || command == "cryptoopen")
    {
        packets.clear();
        pushed.clear();
        pushedBase = 0;
        nextPacket = 0;
        hasKey = false;
        if (command == "cryptoopen")
        {
            if (!keys.TakeSessionKey(body + " "))
                return "error";
            std::memcpy(sessionKey, keys.GetSessionKey(), sizeof sessionKey);
            hasKey = true;
        }
        if (sessionHandler)
            sessionHandler(static_cast<MuxSessionId>(std::strtoul(connectionId.c_str(), nullptr, 10)), true);
        return "open" + connectionId;
    }
    if (fields.size() > 1 && fields[1] != connectionId)
        return "error";
    if (command == "send" && fields.size() == 4)
    {
        const int number = std::atoi(fields[2].c_str());
        if (number > nextPacket)
            return Refuse(number);
        return TakePacket(number, fields[3]) ? "ok" : "error";
    }
    if (command == "sr" && fields.size() == 7)
    {
        const int number = std::atoi(fields[3].c_str());
        if (number > nextPacket)
            return Refuse(number);
        if (!TakePacket(number, fields[6]))
            return "error";
        return DataAnswer(std::atoi(fields[2].c_str()));
    }
    if (command == "receive" && fields.size() == 5)
        return DataAnswer(std::atoi(fields[2].c_str()));
    if (command == "close" && fields.size() == 2)
    {
        if (sessionHandler)
            sessionHandler(static_cast<MuxSessionId>(std::strtoul(connectionId.c_str(), nullptr, 10)), false);
        return "close";
    }
    return "error";
}

std::string MuxHttpEmulator::Refuse(int number)
{
    refused.push_back(number);
    return "wrongsorted";
}

bool MuxHttpEmulator::TakePacket(int number, const std::string& data)
{
    // A packet it has already (sent again after a lost answer) is taken as
    // it was the first time.
    if (number < nextPacket)
        return true;
    std::string bytes = data;
    if (!data.empty() && data[0] == '*')
    {
        std::vector<std::uint8_t> decoded;
        if (!LoopbackMuxServer::SixBitDecode(data.substr(1), decoded))
            return false;
        bytes.assign(decoded.begin(), decoded.end());
    }
    if (hasKey)
    {
        ByteArray plain;
        if (MuxFrame::DecryptPayload(sessionKey, static_cast<std::uint32_t>(number), ToByteArray(bytes),
                                     plain) != 0)
            return false;
        bytes = ToText(plain);
    }
    if (keepRecords)
        packets[number] = bytes;
    ++nextPacket;
    if (packetHandler)
    {
        bool dropAnswer = false;
        const auto session = static_cast<MuxSessionId>(std::strtoul(connectionId.c_str(), nullptr, 10));
        for (const std::string& answer : packetHandler(session, bytes, dropAnswer))
            Add(answer);
        dropCurrent = dropCurrent || dropAnswer;
    }
    return true;
}

std::string MuxHttpEmulator::DataAnswer(int from)
{
    // What the client says it has is not needed again.
    while (pushedBase < from && !pushed.empty())
    {
        pushed.pop_front();
        ++pushedBase;
    }
    std::string answer = "data";
    for (int number = std::max(from, pushedBase); number < pushedBase + static_cast<int>(pushed.size()); ++number)
    {
        std::string payload = pushed[static_cast<std::size_t>(number - pushedBase)];
        if (hasKey)
        {
            ByteArray cipher;
            MuxFrame::EncryptPayload(sessionKey, static_cast<std::uint32_t>(number), ToByteArray(payload),
                                     cipher);
            payload = ToText(cipher);
        }
        answer += static_cast<char>(payload.size() & 0xff);
        answer += static_cast<char>(payload.size() >> 8 & 0xff);
        answer += payload;
    }
    return answer;
}

void MuxHttpEmulator::Push(MuxSessionId session, const std::string& payload)
{
    if (session == static_cast<MuxSessionId>(std::strtoul(connectionId.c_str(), nullptr, 10)))
        Push(payload);
}

void MuxHttpEmulator::Push(const std::string& payload)
{
    std::lock_guard<std::mutex> guard(lock);
    Add(payload);
}

void MuxHttpEmulator::Add(const std::string& payload)
{
    // Its length goes out in 16 bits.
    if (!LoopbackMuxServer::Fits(payload))
    {
        std::fprintf(stderr, "multiplexer: a packet of %zu bytes does not fit a frame and is not sent\n",
                     payload.size());
        return;
    }
    pushed.push_back(payload);
}

void MuxHttpEmulator::KeepRecords(bool keep)
{
    std::lock_guard<std::mutex> guard(lock);
    keepRecords = keep;
}

void MuxHttpEmulator::SetPacketHandler(MuxPacketHandler handler)
{
    std::lock_guard<std::mutex> guard(lock);
    packetHandler = std::move(handler);
}

void MuxHttpEmulator::SetSessionHandler(MuxSessionHandler handler)
{
    std::lock_guard<std::mutex> guard(lock);
    sessionHandler = std::move(handler);
}

void MuxHttpEmulator::QueueBody(std::string body)
{
    std::lock_guard<std::mutex> guard(lock);
    queuedBodies.push_back(std::move(body));
}

void MuxHttpEmulator::DropNext(int count)
{
    std::lock_guard<std::mutex> guard(lock);
    drop += count;
}

void MuxHttpEmulator::HoldReceives(bool hold)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        holding = hold;
    }
    released.notify_all();
}

std::vector<std::string> MuxHttpEmulator::GetBodies()
{
    std::lock_guard<std::mutex> guard(lock);
    return bodies;
}

std::vector<std::string> MuxHttpEmulator::GetRequestLines()
{
    std::lock_guard<std::mutex> guard(lock);
    return requestLines;
}

bool MuxHttpEmulator::GetPacket(int number, std::string& payload)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = packets.find(number);
    if (found == packets.end())
        return false;
    payload = found->second;
    return true;
}

int MuxHttpEmulator::GetPacketCount()
{
    std::lock_guard<std::mutex> guard(lock);
    return nextPacket;
}

std::vector<int> MuxHttpEmulator::GetRefused()
{
    std::lock_guard<std::mutex> guard(lock);
    return refused;
}

bool MuxHttpEmulator::HasSessionKey()
{
    std::lock_guard<std::mutex> guard(lock);
    return hasKey;
}

} // namespace Fm3
