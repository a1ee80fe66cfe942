/*
 * Pins the text exchanged with the server: how NetworkClient turns a NetworkRequest into a body,
 * how it reads the reply back into the same request, and how the request, command and unescape
 * helpers behave at their limits. Small helpers turn bodies, digests and answer columns into plain
 * strings, so a test can compare them with literals. Encoding tests build a request and compare
 * its whole body; decoding tests feed a literal reply and then look at the status, error fields,
 * columns and captured log lines. The level of NetworkLogCategory is shared by the tests, so those
 * that check log lines set it before decoding.
 */
#include "engine/foundation/LineCapture.h"

#include "engine/foundation/codec/Md5.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/ParameterEscaping.h"
#include "engine/network/server/ServerCommands.h"

#include <gtest/gtest.h>

#include <string>

using namespace Fm3;

namespace
{

std::string Body(const NetworkRequest* request)
{
    String body;
    NetworkClient::EncodeRequest(request, body);
    // The length is passed along, so the comparison covers the whole body and does not stop at a
    // zero byte.
    return std::string(body.GetText(), static_cast<std::size_t>(body.GetLength()));
}

// Uses the library's own ComputeKeyedMd5, so comparing with it shows which text was digested. The
// literal digests in the tests are what pin the digest function itself.
std::string KeyedHex(const std::string& data)
{
    unsigned char digest[16];
    ComputeKeyedMd5(digest, data.data(), data.size());
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : digest)
    {
        // High half first: a byte 0xd9 gives "d9". The bytes are unsigned, so both indexes stay
        // within 0 to 15.
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// Gives one '?' for each UTF-16 unit from 0x80 up, so a surrogate pair shows as two. The result
// suits comparison and failure messages, not a way back to the original text.
std::string Narrow(const std::u16string& text)
{
    std::string narrow;
    for (char16_t c : text)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

// The two commands of the smallest useful batch.
void FillAuthorizeAndRanking(NetworkRequest& request)
{
    // Parameters go to the command added last, so each must follow its NewCommand. The order also
    // fixes the indexes the decoding tests rely on: authorize is 0, getranking is 1.
    request.NewCommand("authorize");
    request.AddParameterString("clientedition", "full");
    request.AddParameter("nickname", u"Skier");
    NetworkCommand ranking;
    // Track 1 and weather 2 are given here; the maxquantity=9 in the expected line comes from the
    // builder.
    BuildGetRankingCommand(ranking, 1, 2);
    request.AddCommand(ranking);
}

} // namespace

// ----------------------------------------------------------------- encoding

TEST(EncodeRequest, TwoCommandsAreTheirLinesAndTheKeyedDigestOfBothJoined)
{
    NetworkRequest request;
    FillAuthorizeAndRanking(request);
    const std::string first = "command=authorize&clientedition=full&nickname=Skier";
    const std::string second = "command=getranking&track=1&weather=2&maxquantity=9";

    const std::string body = Body(&request);
    // Line feeds separate the lines in the body but are left out of the digested text, which is
    // first followed directly by second.
    EXPECT_EQ(body, first + "\n" + second + "\n" + KeyedHex(first + second));
    // Made once with the build's digest constants; a changed constant or
    // byte order shows here.
    EXPECT_EQ(body, "command=authorize&clientedition=full&nickname=Skier\n"
                    "command=getranking&track=1&weather=2&maxquantity=9\n"
                    "d9ab648e108ffa2803cf6e5f1d79cc97");
}

TEST(EncodeRequest, EmptyRequestCarriesTheDigestOfNothingAndNullGivesNoBody)
{
    NetworkRequest empty;
    // Not the 32 zeros the hexadecimal helper answers for no input.
    EXPECT_EQ(Body(&empty), "\n6514b5fb7624990ab7857f679a8deaba");
    // A null request differs from an empty one: it yields neither the line feed nor a digest.
    EXPECT_EQ(Body(nullptr), "");
}

TEST(EncodeRequest, EscapesInPlaceAndSendsWhatCannotBeConvertedEmpty)
{
    // An escape is a backslash and the character's code in two decimal digits, with no terminator:
    // in "\92b" the code ends before the b. A text that cannot be converted is sent empty as a
    // whole, not just without the offending character, while its '=' and the rest of the line
    // remain.
    struct Case
    {
        const char* name;
        const char* commandName;
        const char* parameterName;
        std::u16string value;
        const char* line;
    } cases[] = {
        {"all five escapes", "x", "v", u"a\n&;=\\b", "command=x&v=a\\10\\38\\59\\61\\92b"},
        {"carriage return and others stay", "x", "v", u"a\r%+ b", "command=x&v=a\r%+ b"},
        {"wide value in UTF-8", "x", "v", u"\u00e9\u20ac", "command=x&v=\xc3\xa9\xe2\x82\xac"},
        {"German letters of a name widen", "x", "gr\xfc\xdf", u"1", "command=x&gr\xc3\xbc\xc3\x9f=1"},
        {"lossy parameter name is empty", "x", "caf\xe9", u"1", "command=x&=1"},
        {"lossy command name is empty", "n\x80", "v", u"1", "command=&v=1"},
        {"lone surrogate value is empty", "x", "v", std::u16string(1, char16_t(0xD800)), "command=x&v="},
        {"escaped name", "x", "a=b", u"1", "command=x&a\\61b=1"},
    };
    for (const Case& c : cases)
    {
        NetworkRequest request;
        request.NewCommand(c.commandName);
        request.AddParameter(c.parameterName, c.value);
        // The digest covers the line as sent, after escaping and conversion to UTF-8, not the raw
        // values.
        EXPECT_EQ(Body(&request), std::string(c.line) + "\n" + KeyedHex(c.line)) << c.name;
    }
}

TEST(EncodeRequest, ParametersWithoutACommandAreDropped)
{
    // No NewCommand has been called, so the parameter has nothing to belong to and the body equals
    // that of an empty request.
    NetworkRequest request;
    request.AddParameterInt("lost", 1);
    EXPECT_EQ(request.GetCommandQuantity(), 0);
    EXPECT_EQ(Body(&request), "\n6514b5fb7624990ab7857f679a8deaba");
}

// A key must match as a whole: passport stays although it begins with pass, and a value that reads
// pass stays too. The masked value ends at '&', at a line feed or at the end of the text.
TEST(MaskSecrets, HidesTheLoginDigestsOnly)
{
    EXPECT_EQ(NetworkClient::MaskSecrets("command=authorize&password=abc&passwordlegacy=def&versionhash=1\n"
                                         "command=register&pass=ghi&passport=x&nick=pass\nfeed"),
              "command=authorize&password=***&passwordlegacy=***&versionhash=1\n"
              "command=register&pass=***&passport=x&nick=pass\nfeed");
    EXPECT_EQ(NetworkClient::MaskSecrets(""), "");
    // An empty value is masked as well, so the output does not reveal that it was empty.
    EXPECT_EQ(NetworkClient::MaskSecrets("command=x&password="), "command=x&password=***");
}

// ----------------------------------------------------------------- decoding

namespace
{

// The rows fill the fields by position, so a new field belongs at the end with a default, or each
// row must change.
struct DecodeCase
{
    const char* name;
    std::u16string reply;
    // 0 when the reply was decoded, 2 when a command was answered with an error code, 3 when the
    // reply breaks the format.
    int status;
    // The error line, empty when none.
    std::string error;
    // The columns of the second command, joined by '|'.
    std::string secondColumns;
    int errorCode = 0;
    // 0 is also the index of the first command, so it means a failure there only together with
    // status 2.
    int failedIndex = 0;
};

// No columns and one empty column both give "", while two empty columns give "|".
std::string Joined(const NetworkCommand& command)
{
    std::string joined;
    for (int i = 0; i < command.GetColumnQuantity(); ++i)
    {
        if (i)
            joined += '|';
        joined += Narrow(command.GetColumnText(i));
    }
    return joined;
}

} // namespace

TEST(DecodeResponse, ReadsStatusCodesAndColumnsOrNamesTheFault)
{
    // Two commands need two line feeds: "authorize;0\ngetranking;0\n" splits into two answers and
    // an empty last piece. Columns are split at ';' before unescaping, so in "x\10y\59;\92" the
    // \59 becomes part of the first column and does not start a new one.
    const DecodeCase cases[] = {
        {"answered", u"authorize;0\ngetranking;0;a;b\n", 0, "", "a|b"},
        {"no answer columns", u"authorize;0\ngetranking;0\n", 0, "", ""},
        {"escaped columns", u"authorize;0\ngetranking;0;x\\10y\\59;\\92\n", 0, "", "x\ny;|\\"},
        {"empty columns kept", u"authorize;0\ngetranking;0;;\n", 0, "", "|"},
        {"no final line feed", u"authorize;0\ngetranking;0;a;b", 3, "Not all commands have been answered",
         "a|b"},
        // The empty last line stands in for the missing second answer.
        {"only one line", u"authorize;0\n", 3, "Not enough columns in server response", ""},
        {"last line stands in", u"authorize;0", 3,
         "Response command name and request command name do not match", ""},
        {"code without message", u"authorize;0\ngetranking;5\n", 3,
         "Response line 1 has invalid format, missing error message", ""},
        {"letters as code", u"authorize;ab;x\ngetranking;0\n", 3,
         "Response line 0 has invalid format, errorcode not int", ""},
        {"zero and a letter", u"authorize;0a;x\ngetranking;0\n", 3,
         "Response line 0 has invalid format, errorcode not int", ""},
        {"carriage return after the code", u"authorize;0\r\ngetranking;0\r\n", 3,
         "Response line 0 has invalid format, errorcode not int", ""},
        {"carriage return stays in the last column", u"authorize;0\ngetranking;0;a;b\r\n", 0, "", "a|b\r"},
        {"bad escape code", u"authorize;0\ngetranking;0;a\\11\n", 3, "Could not decode parameter", ""},
        {"escape not digits", u"authorize;0\ngetranking;0;a\\x1\n", 3, "Could not decode parameter", ""},
        {"escape cut off", u"authorize;0\ngetranking;0;a\\9\n", 3, "Could not decode parameter", ""},
        {"one line too many", u"authorize;0\ngetranking;0\n\n", 3,
         "Got more response lines than commands sent", ""},
        {"one column", u"authorize\ngetranking;0\n", 3, "Not enough columns in server response", ""},
        {"wrong name", u"authorize;0\ngetfriends;0\n", 3,
         "Response command name and request command name do not match", ""},
        {"name not ASCII", u"authoriz\u00e9;0\ngetranking;0\n", 3,
         "Could not decode response column 0 as ASCII", ""},
        {"last line not empty", u"authorize;0\ngetranking;0\nrest", 3, "Last line not empty", ""},
        {"error on the second", u"authorize;0\ngetranking;7;Wrong args;more\n", 2, "", "Wrong args|more", 7,
         1},
        {"error stops decoding", u"authorize;8;Broken\ngetranking;0;a\n", 2, "", "", 8, 0},
        {"negative code", u"authorize;0\ngetranking;-3;m\n", 2, "", "m", -3, 1},
    };
    // At level 1 format faults are logged but command errors are not, which is why the status 2
    // rows expect no line. At level 3 they would fail.
    NetworkLogCategory.SetLevel(1);
    for (const DecodeCase& c : cases)
    {
        // Made anew for each row, so the comparison below sees just that row's lines.
        LineCapture log;
        NetworkRequest request;
        FillAuthorizeAndRanking(request);
        NetworkClient::DecodeResponse(&request, c.reply);
        EXPECT_EQ(request.GetStatus(), c.status) << c.name;
        // Checked for failed replies too: without the final line feed the status is 3, yet the
        // columns a and b have already been stored.
        EXPECT_EQ(Joined(request.GetCommand(1)), c.secondColumns) << c.name;
        EXPECT_EQ(request.GetErrorCode(), c.errorCode) << c.name;
        EXPECT_EQ(request.GetFailedIndex(), c.failedIndex) << c.name;
        const std::vector<std::string> lines = log.Lines();
        if (c.error.empty())
            EXPECT_TRUE(lines.empty()) << c.name << ": " << (lines.empty() ? "" : lines[0]);
        else
            EXPECT_EQ(lines, std::vector<std::string>{c.error}) << c.name;
    }
}

TEST(DecodeResponse, CommandErrorGivesTheMessageAsErrorTextAndLogsItAtDebugLevel)
{
    NetworkRequest request;
    FillAuthorizeAndRanking(request);
    NetworkLogCategory.SetLevel(3);
    LineCapture log;
    // Split at ';', the second line has name 0, code 1, message 2 and x\38y as 3. The log counts
    // from the start of the line, hence "col 3", while the command's own columns begin after the
    // code.
    NetworkClient::DecodeResponse(&request, u"authorize;0;first\ngetranking;7;Wrong\\61args;x\\38y\n");
    // Set back before the checks, so the later tests run at level 1 again.
    NetworkLogCategory.SetLevel(1);

    EXPECT_EQ(request.GetStatus(), 2);
    EXPECT_TRUE(request.GetErrorCommand().IsSame(request.GetCommand(1)));
    EXPECT_EQ(request.GetErrorText(), u"Wrong=args");
    EXPECT_EQ(Joined(request.GetCommand(0)), "first");
    // The message as received, the further columns decoded.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"Command error: code=7, message=Wrong\\61args", "    col 3=x&y"}));
}

TEST(DecodeResponse, EmptyRequestWantsAnEmptyReplyAndAnAnswerReplacesOldColumns)
{
    NetworkRequest empty;
    // An empty text splits into one empty piece, just the last line a reply must end with. A
    // single line feed makes two pieces, one too many for no commands.
    NetworkClient::DecodeResponse(&empty, u"");
    EXPECT_EQ(empty.GetStatus(), 0);
    NetworkClient::DecodeResponse(&empty, u"\n");
    EXPECT_EQ(empty.GetStatus(), 3);

    NetworkRequest request;
    FillAuthorizeAndRanking(request);
    NetworkClient::DecodeResponse(&request, u"authorize;0\ngetranking;0;a;b\n");
    // Decoding into the same request again must give "c", not "a|b|c".
    NetworkClient::DecodeResponse(&request, u"authorize;0\ngetranking;0;c\n");
    EXPECT_EQ(Joined(request.GetCommand(1)), "c");
}

// --------------------------------------------------------- the request model

TEST(NetworkRequest, LookUpsOutsideTheListAnswerTheSharedEmptyCommand)
{
    NetworkRequest request;
    EXPECT_EQ(request.GetStatus(), 0);
    EXPECT_EQ(request.GetErrorCode(), 0);
    EXPECT_EQ(request.GetFailedIndex(), 0);
    NetworkCommand& empty = NetworkCommand::GetEmpty();
    EXPECT_TRUE(request.GetCommand(0).IsSame(empty));
    request.NewCommand("getranking");
    request.NewCommand("getfriends");
    // Repeats the first name, so the lookup below has two candidates and must answer the earlier
    // one.
    request.NewCommand("getranking");
    EXPECT_TRUE(request.FindCommand("getranking").IsSame(request.GetCommand(0)));
    // A mere beginning of a name does not match.
    EXPECT_TRUE(request.FindCommand("getrank").IsSame(empty));
    EXPECT_TRUE(request.GetCommand(-1).IsSame(empty));
    EXPECT_TRUE(request.GetCommand(3).IsSame(empty));
    // Only a command error names a failed command.
    request.SetFailedIndex(1);
    EXPECT_TRUE(request.GetErrorCommand().IsSame(empty));
    request.SetStatus(2);
    EXPECT_TRUE(request.GetErrorCommand().IsSame(request.GetCommand(1)));
    // The status is still 2, but 5 lies outside the indexes 0 to 2, so the empty command and an
    // empty error text are the answer.
    request.SetFailedIndex(5);
    EXPECT_TRUE(request.GetErrorCommand().IsSame(empty));
    EXPECT_EQ(request.GetErrorText(), u"");
}

TEST(NetworkCommand, ColumnsReadAsTextStringAndNumber)
{
    NetworkCommand command("x");
    command.AddColumn(u"42abc");
    command.AddColumn(u"\u00e9t\u00e9");
    // Leading digits are enough here, unlike the code column of a reply, where "0a" is refused.
    // Text without leading digits, or a column that does not exist, reads as 0.
    EXPECT_EQ(command.GetColumnInt(0), 42);
    EXPECT_STREQ(command.GetColumnString(1).GetText(), "?t?");
    EXPECT_EQ(command.GetColumnInt(1), 0);
    EXPECT_EQ(command.GetColumnText(2), u"");
    EXPECT_EQ(command.GetColumnInt(-1), 0);
}

TEST(UnescapeParameter, AcceptsTheFiveCodesOnly)
{
    std::u16string out;
    EXPECT_TRUE(UnescapeParameter(out, u"\\10\\38\\59\\61\\92"));
    EXPECT_EQ(out, u"\n&;=\\");
    // Covers a missing or incomplete code, two-digit codes outside the five, a letter in place of
    // a digit, and a stray backslash after a valid escape, which spoils the whole text.
    for (const char16_t* bad : {u"\\", u"\\1", u"\\00", u"\\39", u"\\a0", u"x\\92\\"})
        EXPECT_FALSE(UnescapeParameter(out, bad)) << Narrow(bad);
}
