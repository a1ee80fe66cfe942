#include "tools/servers/MuxHttpEmulator.h"

#include "tools/servers/MuxMissGuard.h"
#include "tools/servers/MuxSessionRoom.h"

#include "engine/network/mux/MuxConnection.h"
#include "tools/servers/ByteText.h"

#include "LoopbackClient.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <condition_variable>
#include <mutex>
#include <openssl/bn.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using Fm3::MuxHttpEmulator;
using Fm3::MuxSessionId;

namespace
{

// The emulator with a handler that answers each packet "re:" and the
// packet, and records every packet and session event it is told of; its
// clock moves only when the test says.
class MuxHttpEmulatorTest : public ::testing::Test
{
protected:
    using Key = std::vector<std::uint8_t>;
    using Handled = std::vector<std::pair<MuxSessionId, std::string>>;
    using Events = std::vector<std::pair<MuxSessionId, bool>>;
    using Texts = std::vector<std::string>;

    void SetUp() override
    {
        emulator.SetClock([this] { return now; });
        emulator.SetPacketHandler(
            [this](MuxSessionId session, const std::string& payload, bool& drop)
            {
                drop = false;
                std::lock_guard<std::mutex> guard(recordLock);
                handled.emplace_back(session, payload);
                return std::vector<std::string>{"re:" + payload};
            });
        emulator.SetSessionHandler(
            [this](MuxSessionId session, bool opened)
            {
                std::lock_guard<std::mutex> guard(recordLock);
                events.emplace_back(session, opened);
            });
    }

    // The answer's body to a POST of the body from the peer; "(none)" for
    // no answer.
    std::string Post(const std::string& body, std::uint32_t peer = 0)
    {
        const std::string answer = emulator.Respond(
            "POST /mux HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, peer);
        if (answer.empty())
            return "(none)";
        const std::size_t start = answer.find("\r\n\r\n");
        return start == std::string::npos ? answer : answer.substr(start + 4);
    }

    // The packets of a data answer, decrypted with the key when one is given;
    // the first one is numbered first.
    static std::vector<std::string> Packets(const std::string& answer, const Key& key = {}, int first = 0)
    {
        std::vector<std::string> packets;
        if (answer.rfind("data", 0) != 0)
            return {"not data: " + answer};
        for (std::size_t at = 4; at + 2 <= answer.size();)
        {
            const std::size_t length = static_cast<unsigned char>(answer[at]) |
                                       static_cast<std::size_t>(static_cast<unsigned char>(answer[at + 1])) << 8;
            std::string payload = answer.substr(at + 2, length);
            if (!key.empty())
            {
                Fm3::ByteArray plain;
                EXPECT_EQ(Fm3::MuxFrame::DecryptPayload(key.data(), static_cast<std::uint32_t>(first),
                                                        Fm3::ToByteArray(payload), plain),
                          0);
                payload.assign(reinterpret_cast<const char*>(plain.GetArray()),
                               static_cast<std::size_t>(plain.GetQuantity()));
            }
            packets.push_back(payload);
            ++first;
            at += 2 + length;
        }
        return packets;
    }

    // The data field of a packet: its ciphertext under the key, six-bit
    // encoded.
    static std::string Sealed(const Key& key, int number, const std::string& payload)
    {
        Fm3::ByteArray cipher;
        Fm3::MuxFrame::EncryptPayload(key.data(), static_cast<std::uint32_t>(number), Fm3::ToByteArray(payload),
                                      cipher);
        return "*" + SixBitText(std::string(reinterpret_cast<const char*>(cipher.GetArray()),
                                            static_cast<std::size_t>(cipher.GetQuantity())));
    }

    // An encrypted open of the key, as a client makes it with the server's
    // public key: the key left-aligned under the block's top byte.
    std::string CryptoOpen(const Key& key)
    {
        std::uint8_t block[128] = {};
        std::memcpy(block + 1, key.data(), key.size());
        BIGNUM* exponent = nullptr;
        BIGNUM* modulus = nullptr;
        BN_hex2bn(&exponent, emulator.GetExponentHex().c_str());
        BN_hex2bn(&modulus, emulator.GetModulusHex().c_str());
        BIGNUM* message = BN_bin2bn(block, sizeof block, nullptr);
        BIGNUM* cipher = BN_new();
        BN_CTX* context = BN_CTX_new();
        std::uint8_t sealed[128] = {};
        const bool made = BN_mod_exp(cipher, message, exponent, modulus, context) == 1 &&
                          BN_bn2binpad(cipher, sealed, sizeof sealed) == 128;
        BN_CTX_free(context);
        for (BIGNUM* number : {exponent, modulus, message, cipher})
            BN_free(number);
        EXPECT_TRUE(made);
        return "cryptoopen&199&12345&*" + SixBitText(std::string(reinterpret_cast<char*>(sealed), sizeof sealed));
    }

    static Key MakeKey(std::uint8_t seed)
    {
        Key key(Fm3::MuxFrame::SessionKeyLength);
        for (std::size_t i = 0; i < key.size(); ++i)
            key[i] = static_cast<std::uint8_t>(seed + 7 * i);
        return key;
    }

    Handled GetHandled()
    {
        std::lock_guard<std::mutex> guard(recordLock);
        return handled;
    }

    Events GetEvents()
    {
        std::lock_guard<std::mutex> guard(recordLock);
        return events;
    }

    MuxHttpEmulator emulator{42};
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    std::mutex recordLock;
    Handled handled;
    Events events;
};

// Three players' sessions at once, the middle one encrypted: each packet
// reaches the handler with its session's id, and what answers it or is
// pushed to a session comes back in that session's receive alone.
TEST_F(MuxHttpEmulatorTest, SessionsOpenedTogetherKeepTheirPacketsAndAnswersApart)
{
    const Key key = MakeKey(0x31);
    ASSERT_EQ(Post("open&199&1"), "open42");
    ASSERT_EQ(Post(CryptoOpen(key)), "open43");
    ASSERT_EQ(Post("open&199&3"), "open44");
    EXPECT_EQ(GetEvents(), (Events{{42, true}, {43, true}, {44, true}}));
    EXPECT_EQ(emulator.GetSessionCount(), 3u);

    EXPECT_EQ(Packets(Post("sr&44&0&0&1&1&third")), Texts{"re:third"});
    EXPECT_EQ(Post("send&42&0&first"), "ok");
    EXPECT_EQ(Packets(Post("sr&43&0&0&1&1&" + Sealed(key, 0, "second")), key), Texts{"re:second"});
    EXPECT_EQ(GetHandled(), (Handled{{44, "third"}, {42, "first"}, {43, "second"}}));

    emulator.Push(43, "to the second");
    emulator.Push("to the newest");
    emulator.Push(45, "to nobody");
    EXPECT_EQ(Packets(Post("receive&42&0&1&2")), Texts{"re:first"});
    EXPECT_EQ(Packets(Post("receive&43&1&1&2"), key, 1), Texts{"to the second"});
    EXPECT_EQ(Packets(Post("receive&44&1&1&2"), {}, 1), Texts{"to the newest"});
    // What a session said it has is gone; the rest is sent again.
    EXPECT_EQ(Packets(Post("receive&43&2&1&3")), Texts{});
    EXPECT_EQ(Packets(Post("receive&44&1&1&3"), {}, 1), Texts{"to the newest"});

    // The getters look at the newest session.
    EXPECT_FALSE(emulator.HasSessionKey());
    EXPECT_EQ(emulator.GetPacketCount(), 1);
    std::string packet;
    ASSERT_TRUE(emulator.GetPacket(0, packet));
    EXPECT_EQ(packet, "third");
}

// Each session counts its packets on its own: one out of order is refused
// in its session only, and one sent again is taken as the first time
// without reaching the handler twice.
TEST_F(MuxHttpEmulatorTest, PacketOrderIsKeptPerSession)
{
    ASSERT_EQ(Post("open&199&1"), "open42");
    ASSERT_EQ(Post("open&199&2"), "open43");
    const struct
    {
        std::string body;
        std::string answer;
    } steps[] = {
        {"send&42&0&a0", "ok"},
        {"send&43&1&b1", "wrongsorted"},
        {"send&42&1&a1", "ok"},
        {"sr&43&0&2&1&1&b2", "wrongsorted"},
        {"send&43&0&b0", "ok"},
        {"send&42&0&a0", "ok"},
        {"send&43&1&b1", "ok"},
        {"send&42&3&a3", "wrongsorted"},
    };
    for (const auto& step : steps)
        EXPECT_EQ(Post(step.body), step.answer) << step.body;
    EXPECT_EQ(GetHandled(), (Handled{{42, "a0"}, {42, "a1"}, {43, "b0"}, {43, "b1"}}));
    EXPECT_EQ(emulator.GetRefused(), (std::vector<int>{1, 2}));
    EXPECT_EQ(emulator.GetPacketCount(), 2);
    EXPECT_EQ(Packets(Post("receive&42&0&1&9")), (Texts{"re:a0", "re:a1"}));
}

// A close ends its session alone, told once; requests naming a session the
// emulator does not have, or not as it gave the id out, are errors and
// reach no session.
TEST_F(MuxHttpEmulatorTest, CloseEndsOneSessionOnceAndUnknownIdsAreErrors)
{
    ASSERT_EQ(Post("open&199&1"), "open42");
    ASSERT_EQ(Post("open&199&2"), "open43");
    EXPECT_EQ(Post("send&42&0&a"), "ok");
    EXPECT_EQ(Post("close&42"), "close");
    for (const std::string body : {"send&42&1&b", "receive&42&0&1&1", "close&42", "send&41&0&a",
                                   "receive&45&0&1&1", "send&042&0&a", "send&+43&0&a", "send&&0&a", "send",
                                   "send&4294967339&0&a", "send&43x&0&a", "bogus&43"})
        EXPECT_EQ(Post(body), "error") << body;
    EXPECT_EQ(Post("send&43&0&c"), "ok");
    EXPECT_EQ(Packets(Post("receive&43&0&1&1")), Texts{"re:c"});
    EXPECT_EQ(GetEvents(), (Events{{42, true}, {43, true}, {42, false}}));
    EXPECT_EQ(GetHandled(), (Handled{{42, "a"}, {43, "c"}}));
    EXPECT_EQ(emulator.GetSessionCount(), 1u);

    // An open after the newest ended gets the next id; a push before it
    // reaches nobody.
    EXPECT_EQ(Post("close&43"), "close");
    emulator.Push("lost");
    ASSERT_EQ(Post("open&199&3"), "open44");
    EXPECT_EQ(Packets(Post("receive&44&0&1&1")), Texts{});
}

// A session no request named for the idle limit is given up at the next
// request; an open beyond the bound gives up the session idle longest. Each
// end is told once.
TEST_F(MuxHttpEmulatorTest, IdleSessionsAndThoseBeyondTheBoundAreGivenUp)
{
    ASSERT_EQ(Post("open&199&1"), "open42");
    now += MuxHttpEmulator::IdleLimit / 2;
    ASSERT_EQ(Post("open&199&2"), "open43");
    now += MuxHttpEmulator::IdleLimit / 2 - std::chrono::seconds(1);
    EXPECT_EQ(Post("send&42&0&a"), "ok");
    now += MuxHttpEmulator::IdleLimit / 2 + std::chrono::seconds(1);
    EXPECT_EQ(Post("send&42&1&b"), "ok");
    EXPECT_EQ(Post("send&43&0&a"), "error");
    EXPECT_EQ(GetEvents(), (Events{{42, true}, {43, true}, {43, false}}));

    // 42 and 255 more; 42 is named last, so 44 is the one idle longest.
    for (MuxSessionId id = 44; id < 44 + MuxHttpEmulator::MaxSessions - 1; ++id)
    {
        now += std::chrono::milliseconds(10);
        ASSERT_EQ(Post("open&199&9"), "open" + std::to_string(id));
    }
    EXPECT_EQ(emulator.GetSessionCount(), MuxHttpEmulator::MaxSessions);
    EXPECT_EQ(Post("send&42&2&c"), "ok");
    const std::size_t before = GetEvents().size();
    const std::string next = std::to_string(44 + MuxHttpEmulator::MaxSessions - 1);
    ASSERT_EQ(Post("open&199&9"), "open" + next);
    const Events told = GetEvents();
    EXPECT_EQ(Events(told.begin() + static_cast<std::ptrdiff_t>(before), told.end()),
              (Events{{44, false}, {static_cast<MuxSessionId>(std::stoul(next)), true}}));
    EXPECT_EQ(emulator.GetSessionCount(), MuxHttpEmulator::MaxSessions);
    EXPECT_EQ(Post("receive&44&0&1&1"), "error");
    EXPECT_EQ(Post("send&45&0&d"), "ok");
    EXPECT_EQ(Post("send&42&3&e"), "ok");
}

// A full table ends no session a request named within the active window:
// the open is refused, and once the window has passed for them the one
// idle longest goes.
TEST_F(MuxHttpEmulatorTest, AFullTableEndsNoSessionAskedLately)
{
    for (MuxSessionId id = 42; id < 42 + MuxHttpEmulator::MaxSessions; ++id)
    {
        ASSERT_EQ(Post("open&199&9"), "open" + std::to_string(id));
        ASSERT_EQ(Post("send&" + std::to_string(id) + "&0&a"), "ok");
        now += std::chrono::milliseconds(10);
    }
    const std::size_t before = GetEvents().size();
    for (int flood = 0; flood < 20; ++flood)
        EXPECT_EQ(Post("open&199&9"), "error");
    EXPECT_EQ(GetEvents().size(), before);
    EXPECT_EQ(emulator.GetSessionCount(), MuxHttpEmulator::MaxSessions);

    // 42 asks again just before the window ends for all the others.
    now += Fm3::MuxSessionRoom::ActiveWindow - std::chrono::seconds(1);
    EXPECT_EQ(Post("receive&42&0&1&1").rfind("data", 0), 0u);
    now += std::chrono::seconds(5);
    const std::string opened = Post("open&199&9");
    ASSERT_EQ(opened.rfind("open", 0), 0u);
    const Events told = GetEvents();
    ASSERT_EQ(told.size(), before + 2);
    EXPECT_EQ(told[before], (std::pair<MuxSessionId, bool>{43, false}));
    EXPECT_EQ(Post("receive&43&0&1&1"), "error");
    EXPECT_EQ(Post("send&42&1&b"), "ok");
}

// Players' requests come on threads of their own at once: each session's
// packets reach the handler in order with its id, its answers come back to
// it alone, and a held receive keeps no other session waiting.
TEST_F(MuxHttpEmulatorTest, SessionsServedOnThreadsAtOnceStayApart)
{
    constexpr int Players = 4;
    constexpr int PacketsEach = 40;
    std::vector<std::string> ids(Players);
    for (std::string& id : ids)
    {
        const std::string opened = Post("open&199&1");
        ASSERT_EQ(opened.rfind("open", 0), 0u);
        id = opened.substr(4);
    }
    std::vector<std::future<std::string>> players;
    for (int player = 0; player < Players; ++player)
        players.push_back(std::async(std::launch::async,
                                     [&, player]
                                     {
                                         const std::string& id = ids[static_cast<std::size_t>(player)];
                                         Texts got;
                                         for (int n = 0; n < PacketsEach; ++n)
                                         {
                                             const std::string body = "sr&" + id + "&" + std::to_string(n) + "&" +
                                                                      std::to_string(n) + "&1&1&p" + id + "n" +
                                                                      std::to_string(n);
                                             for (const std::string& packet : Packets(Post(body), {}, n))
                                                 got.push_back(packet);
                                         }
                                         Texts expected;
                                         for (int n = 0; n < PacketsEach; ++n)
                                             expected.push_back("re:p" + id + "n" + std::to_string(n));
                                         return got == expected ? std::string("fine") : "session " + id + " got " +
                                                                                            std::to_string(got.size());
                                     }));
    for (auto& player : players)
        EXPECT_EQ(player.get(), "fine");
    std::vector<int> seen(Players, 0);
    for (const auto& [session, payload] : GetHandled())
    {
        const int player = static_cast<int>(session) - 42;
        ASSERT_GE(player, 0);
        ASSERT_LT(player, Players);
        EXPECT_EQ(payload, "p" + std::to_string(session) + "n" + std::to_string(seen[player]++));
    }

    emulator.HoldReceives(true);
    auto held = std::async(std::launch::async, [&] { return Post("receive&42&0&1&2"); });
    // Until the receive waits, a send could come first; either way the send
    // is answered while the receive is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Post("send&43&40&late"), "ok");
    EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    emulator.HoldReceives(false);
    EXPECT_EQ(held.get().rfind("data", 0), 0u);
}

} // namespace

// A server's emulator draws every id at random over the range the client
// keeps: no id follows another.
TEST(MuxHttpEmulatorIdsTest, IdsAreDrawnAtRandomOverTheWholeRange)
{
    MuxHttpEmulator server;
    std::set<unsigned long> ids;
    for (int i = 0; i < 32; ++i)
    {
        const std::string answer = server.Respond("POST /mux HTTP/1.0\r\nContent-Length: 10\r\n\r\nopen&199&1");
        const std::size_t at = answer.find("\r\n\r\nopen");
        ASSERT_NE(at, std::string::npos) << answer;
        ids.insert(std::stoul(answer.substr(at + 8)));
    }
    EXPECT_EQ(ids.size(), 32u);
    unsigned long previous = 0;
    for (unsigned long id : ids)
    {
        EXPECT_GT(id, 0u);
        EXPECT_LE(id, 0x7fffffffu);
        if (previous != 0)
        {
            EXPECT_GT(id - previous, 1u);
        }
        previous = id;
    }
    EXPECT_GT(*ids.rbegin(), 0x40000000u);
}

// On an encrypted session only what decrypts with its key is taken: a
// packet sealed with another key, sent again or sent out of order, is an
// error, and what is pushed stays for the client; no client can say it has
// more than it was given.
TEST_F(MuxHttpEmulatorTest, AnEncryptedSessionTakesOnlyWhatItsKeySealed)
{
    const Key key = MakeKey(0x31);
    const Key other = MakeKey(0x55);
    ASSERT_EQ(Post(CryptoOpen(key)), "open42");
    EXPECT_EQ(Packets(Post("sr&42&0&0&1&1&" + Sealed(key, 0, "mine")), key), Texts{"re:mine"});
    emulator.Push(42, "pushed");
    for (const std::string& body : {"send&42&1&" + Sealed(other, 1, "theirs"), "send&42&0&" + Sealed(other, 0, "x"),
                                    "sr&42&9&0&1&2&" + Sealed(other, 0, "again"),
                                    "send&42&5&" + Sealed(other, 5, "later"), std::string("send&42&1&plain"),
                                    std::string("receive&42&9&1&3")})
        EXPECT_EQ(Post(body), "error") << body;
    EXPECT_EQ(GetHandled(), (Handled{{42, "mine"}}));
    EXPECT_TRUE(emulator.GetRefused().empty());
    EXPECT_EQ(Packets(Post("receive&42&1&1&4"), key, 1), Texts{"pushed"});
    EXPECT_EQ(Post("send&42&1&" + Sealed(key, 1, "next")), "ok");
    EXPECT_EQ(GetHandled(), (Handled{{42, "mine"}, {42, "next"}}));
}

// Every player of a loopback server has the same address: a client that
// names wrong ids again and again gets only those requests refused, past
// MaxMisses of them, while every request that names a live session is
// served. The late requests of a session the server ended (its client
// never said what it received) are answered as misses and count as none.
TEST_F(MuxHttpEmulatorTest, WrongIdsAreRefusedAndLiveOnesServedOnTheSameAddress)
{
    ASSERT_EQ(Post("open&199&1", 7), "open42");
    ASSERT_EQ(Post("open&199&2", 7), "open43");
    for (int i = 0; i < Fm3::MuxMissGuard::MaxMisses; ++i)
        EXPECT_EQ(Post("close&" + std::to_string(100 + i), 7), "error") << i;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(Post("close&" + std::to_string(200 + i), 7), "(none)") << i;
    EXPECT_EQ(Post("send&42&0&a", 7), "ok");
    EXPECT_EQ(Packets(Post("receive&42&0&1&1", 7)), Texts{"re:a"});
    EXPECT_EQ(Post("close&43", 7), "close");
    EXPECT_EQ(Post("open&199&3", 7), "open44");

    // On another address: 45 ends past the bound of what it was sent, and
    // its client asks on; a wrong id of that address is still answered.
    ASSERT_EQ(Post("open&199&4", 8), "open45");
    const std::string big(60000, 'x');
    for (std::size_t i = 0; i * big.size() <= MuxHttpEmulator::MaxUnacknowledgedBytes; ++i)
        emulator.Push(45, big);
    for (int i = 0; i < 3 * Fm3::MuxMissGuard::MaxMisses; ++i)
        EXPECT_EQ(Post("receive&45&0&1&1", 8), "error") << i;
    EXPECT_EQ(Post("close&999", 8), "error");
    EXPECT_EQ(emulator.GetSessionCount(), 2u);
}

// What a session holds for its client is bounded: one that never says it
// received what was pushed ends past the bound, and refused packets are not
// kept while the records are off.
TEST_F(MuxHttpEmulatorTest, ASessionThatNeverSaysItReceivedEndsPastTheBound)
{
    emulator.KeepRecords(false);
    ASSERT_EQ(Post("open&199&1"), "open42");
    ASSERT_EQ(Post("open&199&2"), "open43");
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(Post("send&42&" + std::to_string(5 + i) + "&x"), "wrongsorted");
    EXPECT_TRUE(emulator.GetRefused().empty());
    const std::string big(60000, 'x');
    for (std::size_t i = 0; i * big.size() <= MuxHttpEmulator::MaxUnacknowledgedBytes; ++i)
    {
        emulator.Push(42, big);
        emulator.Push(43, big);
        if (i % 4 == 3)
        {
            EXPECT_EQ(Packets(Post("receive&43&" + std::to_string(i + 1) + "&1&1")), Texts{});
        }
    }
    EXPECT_EQ(Post("receive&42&0&1&1"), "error");
    const Events events = GetEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), std::make_pair(MuxSessionId{42}, false)), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), std::make_pair(MuxSessionId{43}, false)), 0);
}

// The handler is called unlocked: a packet whose handling takes long (a
// slow database) keeps another session's requests waiting for nothing.
TEST(MuxHttpEmulatorThreadsTest, ASlowHandlingHoldsNoOtherSession)
{
    MuxHttpEmulator emulator{42};
    std::mutex lock;
    std::condition_variable released;
    bool holding = true;
    emulator.SetPacketHandler(
        [&](MuxSessionId, const std::string& payload, bool&)
        {
            std::unique_lock<std::mutex> guard(lock);
            if (payload == "slow")
                released.wait_for(guard, std::chrono::seconds(10), [&] { return !holding; });
            return std::vector<std::string>{"re:" + payload};
        });
    const auto post = [&](const std::string& body)
    {
        const std::string answer = emulator.Respond("POST /mux HTTP/1.0\r\nContent-Length: " +
                                                    std::to_string(body.size()) + "\r\n\r\n" + body);
        return answer.substr(std::min(answer.size(), answer.find("\r\n\r\n") + 4));
    };
    ASSERT_EQ(post("open&199&1"), "open42");
    ASSERT_EQ(post("open&199&2"), "open43");
    std::string slowAnswer;
    std::thread slow([&] { slowAnswer = post("send&42&0&slow"); });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(post("send&43&" + std::to_string(i) + "&quick"), "ok");
    EXPECT_EQ(post("receive&43&0&1&1").substr(0, 4), "data");
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_TRUE(holding) << "the slow packet was let go early";
        holding = false;
    }
    released.notify_all();
    slow.join();
    EXPECT_EQ(slowAnswer, "ok");
}
