/*
 * Plays the parent's side of the watchdog protocol against a WinWatchdogStub: a test writes lines
 * into one pipe, calls the stub, then reads from a second pipe what the stub wrote. Lines starting
 * with '<' carry the stub's own requests and their answers, lines starting with '>' carry console
 * commands of the parent and the replies to them. Fields are split by ';', and special characters
 * travel as a backslash and two decimal digits. Answers are mostly sent before the call that takes
 * them, since the pipe holds them until the stub reads. Failures that the calls do not return in
 * detail are checked through the captured log.
 */
#include "engine/platform/CapturedLog.h"

#include "compat/os/Pipe.h"
#include "compat/os/TerminationSignals.h"
#include "engine/foundation/log/ConsoleCommand.h"
#include "engine/foundation/log/GetStatCommand.h"
#include "engine/foundation/log/Statistics.h"
#include "engine/platform/watchdog/WinWatchdogStub.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Fm3;

namespace
{

// A stub talking to the test over two pipes instead of standard handles.
class PipeStub : public WinWatchdogStub
{
public:
    PipeStub(int input, int output) : WinWatchdogStub(input, output) {}
};

class StubOnPipes : public testing::Test
{
protected:
    // CreatePipe fills the read end first and the write end second, so the stub gets the read end
    // of one pipe and the write end of the other.
    StubOnPipes()
    {
        CreatePipe(toStub, fromTest);
        CreatePipe(fromStub, toTest);
        stub = new PipeStub(toStub, toTest);
        // Bounds a call that gets no answer to two seconds; tests that want a timeout set a
        // shorter one.
        stub->SetTimeout(2000);
    }

    // The stub goes first, while its two descriptors are still open. The loop runs over pointers
    // so that ClosePipe is given the members themselves and not copies of their values.
    ~StubOnPipes() override
    {
        delete stub;
        for (int* end : {&toStub, &fromTest, &fromStub, &toTest})
            ClosePipe(*end);
    }

    // The text goes out as it stands, so the caller supplies the line end. A failed ASSERT leaves
    // only this helper; the calling test runs on.
    void Send(const std::string& text)
    {
        ASSERT_TRUE(WritePipe(fromTest, text.data(), int(text.size()), 1000));
    }

    // Everything the stub has written so far.
    std::string Sent()
    {
        int available = 0;
        // Peeking first keeps a quiet stub from blocking the test in ReadPipe. What is read is
        // gone from the pipe, so each call sees only what was written since the one before.
        if (!PeekPipe(fromStub, available) || available == 0)
            return std::string();
        std::string bytes(static_cast<size_t>(available), '\0');
        ReadPipe(fromStub, bytes.data(), available);
        return bytes;
    }

    // The stub reads toStub and writes toTest; the test writes fromTest and reads fromStub.
    int toStub = InvalidPipe, fromTest = InvalidPipe, fromStub = InvalidPipe, toTest = InvalidPipe;
    PipeStub* stub = nullptr;
    // Built before the constructor's body and destroyed after the destructor's body, so it covers
    // the stub's whole life.
    CapturedLog log;
};

// Copies by stored length into standard strings, so that whole answers can be compared and printed
// by the test macros.
std::vector<std::string> ToVector(const Array<String>& fields)
{
    std::vector<std::string> out;
    for (int i = 0; i < fields.GetQuantity(); ++i)
        out.emplace_back(fields[i].GetText(), static_cast<size_t>(fields[i].GetLength()));
    return out;
}

// Gives its arguments back as output and fails when there are none, which covers both the good and
// the failed reply with one command. The tests only construct it; the stub then finds it by name.
class EchoCommand : public ConsoleCommand
{
public:
    EchoCommand() : ConsoleCommand("Echo", -1, "Echo;[<text>...]") {}
    bool Execute(const Array<String>& arguments, Array<String>& output) override
    {
        for (int i = 0; i < arguments.GetQuantity(); ++i)
            output.Append(arguments[i]);
        return arguments.GetQuantity() > 0;
    }
};

} // namespace

TEST_F(StubOnPipes, RequestsAreEscapedAndAnswersDecoded)
{
    // The answer waits in the pipe before the question is asked. Decoding turns \59 into ';' and
    // \10 into a line feed, and the carriage return before the line end must not end up in the
    // value.
    Send("<OK;v\\59x\\10y\r\n");
    EXPECT_STREQ(stub->GetParameter("a;b=c").GetText(), "v;x\ny");
    // ';' has code 59 and '=' has code 61, so a;b=c goes out as one field, a\59b\61c, and cannot
    // be taken for two.
    EXPECT_EQ(Sent(), "<GetParameter;a\\59b\\61c\n");

    Send("<OK;-edition a -language b\n");
    EXPECT_STREQ(stub->GetParameters().GetText(), "-edition a -language b");
    EXPECT_EQ(Sent(), "<GetParameters\n");

    // One plain answer for each of the four calls that follow.
    Send("<OK\n<OK\n<OK\n<OK\n");
    stub->SetParameter("k", "v;1");
    EXPECT_TRUE(stub->Execute("bench", "game", "-x 1", "bench.log"));
    stub->Schedule("up", "updater", "", "");
    // The umlaut and the sharp s become two UTF-8 bytes each. The emoji is two UTF-16 units and
    // comes out as two question marks.
    stub->LogToConsole(u"gr\u00fc\u00dfe \U0001F600");
    // Empty arguments keep their place, hence the two trailing semicolons of Schedule. The literal
    // is split before the 'e' because a hex escape takes in every hex digit after it, so \x9Fe
    // would be read as one number.
    EXPECT_EQ(Sent(), "<SetParameter;k;v\\591\n<Execute;bench;game;-x 1;bench.log\n<Schedule;up;updater;;\n"
                      "<LogToConsole;gr\xC3\xBC\xC3\x9F"
                      "e ??\n");
}

TEST_F(StubOnPipes, ResultsOfTheOperations)
{
    // Each row is an answer without its line end, the call that takes it, and the outcome written
    // as text. IsProcessFinished wants exactly two fields after OK, so one or three fail.
    // SendRequest gives 9 for "x;9", and GetParameter gives the empty first field for ";x". "OKAY"
    // does not pass for OK.
    struct Case
    {
        const char* answer;
        const char* operation;
        std::string expected;
    } cases[] = {
        {"<OK", "GetParameter", ""},
        {"<ERROR;no such", "GetParameter", ""},
        {"<OK;;x", "GetParameter", ""},
        {"<OK;1;252", "IsProcessFinished", "true 1 252"},
        {"<OK;0;-1", "IsProcessFinished", "true 0 -1"},
        {"<OK;1", "IsProcessFinished", "false"},
        {"<OK;1;2;3", "IsProcessFinished", "false"},
        {"<ERROR", "IsProcessFinished", "false"},
        {"<OK;7", "SendRequest", "7"},
        {"<OK;x;9", "SendRequest", "9"},
        {"<OK", "SendRequest", "-1"},
        {"<ERROR;unknown command", "SendRequest", "-1"},
        {"<ERROR;unknown command", "GetResponse", "false"},
        {"<OK", "GetResponse", "true failed"},
        {"<OK;ERROR;m", "GetResponse", "true failed"},
        {"<OK;OK;r1;r\\592", "GetResponse", "true ok r1|r;2"},
        {"<ERROR;x", "Execute", "false"},
        {"<OKAY", "Execute", "false"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.operation) + " <- " + c.answer);
        Send(std::string(c.answer) + "\n");
        const std::string op = c.operation;
        std::string result;
        // The row's index makes the parameter name unique (p0, p1, p2), because a parameter once
        // answered is not asked again and a later row would get the earlier value.
        if (op == "GetParameter")
            result = stub->GetParameter(String(("p" + std::to_string(&c - cases)).c_str())).GetText();
        else if (op == "IsProcessFinished")
        {
            bool finished = false;
            // No row expects 5, so a code the stub failed to set would show in the result.
            int code = 5;
            result = stub->IsProcessFinished("p", finished, code)
                         ? "true " + std::to_string(finished) + " " + std::to_string(code)
                         : "false";
        }
        else if (op == "SendRequest")
            result = std::to_string(stub->SendRequest("p", "c", Array<String>()));
        else if (op == "GetResponse")
        {
            // Two levels of failure: a false return means the call itself was refused, while the
            // flag reports a failed response inside an accepted answer.
            bool failed = false;
            Array<String> results;
            if (!stub->GetResponse(3, failed, results))
                result = "false";
            else
            {
                // The results are appended in both cases. The rows expecting exactly "true failed"
                // therefore also prove that a failed response leaves the list empty, even when the
                // answer carried a message.
                result = failed ? "true failed" : "true ok ";
                for (int i = 0; i < results.GetQuantity(); ++i)
                    result += std::string(i ? "|" : "") + results[i].GetText();
            }
        }
        else
            result = stub->Execute("a", "b", "c", "d") ? "true" : "false";
        EXPECT_EQ(result, c.expected);
        // Drops the request this row wrote; its text is not what the table checks.
        Sent();
    }
}

TEST_F(StubOnPipes, CallKeepsTheWholeFailedAnswer)
{
    Send("<ERROR;not;here\n");
    Array<String> results;
    // Proves that Call replaces the list and does not append to it. A failed answer keeps its
    // leading ERROR field, a good one loses its OK.
    results.Append(String("stale"));
    EXPECT_FALSE(stub->Call("Anything", Array<String>(), results));
    EXPECT_EQ(ToVector(results), (std::vector<std::string>{"ERROR", "not", "here"}));
    Send("<OK;a;b\n");
    EXPECT_TRUE(stub->Call("Anything", Array<String>(), results));
    EXPECT_EQ(ToVector(results), (std::vector<std::string>{"a", "b"}));
}

TEST_F(StubOnPipes, AnAnswerWithAnEscapeThePipeDoesNotKnowIsRefusedWhole)
{
    // Cut at the unknown escape, the options would lose "-multistart 1".
    for (const char* answer : {"<OK;-edition a \\zz -multistart 1", "<OK;-edition a -multistart 1\\5",
                               "<OK;-edition a;x\\"})
    {
        SCOPED_TRACE(answer);
        // Without this, the message from an earlier pass could satisfy the check of a later one.
        log.lines.clear();
        Send(std::string(answer) + "\n");
        EXPECT_STREQ(stub->GetParameters().GetText(), "");
        // The logged text is the raw answer without its leading '<', hence answer + 1.
        EXPECT_TRUE(log.Has(std::string("WinWatchdogStub: refused the answer to GetParameters, it holds an escape "
                                        "the pipe does not know: ") +
                            (answer + 1)))
            << log.All();
        Sent();
    }
    // \99 has the right shape but stands for no character the pipe escapes. The intact field c is
    // dropped as well: the caller gets an error pair and never a partial list.
    Send("<OK;a\\99b;c\n");
    Array<String> results;
    EXPECT_FALSE(stub->Call("Anything", Array<String>(), results));
    EXPECT_EQ(ToVector(results), (std::vector<std::string>{"ERROR", "could not decode"}));
}

TEST_F(StubOnPipes, StrayLinesAreLoggedAndParentRequestsQueued)
{
    // Four lines for one call: an empty one and one without a prefix are logged and skipped, the
    // '>' line is put aside, and the '<' line ends the wait.
    Send("\r\nno prefix\n>Echo;queued\n<OK;answer\n");
    EXPECT_STREQ(stub->GetParameter("p").GetText(), "answer");
    EXPECT_TRUE(log.Has("got empty line from server")) << log.All();
    EXPECT_TRUE(log.Has("got line with wrong format no prefix")) << log.All();

    // The request that came in during the call is served afterwards.
    EchoCommand echo;
    // Discards the GetParameter request, so that the next check sees the reply alone. By now the
    // pipe to the stub is empty, and the command can only come from the queue.
    Sent();
    stub->HandleCommand();
    EXPECT_EQ(Sent(), ">OK;queued\n");
}

TEST_F(StubOnPipes, SilentParentTimesOutAndTheLateAnswerGoesToTheNextCall)
{
    stub->SetTimeout(60);
    const auto start = std::chrono::steady_clock::now();
    Array<String> results;
    EXPECT_FALSE(stub->Call("GetParameters", Array<String>(), results));
    const auto waited = std::chrono::steady_clock::now() - start;
    // A timeout leaves one empty field, which tells it apart from a parent's ERROR answer.
    EXPECT_EQ(ToVector(results), (std::vector<std::string>{""}));
    EXPECT_GE(waited, std::chrono::milliseconds(60));
    // Stays below the fixture's 2000 ms, so a wait that ignored the new timeout would fail here.
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
    EXPECT_TRUE(log.Has("WinWatchdogStub: timeout 60")) << log.All();

    // Answers carry no mark of the request they belong to. One that comes after its call gave up
    // is taken by the next call, whatever that asked.
    Send("<OK;late\n");
    EXPECT_STREQ(stub->GetParameter("other").GetText(), "late");
}

// A termination request ends the wait for a parent that does not answer at
// once (the by-hand start answers the options and nothing more).
TEST_F(StubOnPipes, ATerminationRequestEndsTheWaitAtOnce)
{
    // A minute, so that a quick return can only be due to the signal and not to the timeout.
    stub->SetTimeout(60000);
    // Must come before the raise: the default action of SIGTERM would end the test program. raise
    // returns only after the handler has run, so the request to end is already known when
    // GetParameter starts.
    InstallTerminationSignals();
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_STREQ(stub->GetParameter("versionhash").GetText(), "");
    RemoveTerminationSignals();
    EXPECT_TRUE(log.Has("WinWatchdogStub: stopped waiting for the answer, the program was asked to end"))
        << log.All();
    EXPECT_FALSE(log.Has("WinWatchdogStub: timeout 60000")) << log.All();
    // The question is still written; only the wait for its answer is cut short.
    EXPECT_EQ(Sent(), "<GetParameter;versionhash\n");
}

TEST_F(StubOnPipes, PartialLineThenSilenceTimesOut)
{
    stub->SetTimeout(40);
    // Without a line end this is not yet an answer, and the part already read must not be returned
    // as one.
    Send("<OK;no line end");
    EXPECT_STREQ(stub->GetParameters().GetText(), "");
    EXPECT_TRUE(log.Has("WinWatchdogStub: timeout 40")) << log.All();
}

TEST_F(StubOnPipes, ParentClosingThePipeEndsTheWaitAtOnce)
{
    // An answer cut off by the close, then nothing.
    Send("<OK;cut");
    // Closes the only write end, so the stub reads end of file right after the cut line. The bound
    // below is half the timeout, which shows that the wait ended because of the close.
    ClosePipe(fromTest);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_STREQ(stub->GetParameters().GetText(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_TRUE(log.Has("WinWatchdogStub: eof")) << log.All();
    bool finished = false;
    int code = 0;
    EXPECT_FALSE(stub->IsProcessFinished("x", finished, code));
    stub->HandleCommand(); // nothing to serve, nothing written
    // Only the first request is here: IsProcessFinished came after the end of file was seen, and
    // failed without writing.
    EXPECT_EQ(Sent(), "<GetParameters\n");
}

// A parent that writes every answer at once and ends, as a by-hand start
// does: the answers already read are taken in order, and the call after
// them fails at once, with nothing more written.
TEST_F(StubOnPipes, AnswersSentBeforeTheParentClosedThePipeAreStillTaken)
{
    Send("<OK;-edition demo\n<OK;hash\n");
    ClosePipe(fromTest);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_STREQ(stub->GetParameters().GetText(), "-edition demo");
    EXPECT_STREQ(stub->GetParameter("versionhash").GetText(), "hash");
    // Two calls have been served from lines already read. The end of file is logged only when a
    // call finds no answer left.
    EXPECT_FALSE(log.Has("WinWatchdogStub: eof")) << log.All();
    EXPECT_STREQ(stub->GetParameter("other").GetText(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_TRUE(log.Has("WinWatchdogStub: eof")) << log.All();
    // The second answer was handed out without its question being written, since the parent was
    // already known to be gone.
    EXPECT_EQ(Sent(), "<GetParameters\n");
}

// A request that cannot be written (standard output on a full disk) still
// takes the answers the parent wrote ahead, in order, and waits for none
// that nobody was asked for.
TEST(WinWatchdogStub, ARequestThatCannotBeWrittenTakesTheAnswersWrittenAhead)
{
    int toStub = InvalidPipe, fromTest = InvalidPipe;
    CreatePipe(toStub, fromTest);
    // Opening /dev/full works, but each write to it fails as if the disk were full.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    {
        // The inner block destroys the stub and the log before the descriptors are closed below.
        CapturedLog log;
        PipeStub stub(toStub, full);
        stub.SetTimeout(2000);
        const std::string ahead = "<OK;-edition demo -language en\n<OK;hash\n";
        ASSERT_TRUE(WritePipe(fromTest, ahead.data(), int(ahead.size()), 1000));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_STREQ(stub.GetParameters().GetText(), "-edition demo -language en");
        EXPECT_STREQ(stub.GetParameter("versionhash").GetText(), "hash");
        // Both answers are used up and no request got out, so this must fail at once and not after
        // the 2000 ms timeout.
        EXPECT_STREQ(stub.GetParameter("other").GetText(), "");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
        EXPECT_TRUE(log.Has("WinWatchdogStub: could not write the request GetParameters")) << log.All();
    }
    ::close(full);
    ClosePipe(toStub);
    ClosePipe(fromTest);
}

// A parameter is asked of the parent once: its answer stays whatever else
// was asked in between (a help request that found no answer, here), and
// a refusal is asked again.
TEST_F(StubOnPipes, AParameterTheParentAnsweredKeepsItsAnswerAndIsNotAskedAgain)
{
    // OpenHelpCMS gets no answer here, so the test waits out this timeout once.
    stub->SetTimeout(60);
    Send("<OK;hash\n");
    EXPECT_STREQ(stub->GetParameter("versionhash").GetText(), "hash");
    stub->OpenHelpCMS();
    EXPECT_STREQ(stub->GetParameter("versionhash").GetText(), "hash");
    EXPECT_EQ(Sent(), "<GetParameter;versionhash\n<OpenHelpCMS\n");

    Send("<ERROR;no such\n");
    EXPECT_STREQ(stub->GetParameter("branding").GetText(), "");
    Send("<OK;b1\n");
    EXPECT_STREQ(stub->GetParameter("branding").GetText(), "b1");
    EXPECT_STREQ(stub->GetParameter("branding").GetText(), "b1");
    // Three calls but two requests: the refusal was not kept, the answer b1 was.
    EXPECT_EQ(Sent(), "<GetParameter;branding\n<GetParameter;branding\n");
}

TEST_F(StubOnPipes, AnswerLongerThanThePipeBuffer)
{
    // More than a Linux pipe holds by default (65536 bytes), so the writer blocks until the stub
    // reads. The parent therefore needs a thread of its own, and the stub has to put the line
    // together from several reads.
    const std::string value(300000, 'v');
    std::thread parent(
        [&]
        {
            const std::string line = "<OK;" + value + "\n";
            WritePipe(fromTest, line.data(), int(line.size()), 5000);
        });
    const String received = stub->GetParameters();
    parent.join();
    EXPECT_EQ(received.GetLength(), int(value.size()));
    EXPECT_EQ(std::string(received.GetText()), value);
}

TEST(WinWatchdogStub, WithoutAParentNothingIsWrittenAndCallsFailAtOnce)
{
    CapturedLog log;
    // Reads from /dev/null report end of file at once, which is how a missing parent looks to the
    // stub.
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    int readEnd = InvalidPipe, writeEnd = InvalidPipe;
    ASSERT_TRUE(CreatePipe(readEnd, writeEnd));
    PipeStub stub(devNull, writeEnd);
    EXPECT_FALSE(stub.IsServer());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_STREQ(stub.GetParameters().GetText(), "");
    EXPECT_EQ(stub.SendRequest("p", "c", Array<String>()), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    stub.HandleCommand();
    // Starts at -1 so that the zero below must have come from PeekPipe.
    int available = -1;
    EXPECT_TRUE(PeekPipe(readEnd, available));
    EXPECT_EQ(available, 0);
    EXPECT_TRUE(log.Has("WinWatchdogStub: eof"));
    close(devNull);
    ClosePipe(readEnd);
    ClosePipe(writeEnd);
}

TEST_F(StubOnPipes, ServesConsoleCommandsOfTheParent)
{
    EchoCommand echo;
    GetStatCommand getStat;
    // Attached to the root so that GetStat can find it by name. With one sample per value the
    // three figures agree and the count is 1, as in 0.500,0.500,0.500,1. The ';' in the second
    // name must come back as \59.
    Statistics node("watchdogtest");
    node.AttachToRoot();
    node.AddValue("frame")->AddSample(0.5);
    node.AddValue("frame;x")->AddSample(2.0);

    // Commands are decoded more leniently than answers: the unknown escape in "bad\7" cuts only
    // that field, and the next one still arrives. A failed command is answered with a bare ERROR,
    // and the reason goes to the log.
    struct Case
    {
        const char* request;
        const char* answer;
        const char* logged; // error line, or null
    } cases[] = {
        {">Echo;a\\59b;\\10\n", ">OK;a\\59b;\\10\n", nullptr},
        {">Echo\n", ">ERROR\n", "command 'Echo' failed, ''"},
        {">NoSuch;x\n", ">ERROR\n", "command 'NoSuch' failed, ''"},
        {">Echo;bad\\7;ok\n", ">OK;bad;ok\n", nullptr},
        {">GetStat;watchdogtest\r\n", ">OK;frame,0.500,0.500,0.500,1\\10frame\\59x,2.000,2.000,2.000,1\\10\n",
         nullptr},
        {">GetStat;nowhere\n", ">OK;statistics not found\n", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request);
        Send(c.request);
        stub->HandleCommand();
        EXPECT_EQ(Sent(), c.answer);
        if (c.logged)
        {
            EXPECT_TRUE(log.Has(c.logged)) << log.All();
        }
    }
    EXPECT_TRUE(log.Has("unknown console command: NoSuch")) << log.All();
    EXPECT_TRUE(log.Has("got request line Echo;a\\59b;\\10")) << log.All();

    // Nothing pending: nothing written.
    stub->HandleCommand();
    EXPECT_EQ(Sent(), "");
}
