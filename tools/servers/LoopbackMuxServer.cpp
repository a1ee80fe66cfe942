#include "tools/servers/LoopbackMuxServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

using Clock = std::chrono::steady_clock;

// The test key pair, made once per process (1024 bits, exponent 65537).
EVP_PKEY* TestKey()
{
    static EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(1024));
    return key;
}

std::string KeyNumberHex(const char* name)
{
    BIGNUM* number = nullptr;
    if (!TestKey() || EVP_PKEY_get_bn_param(TestKey(), name, &number) != 1)
        return {};
    char* hex = BN_bn2hex(number);
    std::string text = hex ? hex : "";
    OPENSSL_free(hex);
    BN_free(number);
    return text;
}

int SixBitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 36;
    if (c == '.')
        return 62;
    if (c == '-')
        return 63;
    return -1;
}

} // namespace

bool LoopbackMuxServer::SixBitDecode(const std::string& text, std::vector<std::uint8_t>& out)
{
    out.clear();
    std::uint32_t bits = 0;
    int held = 0;
    for (char c : text)
    {
        const int v = SixBitValue(c);
        if (v < 0)
            return false;
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        held += 6;
        if (held >= 8)
        {
            held -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> held));
        }
    }
    return true;
}

namespace
{

int Remaining(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

LoopbackMuxServer::LoopbackMuxServer(std::string preamble) : preambleHex(std::move(preamble))
{
}

LoopbackMuxServer::~LoopbackMuxServer()
{
    Stop();
}

std::string LoopbackMuxServer::GetExponentHex() const
{
    return KeyNumberHex(OSSL_PKEY_PARAM_RSA_E);
}

std::string LoopbackMuxServer::GetModulusHex() const
{
    return KeyNumberHex(OSSL_PKEY_PARAM_RSA_N);
}

bool LoopbackMuxServer::Start()
{
    if (!TestKey())
        return false;
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        Stop();
        return false;
    }
    port = ntohs(address.sin_port);
    return true;
}

void LoopbackMuxServer::Stop()
{
    Drop();
    if (listener >= 0)
        ::close(listener);
    listener = -1;
}

bool LoopbackMuxServer::Accept(int timeoutMilliseconds)
{
    Drop();
    if (listener < 0)
        return false;
    pollfd entry{listener, POLLIN, 0};
    if (::poll(&entry, 1, timeoutMilliseconds) != 1)
        return false;
    connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    reader.Clear();
    dataSent = 0;
    dataRead = 0;
    return connection >= 0;
}

void LoopbackMuxServer::Drop()
{
    if (connection >= 0)
        ::close(connection);
    connection = -1;
    reader.Clear();
}

bool LoopbackMuxServer::HasBytes(int timeoutMilliseconds)
{
    if (reader.GetBuffered() > 0)
        return true;
    if (connection < 0)
        return false;
    pollfd entry{connection, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMilliseconds) == 1;
}

bool LoopbackMuxServer::ReadExactly(std::uint8_t* out, int count, int timeoutMilliseconds)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    int have = 0;
    while (have < count)
    {
        if (connection < 0)
            return false;
        pollfd entry{connection, POLLIN, 0};
        if (::poll(&entry, 1, Remaining(deadline)) != 1)
            return false;
        const ssize_t got = ::recv(connection, out + have, static_cast<std::size_t>(count - have), 0);
        if (got <= 0)
            return false;
        have += static_cast<int>(got);
    }
    return true;
}

bool LoopbackMuxServer::ReadCommand(std::string& preamble, std::string& line, int timeoutMilliseconds)
{
    preamble.clear();
    line.clear();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    std::uint8_t start[9];
    if (!ReadExactly(start, 9, timeoutMilliseconds))
        return false;
    static const char digits[] = "0123456789abcdef";
    for (std::uint8_t b : start)
    {
        preamble += digits[b >> 4];
        preamble += digits[b & 15];
    }
    const std::string end = " HTTP/1.1";
    while (line.size() < end.size() || line.compare(line.size() - end.size(), end.size(), end) != 0)
    {
        std::uint8_t c;
        if (!ReadExactly(&c, 1, Remaining(deadline)) || line.size() > 4096)
            return false;
        line += static_cast<char>(c);
    }
    if (line.rfind("reconnect&", 0) == 0)
        return true;
    std::uint8_t tail[4];
    if (!ReadExactly(tail, 4, Remaining(deadline)))
        return false;
    line.append(reinterpret_cast<const char*>(tail), 4);
    return true;
}

bool LoopbackMuxServer::DecryptBlock(const std::uint8_t* in, std::vector<std::uint8_t>& out) const
{
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(TestKey(), nullptr);
    if (!context)
        return false;
    out.assign(128, 0);
    std::size_t length = out.size();
    const bool done = EVP_PKEY_decrypt_init(context) == 1 &&
                      EVP_PKEY_CTX_set_rsa_padding(context, RSA_NO_PADDING) == 1 &&
                      EVP_PKEY_decrypt(context, out.data(), &length, in, 128) == 1 && length == 128;
    EVP_PKEY_CTX_free(context);
    return done;
}

bool LoopbackMuxServer::TakeSessionKey(const std::string& line, std::vector<std::uint8_t>* block)
{
    hasKey = false;
    const std::size_t star = line.find("&*");
    const std::size_t end = line.find(' ', star == std::string::npos ? 0 : star);
    if (star == std::string::npos || end == std::string::npos)
        return false;
    std::vector<std::uint8_t> cipher;
    if (!SixBitDecode(line.substr(star + 2, end - star - 2), cipher) || cipher.size() != 128)
        return false;
    std::vector<std::uint8_t> plain;
    if (!DecryptBlock(cipher.data(), plain))
        return false;
    if (block)
        *block = plain;
    // The key lies left-aligned in the 127-byte field under the top byte.
    std::memcpy(sessionKey, plain.data() + 1, sizeof sessionKey);
    hasKey = true;
    return true;
}

bool LoopbackMuxServer::SendRaw(const std::string& bytes)
{
    if (connection < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t sent = ::send(connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

bool LoopbackMuxServer::SendFrame(const ByteArray& frame)
{
    return SendRaw(std::string(reinterpret_cast<const char*>(frame.GetArray()),
                               static_cast<std::size_t>(frame.GetQuantity())));
}

bool LoopbackMuxServer::SendConfirmOpen(std::uint32_t connectionId, std::uint32_t second)
{
    ByteArray frame;
    MuxFrame::MakeConfirmOpen(frame, connectionId, second);
    return SendFrame(frame);
}

bool LoopbackMuxServer::SendAck(std::uint32_t count)
{
    ByteArray frame;
    MuxFrame::MakeCount(frame, MuxFrame::Ack, count);
    return SendFrame(frame);
}

bool LoopbackMuxServer::SendConfirmReconnect(std::uint32_t count)
{
    ByteArray frame;
    MuxFrame::MakeCount(frame, MuxFrame::ConfirmReconnect, count);
    dataRead = static_cast<int>(count);
    return SendFrame(frame);
}

bool LoopbackMuxServer::SendSingle(int type)
{
    ByteArray frame;
    MuxFrame::MakeSingle(frame, type);
    return SendFrame(frame);
}

std::string LoopbackMuxServer::MakeData(const std::string& payload)
{
    ByteArray bytes(static_cast<int>(payload.size()) + 1, 0);
    bytes.SetQuantity(static_cast<int>(payload.size()));
    if (!payload.empty())
        std::memcpy(bytes.GetArray(), payload.data(), payload.size());
    if (hasKey)
    {
        ByteArray cipher;
        MuxFrame::EncryptPayload(sessionKey, static_cast<std::uint32_t>(dataSent), bytes, cipher);
        bytes = cipher;
    }
    ++dataSent;
    ByteArray frame;
    MuxFrame::MakeData(frame, bytes);
    return std::string(reinterpret_cast<const char*>(frame.GetArray()), static_cast<std::size_t>(frame.GetQuantity()));
}

bool LoopbackMuxServer::SendData(const std::string& payload)
{
    return SendRaw(MakeData(payload));
}

bool LoopbackMuxServer::ReadFrame(ByteArray& frame, int timeoutMilliseconds)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;)
    {
        const MuxFrameReader::Result result = reader.Next(frame);
        if (result == MuxFrameReader::Complete)
            return true;
        if (result == MuxFrameReader::UnknownType || connection < 0)
            return false;
        pollfd entry{connection, POLLIN, 0};
        if (::poll(&entry, 1, Remaining(deadline)) != 1)
            return false;
        std::uint8_t chunk[65536];
        const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        reader.Append(chunk, static_cast<int>(got));
    }
}

bool LoopbackMuxServer::ReadData(std::string& payload, int timeoutMilliseconds, bool skipAcks)
{
    payload.clear();
    ByteArray frame;
    do
    {
        if (!ReadFrame(frame, timeoutMilliseconds))
            return false;
    } while (skipAcks && frame[0] == MuxFrame::Ack);
    if (frame[0] != MuxFrame::Data)
        return false;
    const int length = frame.GetQuantity() - 3;
    ByteArray bytes(length + 1, 0);
    bytes.SetQuantity(length);
    if (length > 0)
        std::memcpy(bytes.GetArray(), frame.GetArray() + 3, static_cast<std::size_t>(length));
    const int number = dataRead++;
    if (hasKey)
    {
        ByteArray plain;
        if (MuxFrame::DecryptPayload(sessionKey, static_cast<std::uint32_t>(number), bytes, plain) != 0)
            return false;
        bytes = plain;
    }
    payload.assign(reinterpret_cast<const char*>(bytes.GetArray()), static_cast<std::size_t>(bytes.GetQuantity()));
    return true;
}

} // namespace Fm3
