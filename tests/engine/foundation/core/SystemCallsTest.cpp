/*
 * Exercises the tokenizer, bounded copies, file loading, little-endian block copies, allocation,
 * the mutex and the call stack report against real files and threads. The file tests take a
 * directory from MakeTempDir, put a file, socket, pipe or link in it, call Load and remove what
 * they made at their end. A buffer that Load hands out on success goes back through Deallocate.
 * The stack tests run through DumpFromHere, which supplies a known return address, and Lines,
 * which cuts the report into lines that can be checked by index.
 */
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/LineCapture.h"
#include "engine/foundation/core/Mutex.h"
#include "engine/foundation/core/StringList.h"
#include "engine/foundation/log/LogCategory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Fm3::Mutex;
using Fm3::StringList;
using Fm3::SystemCalls;

namespace
{

// A fresh directory for the files of one test.
std::string MakeTempDir()
{
    // An unset and an empty variable both fall back to /tmp. The result of mkdir is ignored
    // because it also fails when the root already exists; a root that is really unusable shows up
    // in mkdtemp.
    const char* base = std::getenv("FM_TEST_TMP");
    std::string root = base && *base ? base : "/tmp";
    ::mkdir(root.c_str(), 0700);
    // mkdtemp needs the six X at the very end and overwrites them in place, so the pattern has to
    // be a writable string.
    std::string pattern = root + "/systemXXXXXX";
    const char* made = ::mkdtemp(pattern.data());
    // An empty string reports failure. Callers assert on it before they append names, since "" +
    // "/data.bin" would point into the file system root.
    return made ? std::string(made) : std::string();
}

// Returns void because the ASSERT macros leave the function with a plain return. A failure here
// ends this helper but not the calling test.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // For empty input, opening with "wb" has already created the file with length zero, so there
    // is nothing left to write.
    if (!bytes.empty())
    {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
}

// Collects the tokens of a text by passing the text once and null from then on, so the position is
// carried by the cursor alone. It works on a private copy because Strtok takes writable text, and
// the copy lives until the loop is done.
std::vector<std::string> Tokens(const char* text, const char* delimiters)
{
    std::string copy(text);
    std::vector<std::string> out;
    char* cursor = nullptr;
    for (char* t = SystemCalls::Strtok(copy.data(), delimiters, &cursor); t;
         t = SystemCalls::Strtok(nullptr, delimiters, &cursor))
        out.emplace_back(t);
    return out;
}

} // namespace

TEST(SystemCalls, StrtokGroupsQuotedTokens)
{
    using V = std::vector<std::string>;
    // Runs of delimiters count as one, so a text of nothing but delimiters gives no tokens, while
    // a pair of quotes with nothing between them gives an empty token. The path row shows both
    // effects of grouping: the blank in "My Games" does not split and the quotes are dropped.
    struct Case
    {
        const char* text;
        V tokens;
    } cases[] = {
        {"one two  three", {"one", "two", "three"}},
        {"  \"two words\" next", {"two words", "next"}},
        {"a \" b", {"a", "\"", "b"}}, // a lone quote is a token of its own
        {"\"\" x", {"", "x"}},
        {"", {}},
        {" \t\r\n", {}},
        {"game.exe -dir \"C:\\My Games\\x\" -magic", {"game.exe", "-dir", "C:\\My Games\\x", "-magic"}},
        {"-a\t\"b c\"", {"-a", "b c"}},
        {"\"ends here\"", {"ends here"}},
        {"\"never closed", {"never closed"}}, // keeps its last character
        {"x\"y z", {"x\"y", "z"}},            // quotes inside a word do not group
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.text, " \t\r\n"), c.tokens) << c.text;
}

TEST(SystemCalls, StrtokKeepsItsPositionInTheCursor)
{
    // Two scans are interleaved. If the position were kept in one hidden variable, as with the C
    // function strtok, the third call would continue the second text and return "y" instead of
    // "b".
    std::string first = "a b";
    std::string second = "x y";
    char* c1 = nullptr;
    char* c2 = nullptr;
    EXPECT_STREQ(SystemCalls::Strtok(first.data(), " ", &c1), "a");
    EXPECT_STREQ(SystemCalls::Strtok(second.data(), " ", &c2), "x");
    EXPECT_STREQ(SystemCalls::Strtok(nullptr, " ", &c1), "b");
    EXPECT_STREQ(SystemCalls::Strtok(nullptr, " ", &c2), "y");
    EXPECT_EQ(SystemCalls::Strtok(nullptr, " ", &c1), nullptr);
    EXPECT_EQ(SystemCalls::Strtok(nullptr, " ", &c1), nullptr); // stays at the end
}

TEST(SystemCalls, BoundedCopiesRefuseAnOverflow)
{
    char buffer[8];
    // The known fill makes a refused copy visible: the first byte must still be '#' afterwards.
    std::memset(buffer, '#', sizeof buffer);

    // Memcpy
    const char source[9] = "12345678";
    // Nine bytes do not fit into eight, and the copy is refused as a whole instead of being cut to
    // eight.
    EXPECT_EQ(SystemCalls::Memcpy(buffer, sizeof buffer, source, 9), nullptr);
    EXPECT_EQ(buffer[0], '#');
    // An exact fit is accepted. The buffer now holds eight digits and no terminator, so it is
    // compared with memcmp and not as a string.
    EXPECT_EQ(SystemCalls::Memcpy(buffer, sizeof buffer, source, 8), buffer);
    EXPECT_EQ(std::memcmp(buffer, source, 8), 0);
    EXPECT_EQ(SystemCalls::Memcpy(nullptr, 8, source, 1), nullptr);
    EXPECT_EQ(SystemCalls::Memcpy(buffer, 8, nullptr, 1), nullptr);

    // Strcpy: the terminator must fit as well.
    EXPECT_EQ(SystemCalls::Strcpy(buffer, sizeof buffer, "abcdefgh"), nullptr);
    // The '1' is left from the Memcpy above. Eight letters and the terminator need nine bytes, so
    // Strcpy refuses and leaves the destination alone.
    EXPECT_EQ(buffer[0], '1');
    EXPECT_EQ(SystemCalls::Strcpy(buffer, sizeof buffer, "abcdefg"), buffer);
    EXPECT_STREQ(buffer, "abcdefg");
    // With size zero there is no room even for the terminator of an empty text.
    EXPECT_EQ(SystemCalls::Strcpy(buffer, 0, ""), nullptr);

    // Strcat appends behind the text already there.
    EXPECT_EQ(SystemCalls::Strcpy(buffer, sizeof buffer, "abc"), buffer);
    // The sum includes the old text: 3 + 5 + 1 = 9 bytes is refused and keeps "abc", while 3 + 4 +
    // 1 = 8 fits below.
    EXPECT_EQ(SystemCalls::Strcat(buffer, sizeof buffer, "defgh"), nullptr);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(SystemCalls::Strcat(buffer, sizeof buffer, "defg"), buffer);
    EXPECT_STREQ(buffer, "abcdefg");
    // No terminator lies within the four bytes, so there is no end to append at, and even an empty
    // source is refused.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(SystemCalls::Strcat(unterminated, sizeof unterminated, ""), nullptr);

    // Strncpy copies at most count characters.
    EXPECT_EQ(SystemCalls::Strncpy(buffer, sizeof buffer, "0123456789", 7), buffer);
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_EQ(SystemCalls::Strncpy(buffer, sizeof buffer, "0123456789", 8), nullptr);
    EXPECT_EQ(SystemCalls::Strncpy(buffer, sizeof buffer, "xy", 100), buffer);
    EXPECT_STREQ(buffer, "xy");

    // Sprintf
    EXPECT_EQ(SystemCalls::Sprintf(buffer, sizeof buffer, "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(buffer, "12-ab");
    // Nine characters need ten bytes. Unlike the refused copies, a print that does not fit empties
    // the buffer, so the earlier "12-ab" is gone.
    EXPECT_EQ(SystemCalls::Sprintf(buffer, sizeof buffer, "%s", "too long!"), -1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(SystemCalls::Sprintf(buffer, 0, "x"), -1);
    EXPECT_EQ(SystemCalls::Sprintf(nullptr, 8, "x"), -1);
}

TEST(SystemCalls, LoadReadsWholeFiles)
{
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());

    // The outputs start with a non-null pointer and an odd size so that the checks prove Load sets
    // both on failure. The pointer is never dereferenced.
    char* buffer = reinterpret_cast<char*>(1);
    int size = 7;
    EXPECT_FALSE(SystemCalls::Load((dir + "/missing.bin").c_str(), buffer, size));
    EXPECT_EQ(buffer, nullptr);
    // The size tells the failures apart: -1 for a file that does not exist, 0 for something that
    // exists but could not be loaded.
    EXPECT_EQ(size, -1);

    const std::string empty = dir + "/empty.bin";
    WriteFile(empty, "");
    ASSERT_TRUE(SystemCalls::Load(empty.c_str(), buffer, size));
    EXPECT_NE(buffer, nullptr); // a one-byte buffer
    EXPECT_EQ(size, 0);
    SystemCalls::Deallocate(buffer);

    // The length is passed because a plain C string would end at the leading zero byte. 3 + 4 + 1
    // = 8 bytes, with zeros at both ends and 0xFF inside, show that the file is read as raw bytes
    // up to its full size.
    const std::string bytes("\x00\x01\xFFtext\x00", 8);
    const std::string data = dir + "/data.bin";
    WriteFile(data, bytes);
    ASSERT_TRUE(SystemCalls::Load(data.c_str(), buffer, size));
    ASSERT_EQ(size, 8);
    EXPECT_EQ(std::string(buffer, 8), bytes);
    SystemCalls::Deallocate(buffer);

    // A directory exists but cannot be read as a file.
    buffer = reinterpret_cast<char*>(1);
    EXPECT_FALSE(SystemCalls::Load(dir.c_str(), buffer, size));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0);

    EXPECT_TRUE(SystemCalls::RemoveFile(data.c_str()));
    // The second removal finds nothing and reports false.
    EXPECT_FALSE(SystemCalls::RemoveFile(data.c_str()));
    SystemCalls::RemoveFile(empty.c_str());
    ::rmdir(dir.c_str());
}

// A path that exists but cannot be opened (a socket file) and a missing
// one: different sizes and log lines at the debug level.
TEST(SystemCalls, LoadLogsWhyItFailed)
{
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string socketPath = dir + "/socket";
    // Binding a Unix domain socket leaves an entry at the path that can be found but not opened,
    // even by root, for whom withdrawn permissions would not be enough.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a small fixed array. The strict comparison leaves room for the terminator that
    // the memcpy below copies as well.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // The category is shared with the other tests, so its level is saved here and put back at the
    // end. Level 3 lets the debug lines through.
    const int savedLevel = Fm3::DefaultLogCategory.GetLevel();
    Fm3::DefaultLogCategory.SetLevel(3);
    {
        // The inner scope ends the capture before the level is restored.
        LineCapture capture;
        char* buffer = reinterpret_cast<char*>(1);
        int size = 7;
        EXPECT_FALSE(SystemCalls::Load(socketPath.c_str(), buffer, size));
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(size, 0);
        const std::string missing = dir + "/missing";
        EXPECT_FALSE(SystemCalls::Load(missing.c_str(), buffer, size));
        EXPECT_EQ(size, -1);
        // Comparing the whole list also proves that each failure logs exactly one line, in call
        // order.
        EXPECT_EQ(capture.Lines(),
                  (std::vector<std::string>{"System::Load(" + socketPath + ") Fopen() failed",
                                            "System::Load(" + missing + ") file does not exist"}));
    }
    Fm3::DefaultLogCategory.SetLevel(savedLevel);
    ::close(fd);
    ::unlink(socketPath.c_str());
    ::rmdir(dir.c_str());
}

// What stands in a file's place but is no regular file is refused at once,
// with an error naming it: opening a named pipe without a writer would block,
// a device would be read without end.
TEST(SystemCalls, LoadRefusesWhatIsNoRegularFile)
{
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string pipe = dir + "/pipe.xml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A symbolic link brings a device into the directory without the rights that creating a device
    // node needs. Load therefore has to judge the target and not the link.
    const std::string device = dir + "/zero.xml";
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    const std::string folder = dir + "/folder.xml";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (const std::string& path : {pipe, device, folder})
    {
        // A new capture for each path keeps the expected list at one line. The level is left as it
        // is, as this message is an error and not a debug line.
        LineCapture capture;
        char* buffer = reinterpret_cast<char*>(1);
        int size = 7;
        EXPECT_FALSE(SystemCalls::Load(path.c_str(), buffer, size)) << path;
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(capture.Lines(), std::vector<std::string>{"System::Load(" + path + ") is no regular file"});
    }
    ::unlink(pipe.c_str());
    ::unlink(device.c_str());
    ::rmdir(folder.c_str());
    ::rmdir(dir.c_str());
}

TEST(SystemCalls, FileWrappers)
{
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/out.txt";

    EXPECT_EQ(SystemCalls::Fopen(nullptr, "rb"), nullptr);
    // "wb" creates a missing file but not the missing directory above it.
    EXPECT_EQ(SystemCalls::Fopen((dir + "/none/x").c_str(), "wb"), nullptr);
    EXPECT_EQ(SystemCalls::Fprintf(nullptr, "x"), -1);

    std::FILE* f = SystemCalls::Fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The result is the number of characters written: "n", a blank and 7 padded to "007" make 5.
    EXPECT_EQ(SystemCalls::Fprintf(f, "%s %03d", "n", 7), 5);
    // Closing comes before the Load below because buffered output may reach the file only then.
    EXPECT_EQ(SystemCalls::Fclose(f), 0);

    char* buffer = nullptr;
    int size = 0;
    ASSERT_TRUE(SystemCalls::Load(path.c_str(), buffer, size));
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(size)), "n 007");
    SystemCalls::Deallocate(buffer);
    SystemCalls::RemoveFile(path.c_str());
    ::rmdir(dir.c_str());
}

TEST(SystemCalls, BlockCopiesAreLittleEndian)
{
    // The low byte comes first in the block, so 0x01020304 becomes 04 03 02 01, and -2, which is
    // 0xFFFFFFFE, becomes FE FF FF FF. The functions return the bytes moved, here 2 * 4 = 8.
    const std::int32_t ints[2] = {0x01020304, -2};
    const double doubles[1] = {1.0};
    unsigned char bytes[16] = {};

    EXPECT_EQ(SystemCalls::WriteBlock4(bytes, 2, ints), 8);
    const unsigned char expected4[8] = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(bytes, expected4, 8), 0);
    std::int32_t intsBack[2] = {};
    EXPECT_EQ(SystemCalls::ReadBlock4(bytes, 2, intsBack), 8);
    EXPECT_EQ(intsBack[0], ints[0]);
    EXPECT_EQ(intsBack[1], ints[1]);

    EXPECT_EQ(SystemCalls::WriteBlock8(bytes, 1, doubles), 8);
    // 1.0 has the bit pattern 0x3FF0000000000000, so its two non-zero bytes come last.
    const unsigned char expected8[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(std::memcmp(bytes, expected8, 8), 0);
    double doubleBack = 0;
    EXPECT_EQ(SystemCalls::ReadBlock8(bytes, 1, &doubleBack), 8);
    EXPECT_EQ(doubleBack, 1.0);

    const unsigned char pair[4] = {0x34, 0x12, 0xCD, 0xAB};
    std::uint16_t shorts[2] = {};
    EXPECT_EQ(SystemCalls::ReadBlock2(pair, 2, shorts), 4);
    EXPECT_EQ(shorts[0], 0x1234);
    EXPECT_EQ(shorts[1], 0xABCD);
    unsigned char one[3] = {};
    EXPECT_EQ(SystemCalls::ReadBlock1(pair, 3, one), 3);
    EXPECT_EQ(one[2], 0xCD);

    // A count of zero or less moves nothing and returns 0; a negative count must not turn into a
    // huge unsigned size.
    EXPECT_EQ(SystemCalls::ReadBlock4(bytes, 0, intsBack), 0);
    EXPECT_EQ(SystemCalls::ReadBlock4(bytes, -1, intsBack), 0);
}

TEST(SystemCalls, AllocateAndDeallocate)
{
    // A request for zero bytes still yields a block, which is released like any other. Releasing
    // null does nothing.
    void* block = SystemCalls::Allocate(0);
    EXPECT_NE(block, nullptr);
    SystemCalls::Deallocate(block);
    SystemCalls::Deallocate(nullptr);
}

TEST(SystemCalls, MutexIsRecursiveAndExcludesOtherThreads)
{
    Mutex* mutex = Mutex::Create();
    ASSERT_NE(mutex, nullptr);
    Mutex::Enter(mutex);
    Mutex::Enter(mutex); // the owner may enter again
    // Leaves must match enters. With one missing, this thread would keep the mutex, the workers
    // would wait in Enter and the joins below would never return.
    Mutex::Leave(mutex);
    Mutex::Leave(mutex);

    // A plain long, not an atomic, so only the mutex keeps increments from being lost: 4 threads *
    // 20000 rounds = 80000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    Mutex::Enter(mutex);
                    ++counter;
                    Mutex::Leave(mutex);
                }
            });
    // The joins come before the counter is read and before Destroy, so no thread can still be
    // using the mutex.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
    Mutex::Destroy(mutex);
    Mutex::Destroy(nullptr);
}

namespace
{

// Joins the list and cuts it again at the newlines. Empty lines are kept, because the checks count
// on fixed indices; text behind the last newline would be dropped.
std::vector<std::string> Lines(const StringList& list)
{
    Fm3::String joined;
    list.Join(joined);
    std::vector<std::string> lines;
    std::string text = joined.GetText();
    std::size_t at = 0;
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    return lines;
}

// Formats an address the way the report prints it: upper-case hex padded to at least eight digits,
// so 0x1A2B gives 00001A2B. Longer addresses keep all their digits.
std::string Address(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%08llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    return text;
}

// Hands its own return address to the test and then dumps the stack. It must stay a real call:
// inlined, it would have no frame of its own and the address would lie in the caller of the test.
__attribute__((noinline)) void DumpFromHere(StringList& list, const void* fault, bool withFrame,
                                            void** caller)
{
    *caller = __builtin_return_address(0); // into the test
    // A null frame leaves the start to DumpCallStack; otherwise the report begins at the address
    // in the test.
    SystemCalls::DumpCallStack(list, fault, withFrame ? *caller : nullptr);
    asm volatile(""); // keeps the call above from becoming a tail call
}

} // namespace

TEST(SystemCalls, CallStackReport)
{
    const std::string stars52(52, '*');
    const std::string stars60(60, '*');
    {
        StringList list;
        void* caller = nullptr;
        DumpFromHere(list, nullptr, false, &caller);
        const std::vector<std::string> lines = Lines(list);
        // Guards the fixed indices below. The number of frames varies, so the end of the report is
        // addressed from the back.
        ASSERT_GE(lines.size(), 12u);
        EXPECT_EQ(lines[0], stars52);
        EXPECT_EQ(lines[1], "*** CallStack:");
        EXPECT_EQ(lines[2], stars52);
        // rfind with position 0 tests whether the line starts with the text. The rest of the line
        // depends on the build and is not compared.
        EXPECT_EQ(lines[3].rfind("         with ", 0), 0u);
        EXPECT_EQ(lines[4], "");
        EXPECT_EQ(lines[5].rfind("***  0 called from $ADDRESS:", 0), 0u);
        EXPECT_EQ(lines[6].rfind("         with ", 0), 0u);
        EXPECT_EQ(lines[8], stars52);
        EXPECT_EQ(lines[9], "         Fault Occured Here:");
        // The marker stands between entries 0 and 1, so the first entry behind it is the return
        // address into this test.
        EXPECT_EQ(lines[10], "***  1 called from $ADDRESS:" + Address(caller));
        EXPECT_EQ(lines[lines.size() - 3], stars60);
        EXPECT_EQ(lines[lines.size() - 2], "");
        EXPECT_EQ(lines[lines.size() - 1], "");
    }
    {
        // With a fault context the report starts at the given frame.
        StringList list;
        void* caller = nullptr;
        // Only the address of this variable matters: it is printed as the fault address.
        int fault = 0;
        DumpFromHere(list, &fault, true, &caller);
        const std::vector<std::string> lines = Lines(list);
        ASSERT_GE(lines.size(), 9u);
        EXPECT_EQ(lines[3], "");
        EXPECT_EQ(lines[4], "  Fault Occured At $ADDRESS:" + Address(&fault));
        // The given frame is now entry 0, where the report without a fault had it as entry 1.
        EXPECT_EQ(lines[7], "***  0 called from $ADDRESS:" + Address(caller));
        for (const std::string& line : lines)
            EXPECT_EQ(line.find("Fault Occured Here"), std::string::npos);
        EXPECT_EQ(lines[lines.size() - 3], stars60);
    }
}
