#include "tools/servers/LoopbackMuxServer.h"

#include "tools/servers/ByteText.h"
#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

// The test key pair, made once per process (1024 bits, exponent 65537).
EVP_PKEY* TestKey()
{
    static EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(1024));
    return key;
}

EVP_PKEY* NewKey()
{
    return EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(1024));
}

std::string KeyNumberHex(EVP_PKEY* key, const char* name)
{
    BIGNUM* number = nullptr;
    if (!key || EVP_PKEY_get_bn_param(key, name, &number) != 1)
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

int Remaining(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

LoopbackMuxServer::LoopbackMuxServer(std::string preamble) : preambleHex(std::move(preamble))
{
}

LoopbackMuxServer::~LoopbackMuxServer()
{
    Stop();
    EVP_PKEY_free(ownKey);
}

EVP_PKEY* LoopbackMuxServer::Key() const
{
    return ownKey ? ownKey : TestKey();
}

std::string LoopbackMuxServer::GetExponentHex() const
{
    return KeyNumberHex(Key(), OSSL_PKEY_PARAM_RSA_E);
}

std::string LoopbackMuxServer::GetModulusHex() const
{
    return KeyNumberHex(Key(), OSSL_PKEY_PARAM_RSA_N);
}

bool LoopbackMuxServer::Restart(bool newKeys, std::string newPreambleHex)
{
    const bool serving = thread.joinable();
    const int oldPort = port;
    // The sessions end with the process; the handlers stay for the new one.
    StopServing(true);
    Stop();
    {
        std::lock_guard<std::mutex> guard(lock);
        refusing = losing = closingNext = dropRequested = false;
    }
    lastId = firstId - 1;
    step.dataSent = step.dataRead = 0;
    if (newKeys)
    {
        EVP_PKEY* key = NewKey();
        if (!key)
            return false;
        EVP_PKEY_free(ownKey);
        ownKey = key;
        preambleHex = std::move(newPreambleHex);
    }
    SetEndpoint(listenAddress, oldPort);
    if (!Start())
        return false;
    return !serving || Serve(handler, responder, newSession);
}

void LoopbackMuxServer::SetFirstSessionId(MuxSessionId id)
{
    firstId = id == 0 ? 1 : id;
    lastId = firstId - 1;
}

void LoopbackMuxServer::SetEndpoint(std::string address, int listenPort)
{
    listenAddress = std::move(address);
    requestedPort = listenPort;
}

bool LoopbackMuxServer::Start()
{
    if (!Key())
        return false;
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(requestedPort));
    // Also on a port of the system's choice: the connections it accepts
    // inherit the flag, so that a restart can listen on the port again
    // while they close.
    const int reuse = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    socklen_t length = sizeof address;
    if (requestedPort < 0 || requestedPort > 65535 ||
        ::inet_pton(AF_INET, listenAddress.c_str(), &address.sin_addr) != 1 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 ||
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
    StopServing(false);
    Drop();
    if (listener >= 0)
        ::close(listener);
    listener = -1;
}

void LoopbackMuxServer::StopServing(bool tell)
{
    if (thread.joinable())
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        Wake();
        thread.join();
    }
    for (int* end : {&wakeRead, &wakeWrite})
    {
        if (*end >= 0)
            ::close(*end);
        *end = -1;
    }
    for (const Pending& waiting : pending)
        ::close(waiting.socket);
    pending.clear();
    workers.JoinAll();
    std::map<MuxSessionId, std::unique_ptr<Session>> ended;
    {
        std::lock_guard<std::mutex> guard(lock);
        ended.swap(served);
    }
    for (auto& [id, session] : ended)
    {
        Disconnect(*session);
        if (tell && newSession)
            newSession(id, false);
    }
}

bool LoopbackMuxServer::Accept(int timeoutMilliseconds)
{
    Drop();
    if (listener < 0)
        return false;
    pollfd entry{listener, POLLIN, 0};
    if (::poll(&entry, 1, timeoutMilliseconds) != 1)
        return false;
    step.connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    step.reader.Clear();
    step.dataSent = 0;
    step.dataRead = 0;
    return step.connection >= 0;
}

void LoopbackMuxServer::Drop()
{
    if (step.connection >= 0)
        ::close(step.connection);
    step.connection = -1;
    step.reader.Clear();
}

bool LoopbackMuxServer::HasBytes(int timeoutMilliseconds)
{
    if (step.reader.GetBuffered() > 0)
        return true;
    if (step.connection < 0)
        return false;
    pollfd entry{step.connection, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMilliseconds) == 1;
}

bool LoopbackMuxServer::ReadExactly(std::uint8_t* out, int count, int timeoutMilliseconds)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    int have = 0;
    while (have < count)
    {
        if (step.connection < 0)
            return false;
        pollfd entry{step.connection, POLLIN, 0};
        if (::poll(&entry, 1, Remaining(deadline)) != 1)
            return false;
        const ssize_t got = ::recv(step.connection, out + have, static_cast<std::size_t>(count - have), 0);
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
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(Key(), nullptr);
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
    step.hasKey = ReadSessionKey(line, step.key, block);
    return step.hasKey;
}

bool LoopbackMuxServer::ReadSessionKey(const std::string& line, std::uint8_t* key,
                                       std::vector<std::uint8_t>* block) const
{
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
    std::memcpy(key, plain.data() + 1, MuxFrame::SessionKeyLength);
    return true;
}

bool LoopbackMuxServer::SendRaw(const std::string& bytes)
{
    if (step.connection < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t sent = ::send(step.connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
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
    step.dataRead = static_cast<int>(count);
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
    return MakeData(step, payload);
}

std::string LoopbackMuxServer::MakeData(Session& session, const std::string& payload)
{
    ByteArray bytes = ToByteArray(payload);
    if (session.hasKey)
    {
        ByteArray cipher;
        MuxFrame::EncryptPayload(session.key, static_cast<std::uint32_t>(session.dataSent), bytes, cipher);
        bytes = cipher;
    }
    ByteArray frame;
    if (!MuxFrame::MakeData(frame, bytes))
        return {};
    ++session.dataSent;
    return std::string(reinterpret_cast<const char*>(frame.GetArray()),
                       static_cast<std::size_t>(frame.GetQuantity()));
}

bool LoopbackMuxServer::SendData(const std::string& payload)
{
    const std::string frame = MakeData(payload);
    return !frame.empty() && SendRaw(frame);
}

bool LoopbackMuxServer::Fits(const std::string& payload)
{
    // Encryption pads the payload by 1 to 8 bytes.
    return payload.size() + 8 <= static_cast<std::size_t>(MuxFrame::MaxPayload);
}

bool LoopbackMuxServer::ReadFrame(ByteArray& frame, int timeoutMilliseconds)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;)
    {
        const MuxFrameReader::Result result = step.reader.Next(frame);
        if (result == MuxFrameReader::Complete)
            return true;
        if (result == MuxFrameReader::UnknownType || step.connection < 0)
            return false;
        pollfd entry{step.connection, POLLIN, 0};
        if (::poll(&entry, 1, Remaining(deadline)) != 1)
            return false;
        std::uint8_t chunk[65536];
        const ssize_t got = ::recv(step.connection, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        step.reader.Append(chunk, static_cast<int>(got));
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
    return TakeData(step, frame, payload);
}

bool LoopbackMuxServer::TakeData(Session& session, const ByteArray& frame, std::string& payload)
{
    payload.clear();
    if (frame[0] != MuxFrame::Data)
        return false;
    const int length = frame.GetQuantity() - 3;
    ByteArray bytes(length + 1, 0);
    bytes.SetQuantity(length);
    if (length > 0)
        std::memcpy(bytes.GetArray(), frame.GetArray() + 3, static_cast<std::size_t>(length));
    const int number = session.dataRead++;
    if (session.hasKey)
    {
        ByteArray plain;
        if (MuxFrame::DecryptPayload(session.key, static_cast<std::uint32_t>(number), bytes, plain) != 0)
            return false;
        bytes = plain;
    }
    payload.assign(reinterpret_cast<const char*>(bytes.GetArray()),
                   static_cast<std::size_t>(bytes.GetQuantity()));
    return true;
}

bool LoopbackMuxServer::Serve(PacketHandler packetHandler, HttpResponder http, MuxSessionHandler sessionHandler)
{
    if (listener < 0 || thread.joinable())
        return false;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    wakeRead = ends[0];
    wakeWrite = ends[1];
    handler = std::move(packetHandler);
    responder = std::move(http);
    newSession = std::move(sessionHandler);
    stopping = false;
    thread = std::thread([this] { ServeLoop(); });
    return true;
}

void LoopbackMuxServer::Wake()
{
    const char byte = 1;
    if (wakeWrite >= 0)
        (void)!::write(wakeWrite, &byte, 1);
}

void LoopbackMuxServer::Push(MuxSessionId session, const std::string& payload)
{
    if (!Fits(payload))
    {
        std::fprintf(stderr, "multiplexer: a packet of %zu bytes does not fit a frame and is not sent\n",
                     payload.size());
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = served.find(session);
        if (found == served.end())
            return;
        found->second->outbox.push_back(payload);
    }
    Wake();
}

void LoopbackMuxServer::Push(const std::string& payload)
{
    MuxSessionId newest = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (served.empty())
            return;
        newest = served.rbegin()->first;
    }
    Push(newest, payload);
}

void LoopbackMuxServer::DropConnection()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        dropRequested = true;
    }
    Wake();
}

void LoopbackMuxServer::LoseNextPacket()
{
    std::lock_guard<std::mutex> guard(lock);
    losing = true;
}

void LoopbackMuxServer::CloseAfterNextPacket()
{
    std::lock_guard<std::mutex> guard(lock);
    closingNext = true;
}

void LoopbackMuxServer::RefuseSessions(bool refuse)
{
    std::lock_guard<std::mutex> guard(lock);
    refusing = refuse;
}

int LoopbackMuxServer::GetSessionCount()
{
    std::lock_guard<std::mutex> guard(lock);
    return sessions;
}

int LoopbackMuxServer::GetReconnectCount()
{
    std::lock_guard<std::mutex> guard(lock);
    return reconnects;
}

void LoopbackMuxServer::ServeLoop()
{
    for (;;)
    {
        // The wake pipe, the listener, the sessions' connections (to write
        // too while bytes wait) and the connections whose first bytes have
        // not come yet.
        std::vector<pollfd> entries = {{wakeRead, POLLIN, 0}, {listener, POLLIN, 0}};
        std::vector<MuxSessionId> polled;
        for (const auto& [id, session] : served)
        {
            if (session->connection < 0)
                continue;
            const short events = session->unsent.empty() ? POLLIN : static_cast<short>(POLLIN | POLLOUT);
            entries.push_back({session->connection, events, 0});
            polled.push_back(id);
        }
        const std::size_t firstPending = entries.size();
        for (const Pending& waiting : pending)
            entries.push_back({waiting.socket, POLLIN, 0});
        ::poll(entries.data(), entries.size(), PollMilliseconds);
        char drain[64];
        while (::read(wakeRead, drain, sizeof drain) > 0)
        {
        }
        bool dropping = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping)
                return;
            dropping = dropRequested;
            dropRequested = false;
        }
        if (dropping)
        {
            for (auto& [id, session] : served)
                Disconnect(*session);
        }
        workers.JoinFinished();
        if (entries[1].revents & POLLIN)
            AcceptOne();
        // A connection that a drop or a reconnect replaced is not read: its
        // session is read through its new one at the next round.
        for (std::size_t i = 0; i < polled.size(); ++i)
        {
            const pollfd& entry = entries[2 + i];
            Session* session = Find(polled[i]);
            if (!session || session->connection != entry.fd)
                continue;
            if (entry.revents & POLLOUT)
                Write(*session);
            if (session->connection == entry.fd && (entry.revents & (POLLIN | POLLHUP | POLLERR)))
                ReadFrames(*session);
        }
        for (std::size_t i = firstPending; i < entries.size(); ++i)
        {
            if (entries[i].revents != 0)
                ReadPending(entries[i].fd);
        }
        const Clock::time_point now = Clock::now();
        for (auto waiting = pending.begin(); waiting != pending.end();)
        {
            if (now < waiting->until)
            {
                ++waiting;
                continue;
            }
            ::close(waiting->socket);
            waiting = pending.erase(waiting);
        }
        // A client that takes none of the bytes sent to it for the send
        // limit loses its connection; a session long without one ends.
        std::vector<MuxSessionId> idle;
        for (auto& [id, session] : served)
        {
            if (session->connection >= 0 && !session->unsent.empty() &&
                now - session->stalledSince >= std::chrono::milliseconds(IoMilliseconds))
                Disconnect(*session);
            if (session->connection < 0 && now - session->lostSince >= IdleLimit)
                idle.push_back(id);
        }
        for (MuxSessionId id : idle)
            EndSession(id, false);
        for (auto& [id, session] : served)
            Flush(*session);
    }
}

void LoopbackMuxServer::AcceptOne()
{
    const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (socket < 0)
        return;
    if (pending.size() >= MaxPendingConnections)
    {
        ::close(socket);
        return;
    }
    // Its first bytes tell a session from an HTTP request; they are read as
    // they come, so that a silent connection keeps nobody waiting.
    pending.push_back(Pending{socket, Clock::now() + std::chrono::milliseconds(FirstBytesMilliseconds), {}});
}

void LoopbackMuxServer::ReadPending(int socket)
{
    auto waiting = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.socket == socket; });
    if (waiting == pending.end())
        return;
    char chunk[4096];
    const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (got <= 0)
    {
        ::close(socket);
        pending.erase(waiting);
        return;
    }
    waiting->bytes.append(chunk, static_cast<std::size_t>(got));
    const std::string bytes = waiting->bytes;
    const std::size_t preambleLength = preambleHex.size() / 2;
    const bool http = bytes.compare(0, 4, "POST") == 0 || bytes.compare(0, 3, "GET") == 0;
    if (!http && bytes.size() < preambleLength)
        return;
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < preambleLength && i < bytes.size(); ++i)
    {
        hex += digits[static_cast<std::uint8_t>(bytes[i]) >> 4];
        hex += digits[static_cast<std::uint8_t>(bytes[i]) & 15];
    }
    if (http || hex != preambleHex)
    {
        pending.erase(waiting);
        StartHttp(socket, bytes);
        return;
    }
    // The open line: up to and with " HTTP/1.1", and the "\r\n\r\n" after
    // it when it is not a reconnect.
    const std::string end = " HTTP/1.1";
    const std::size_t at = bytes.find(end, preambleLength);
    if (at == std::string::npos)
    {
        if (bytes.size() > preambleLength + MaxCommandLength)
        {
            ::close(socket);
            pending.erase(waiting);
        }
        return;
    }
    std::size_t lineEnd = at + end.size();
    if (bytes.compare(preambleLength, 10, "reconnect&") != 0)
        lineEnd += 4;
    if (bytes.size() < lineEnd)
        return;
    pending.erase(waiting);
    ServeSession(socket, bytes.substr(preambleLength, lineEnd - preambleLength), bytes.substr(lineEnd));
}

LoopbackMuxServer::Session* LoopbackMuxServer::Find(MuxSessionId id)
{
    const auto found = served.find(id);
    return found == served.end() ? nullptr : found->second.get();
}

void LoopbackMuxServer::ServeSession(int socket, const std::string& line, const std::string& rest)
{
    bool refuse = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        refuse = refusing;
    }
    const bool open = line.rfind("direct&", 0) == 0 || line.rfind("cryptodirect&", 0) == 0;
    // "reconnect&<id>&<packets the client received> HTTP/1.1"
    const std::size_t second = line.find('&', 10);
    Session* session = nullptr;
    if (!open && line.rfind("reconnect&", 0) == 0 && second != std::string::npos)
    {
        char* end = nullptr;
        const unsigned long id = std::strtoul(line.c_str() + 10, &end, 10);
        if (end == line.c_str() + second && id > 0 && id <= UINT32_MAX)
            session = Find(static_cast<MuxSessionId>(id));
    }
    if (refuse || (!open && !session))
    {
        ::close(socket);
        return;
    }
    // The connection stays non-blocking: a client that does not read holds
    // no other session, and loses its connection after the send limit.
    const Clock::time_point now = Clock::now();
    if (open)
    {
        auto fresh = std::make_unique<Session>();
        if (line.rfind("crypto", 0) == 0)
        {
            fresh->hasKey = ReadSessionKey(line, fresh->key, nullptr);
            if (!fresh->hasKey)
            {
                ::close(socket);
                return;
            }
        }
        // Room for it: the session heard from longest ago goes.
        while (served.size() >= MaxSessions)
        {
            auto oldest = served.begin();
            for (auto other = served.begin(); other != served.end(); ++other)
            {
                if (other->second->lastHeard < oldest->second->lastHeard)
                    oldest = other;
            }
            EndSession(oldest->first, true);
        }
        // Ids count up, past 0 and those still open once they wrap.
        do
            ++lastId;
        while (lastId == 0 || served.count(lastId) != 0);
        fresh->id = lastId;
        fresh->connection = socket;
        fresh->lastHeard = now;
        session = fresh.get();
        {
            std::lock_guard<std::mutex> guard(lock);
            ++sessions;
            served.emplace(session->id, std::move(fresh));
        }
        if (newSession)
            newSession(session->id, true);
        ByteArray frame;
        MuxFrame::MakeConfirmOpen(frame, session->id, 0);
        Queue(*session, frame);
    }
    else
    {
        Disconnect(*session);
        session->connection = socket;
        session->lastHeard = now;
        const int received = std::atoi(line.c_str() + second + 1);
        {
            std::lock_guard<std::mutex> guard(lock);
            ++reconnects;
            // What the client has not got goes out again with its own number.
            if (received >= session->outboxBase &&
                received <= session->outboxBase + static_cast<int>(session->outbox.size()))
                session->dataSent = received;
        }
        ByteArray frame;
        MuxFrame::MakeCount(frame, MuxFrame::ConfirmReconnect, static_cast<std::uint32_t>(session->dataRead));
        Queue(*session, frame);
    }
    // Frames the client sent right after the line.
    if (!rest.empty() && session->connection == socket)
    {
        session->reader.Append(reinterpret_cast<const std::uint8_t*>(rest.data()), static_cast<int>(rest.size()));
        HandleBuffered(*session);
    }
}

void LoopbackMuxServer::StartHttp(int socket, const std::string& start)
{
    if (!workers.Start([this, socket, start] { ServeHttp(socket, start); }))
        ::close(socket);
}

void LoopbackMuxServer::ServeHttp(int socket, std::string request)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(IoMilliseconds);
    std::size_t wanted = std::string::npos;
    bool tooLong = false;
    for (;;)
    {
        const std::size_t headerEnd = request.find("\r\n\r\n");
        if (wanted == std::string::npos && headerEnd != std::string::npos)
        {
            const std::size_t field = request.find("Content-Length: ");
            const std::size_t length = field != std::string::npos && field < headerEnd
                                           ? std::strtoul(request.c_str() + field + 16, nullptr, 10)
                                           : 0;
            tooLong = length > MaxHttpRequest;
            wanted = headerEnd + 4 + (tooLong ? 0 : length);
        }
        tooLong = tooLong || request.size() > MaxHttpRequest + 4096;
        if (tooLong || (wanted != std::string::npos && request.size() >= wanted))
            break;
        pollfd entry{socket, POLLIN, 0};
        char chunk[4096];
        if (::poll(&entry, 1, Remaining(deadline)) != 1)
            break;
        const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (got <= 0)
            break;
        request.append(chunk, static_cast<std::size_t>(got));
    }
    std::string answer;
    if (tooLong)
        answer = "HTTP/1.0 413 Request Entity Too Large\r\nContent-Length: 0\r\n\r\n";
    else if (responder && wanted != std::string::npos && request.size() >= wanted)
        answer = responder(request);
    const Clock::time_point sendDeadline = Clock::now() + std::chrono::milliseconds(IoMilliseconds);
    std::size_t done = 0;
    while (done < answer.size())
    {
        const ssize_t sent = ::send(socket, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
        if (sent > 0)
        {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        pollfd entry{socket, POLLOUT, 0};
        if ((sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || ::poll(&entry, 1, Remaining(sendDeadline)) != 1)
            break;
    }
    ::close(socket);
}

void LoopbackMuxServer::ReadFrames(Session& session)
{
    std::uint8_t chunk[65536];
    const ssize_t got = ::recv(session.connection, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (got <= 0)
    {
        // The session stays for the client's reconnect.
        Disconnect(session);
        return;
    }
    session.lastHeard = Clock::now();
    session.reader.Append(chunk, static_cast<int>(got));
    HandleBuffered(session);
}

void LoopbackMuxServer::HandleBuffered(Session& session)
{
    ByteArray frame;
    for (;;)
    {
        const MuxFrameReader::Result result = session.reader.Next(frame);
        if (result == MuxFrameReader::UnknownType)
            Disconnect(session);
        if (result != MuxFrameReader::Complete || session.connection < 0)
            return;
        // The session may be gone after the frame.
        if (!HandleFrame(session, frame))
            return;
    }
}

bool LoopbackMuxServer::HandleFrame(Session& session, const ByteArray& frame)
{
    if (frame[0] == MuxFrame::Close)
    {
        EndSession(session.id, true);
        return false;
    }
    if (frame[0] == MuxFrame::Ack && frame.GetQuantity() >= 5)
    {
        // What the client has acknowledged is not sent again.
        const int count = static_cast<int>(MuxFrame::ReadU32(frame.GetArray() + 1));
        std::lock_guard<std::mutex> guard(lock);
        while (session.outboxBase < count && session.outboxBase < session.dataSent && !session.outbox.empty())
        {
            session.outbox.pop_front();
            ++session.outboxBase;
        }
        return true;
    }
    if (frame[0] != MuxFrame::Data)
        return true;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (losing)
        {
            losing = false;
            Disconnect(session);
            return false;
        }
    }
    std::string payload;
    if (!TakeData(session, frame, payload))
    {
        Disconnect(session);
        return false;
    }
    ByteArray ack;
    MuxFrame::MakeCount(ack, MuxFrame::Ack, static_cast<std::uint32_t>(session.dataRead));
    Queue(session, ack);
    bool drop = false;
    const MuxSessionId id = session.id;
    const std::vector<std::string> packets = handler ? handler(id, payload, drop) : std::vector<std::string>();
    bool close = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        close = closingNext;
        closingNext = false;
        for (const std::string& packet : packets)
        {
            if (close)
                break;
            if (Fits(packet))
                session.outbox.push_back(packet);
            else
                std::fprintf(stderr, "multiplexer: a packet of %zu bytes does not fit a frame and is not sent\n",
                             packet.size());
        }
    }
    if (close)
    {
        // The answers are lost with the session.
        EndSession(id, true);
        return false;
    }
    if (drop)
    {
        Disconnect(session);
        return false;
    }
    Flush(session);
    return session.connection >= 0;
}

void LoopbackMuxServer::Queue(Session& session, const ByteArray& frame)
{
    if (session.connection < 0)
        return;
    if (session.unsent.empty())
        session.stalledSince = Clock::now();
    session.unsent.append(reinterpret_cast<const char*>(frame.GetArray()),
                          static_cast<std::size_t>(frame.GetQuantity()));
    Write(session);
}

bool LoopbackMuxServer::Write(Session& session)
{
    while (session.connection >= 0 && !session.unsent.empty())
    {
        const ssize_t sent = ::send(session.connection, session.unsent.data(), session.unsent.size(),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (sent <= 0)
        {
            Disconnect(session);
            return false;
        }
        session.unsent.erase(0, static_cast<std::size_t>(sent));
        session.stalledSince = Clock::now();
    }
    return session.connection >= 0;
}

void LoopbackMuxServer::Disconnect(Session& session)
{
    if (session.connection < 0)
        return;
    ::close(session.connection);
    session.connection = -1;
    session.reader.Clear();
    session.unsent.clear();
    session.lostSince = Clock::now();
}

void LoopbackMuxServer::EndSession(MuxSessionId id, bool closing)
{
    std::unique_ptr<Session> ended;
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = served.find(id);
        if (found == served.end())
            return;
        ended = std::move(found->second);
        served.erase(found);
    }
    if (closing && ended->connection >= 0)
    {
        // The client reads the close after what it was sent before, as far
        // as its connection takes it now.
        ByteArray frame;
        MuxFrame::MakeSingle(frame, MuxFrame::Close);
        Queue(*ended, frame);
    }
    Disconnect(*ended);
    if (newSession)
        newSession(id, false);
}

void LoopbackMuxServer::Flush(Session& session)
{
    // A packet is made into a frame only when the connection has taken all
    // before it, so that a slow client holds none of the server's time.
    while (session.connection >= 0 && Write(session) && session.unsent.empty())
    {
        std::string payload;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (session.dataSent >= session.outboxBase + static_cast<int>(session.outbox.size()))
                return;
            payload = session.outbox[static_cast<std::size_t>(session.dataSent - session.outboxBase)];
        }
        const std::string frame = MakeData(session, payload);
        if (frame.empty())
        {
            Disconnect(session);
            return;
        }
        session.stalledSince = Clock::now();
        session.unsent = frame;
    }
}

} // namespace Fm3
