#include "HttpTestSupport.h"

#include "engine/foundation/LineCapture.h"
#include "engine/network/http/HTTPTrace.h"

using namespace Fm3;
using namespace HttpTest;

namespace
{

using HTTPTraceTest = HttpFixture;

// A second library opening the trace file after the connection library has
// opened it keeps the lines already written, and both go on writing into it.
TEST_F(HTTPTraceTest, SecondOpeningOfTheFileKeepsItsLinesAndSharesIt)
{
    ASSERT_EQ(CountTrace(">HTTPConnection::startup"), 1);

    HTTPTrace other;
    ASSERT_TRUE(other.Open("logNet.txt"));
    other.Write(nullptr, "second library");
    EXPECT_EQ(CountTrace(">HTTPConnection::startup"), 1);
    EXPECT_EQ(CountTrace("second library"), 1);

    // The connection library closes its trace; the other still writes.
    HTTPConnection::shutdown();
    other.Format(nullptr, "after %s", "shutdown");
    EXPECT_EQ(CountTrace("after shutdown"), 1);
    EXPECT_EQ(CountTrace(">HTTPConnection::startup"), 1);

    // The last user closes the file; the next opening empties it.
    other.Close();
    EXPECT_FALSE(other.IsOpen());
    other.Write(nullptr, "not written");
    ASSERT_TRUE(other.Open("logNet.txt"));
    other.Write(nullptr, "fresh");
    EXPECT_EQ(TraceTexts(), std::vector<std::string>{"fresh"});
}

// Two traces on one file written from two threads at once: every line whole.
TEST_F(HTTPTraceTest, LinesOfTwoTracesWrittenAtOnceStayWhole)
{
    HTTPConnection::shutdown();
    HTTPTrace first;
    HTTPTrace second;
    ASSERT_TRUE(first.Open("logNet.txt"));
    ASSERT_TRUE(second.Open("logNet.txt"));
    constexpr int Lines = 500;
    const std::string firstText(300, 'a');
    const std::string secondText(300, 'b');
    std::thread writer([&] {
        for (int i = 0; i < Lines; ++i)
            first.Write(&first, firstText.c_str());
    });
    for (int i = 0; i < Lines; ++i)
        second.Write(&second, secondText.c_str());
    writer.join();
    first.Close();
    second.Close();

    EXPECT_EQ(CountTrace(firstText), Lines);
    EXPECT_EQ(CountTrace(secondText), Lines);
    EXPECT_EQ(TraceLines().size(), static_cast<std::size_t>(2 * Lines));
}

// A file that cannot be opened leaves the trace closed and silent.
TEST_F(HTTPTraceTest, FileThatCannotBeOpenedLeavesTheTraceClosed)
{
    HTTPTrace trace;
    EXPECT_FALSE(trace.Open("no-such-directory/logNet.txt"));
    EXPECT_FALSE(trace.IsOpen());
    trace.Write(nullptr, "lost");
    trace.Close();
}

// What stands in the trace file's place but is no regular file is refused
// at once: a named pipe without a reader would block the opening for ever.
TEST_F(HTTPTraceTest, WhatIsNoRegularFileIsRefusedWithoutBlocking)
{
    ASSERT_EQ(::mkfifo("pipe.txt", 0600), 0);
    ASSERT_EQ(::mkdir("folder.txt", 0700), 0);
    ASSERT_EQ(::symlink("/dev/null", "device.txt"), 0);
    for (const char* name : {"pipe.txt", "folder.txt", "device.txt"})
    {
        LineCapture log;
        HTTPTrace trace;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(trace.Open(name)) << name;
        // Told where the operator looks, as for the game's own log.
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(told.substr(told.find(':') + 2), std::string("cannot write the network trace ") + name +
                                                       ": it is no regular file; no trace written\n");
        EXPECT_FALSE(trace.IsOpen());
        trace.Write(nullptr, "lost");
        EXPECT_EQ(log.Lines(), std::vector<std::string>{std::string("trace file '") + name +
                                                        "' is no regular file, no trace written"});
    }
    ::unlink("pipe.txt");
    ::rmdir("folder.txt");
    ::unlink("device.txt");
}

} // namespace
