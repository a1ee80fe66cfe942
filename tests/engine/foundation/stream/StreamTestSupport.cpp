/*
 * Provides test object types that round-trip through Stream, plus helpers that build stream bytes,
 * capture log lines and clean up leftover objects. TestNode and its subtypes form graphs: Load
 * queues child ids on the StreamLink, and Link later turns them into pointers. TestNode instances
 * enter one shared set while they live, which the two cleanup functions walk. SampleStreams
 * combines saved graphs with bytes assembled by hand.
 */
#include "engine/foundation/stream/StreamTestSupport.h"
#include "engine/foundation/core/SystemCalls.h"

#include <cstring>

using namespace Fm3;

namespace StreamTesting
{

// The quoted names are stream data too: SampleStreams writes "StreamTest.Node" by hand, so
// renaming it here means changing it there.
FM3_IMPLEMENT_TYPE(TestNode, "StreamTest.Node", Object)
FM3_IMPLEMENT_TYPE(TestGroup, "StreamTest.Group", TestNode)
FM3_IMPLEMENT_TYPE(SkewedNode, "StreamTest.Skewed", TestNode)
FM3_IMPLEMENT_TYPE(AbstractNode, "StreamTest.Abstract", TestNode)
FM3_IMPLEMENT_TYPE(ValuesNode, "StreamTest.Values", Object)

std::set<Object*>& Tracked()
{
    // Being a function-local static, the set is built on first use, so even a node with static
    // storage finds it ready.
    static std::set<Object*> tracked;
    return tracked;
}

TestNode::TestNode()
{
    Tracked().insert(this);
}

TestNode::~TestNode()
{
    Tracked().erase(this);
}

// Reads fields in the order Save writes them. The children stay null after this call, with one
// queued id for each, until Link fills them in.
void TestNode::Load(Stream& stream, StreamLink* record)
{
    Object::Load(stream, record);
    stream.ReadValue4(value);
    int count = 0;
    // The count comes from the stream, so it is checked before the resize; on failure children
    // keeps its old size and no ids are queued.
    if (!stream.ReadCount(count, 4))
        return;
    children.resize(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c)
    {
        std::uint32_t id = 0;
        stream.ReadValue4(id);
        record->AddId(id);
    }
}

void TestNode::Link(Stream& stream, StreamLink* record)
{
    // Takes one id per child, in the order Load added them; skipping one would shift every later
    // child to the wrong object.
    for (auto& child : children)
        child = stream.GetLinkedObject(record->GetNextId());
    Object::Link(stream, record);
}

// Children are visited only if the base call succeeds and registerChildren is set. Their own
// results are ignored, so a child that returns false does not change this result.
bool TestNode::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Object::Register(stream, owner, streamName))
        return false;
    if (registerChildren)
    {
        for (auto& child : children)
        {
            if (child)
                child->Register(stream, this, childStream);
        }
    }
    return true;
}

void TestNode::Save(Stream& stream)
{
    Object::Save(stream);
    stream.WriteValue4(value);
    stream.WriteValue4(static_cast<std::int32_t>(children.size()));
    for (auto& child : children)
        stream.WriteLink(child);
}

// The 8 covers value and the child count, and each link takes 4 bytes, null ones included. Two
// children therefore add 16 bytes to the base size.
int TestNode::GetStreamSize(const StreamFormatVersion& version) const
{
    return Object::GetStreamSize(version) + 8 + 4 * static_cast<int>(children.size());
}

// With an owner, the group's own name replaces the stream name passed in; as a root it keeps the
// given one.
bool TestGroup::Register(Stream& stream, Object* owner, const char* streamName)
{
    return TestNode::Register(stream, owner, owner ? GetName().GetText() : streamName);
}

// A nonzero skew makes the reported size differ from what Save writes.
int SkewedNode::GetStreamSize(const StreamFormatVersion& version) const
{
    return TestNode::GetStreamSize(version) + skew;
}

void ValuesNode::Load(Stream& stream, StreamLink* record)
{
    Object::Load(stream, record);
    stream.ReadValue4(i);
    stream.ReadValue4(u);
    stream.ReadValue4(f);
    stream.ReadValues4(3, ints);
    stream.ReadValues4(2, uints);
    stream.ReadValues4(2, floats);
    stream.ReadValue8(d);
    stream.ReadValues8(2, doubles);
    stream.ReadBool(b);
    stream.ReadBools(3, bools);
    stream.ReadByte(byte);
    stream.ReadBytes(3, bytes);
    stream.ReadString(text);
}

void ValuesNode::Save(Stream& stream)
{
    Object::Save(stream);
    stream.WriteValue4(i);
    stream.WriteValue4(u);
    stream.WriteValue4(f);
    stream.WriteValues4(3, ints);
    stream.WriteValues4(2, uints);
    stream.WriteValues4(2, floats);
    stream.WriteValue8(d);
    stream.WriteValues8(2, doubles);
    stream.WriteBool(b);
    stream.WriteBools(3, bools);
    stream.WriteByte(byte);
    stream.WriteBytes(3, bytes);
    stream.WriteString(text);
}

int ValuesNode::GetStreamSize(const StreamFormatVersion& version) const
{
    // In order: three 4-byte scalars, seven 4-byte array elements, three doubles, eight single
    // bytes, then a 4-byte length and the text. With "text" that is 12 + 28 + 24 + 8 + 4 + 4 = 80
    // bytes past the base. A field added to Save must be counted here.
    return Object::GetStreamSize(version) + 4 * 3 + 4 * 7 + 8 * 3 + 1 + 3 + 1 + 3 + 4 + text.GetLength();
}

bool ValuesNode::operator==(const ValuesNode& o) const
{
    // Arrays are compared by bits, scalars by value: 0.0 and -0.0 match in f or d but differ
    // inside floats or doubles.
    return GetName() == o.GetName() && i == o.i && u == o.u && f == o.f &&
           !std::memcmp(ints, o.ints, sizeof ints) && !std::memcmp(uints, o.uints, sizeof uints) &&
           !std::memcmp(floats, o.floats, sizeof floats) && d == o.d &&
           !std::memcmp(doubles, o.doubles, sizeof doubles) && b == o.b &&
           !std::memcmp(bools, o.bools, sizeof bools) && byte == o.byte && !std::memcmp(bytes, o.bytes, 3) &&
           text == o.text;
}

void InstallFactories()
{
    Object::InstallFactory(Object::ClassType(), &Object::Factory);
    Object::InstallFactory(TestNode::ClassType(), &TestNode::Factory);
    Object::InstallFactory(TestGroup::ClassType(), &TestGroup::Factory);
    Object::InstallFactory(AbstractNode::ClassType(), &AbstractNode::Factory);
    Object::InstallFactory(ValuesNode::ClassType(), &ValuesNode::Factory);
}

Bytes& Bytes::I32(std::int32_t v)
{
    // Bytes go out lowest first on any host, so 258 becomes 02 01 00 00. The unsigned cast lets
    // negatives shift cleanly: -1 gives four FF bytes.
    const auto u = static_cast<std::uint32_t>(v);
    for (int k = 0; k < 4; ++k)
        data += static_cast<char>((u >> (8 * k)) & 0xFF);
    return *this;
}

std::string Header(const char* version)
{
    // The terminating zero is added as a one-character string, because appending a plain literal
    // would stop before it.
    return std::string("Frost Magic Object File ") + version + std::string(1, '\0');
}

namespace
{

// Shares the vector with LogLines, so the lines stay valid whichever of the two is destroyed
// first.
class Sink : public LogWriter
{
public:
    explicit Sink(std::shared_ptr<std::vector<std::string>> lines) : lines(std::move(lines)) {}
    void Write(const char16_t* line) override
    {
        std::string text;
        // Each UTF-16 unit outside ASCII becomes one '?', so a surrogate pair yields two.
        for (const char16_t* p = line; *p; ++p)
            text += *p < 0x80 ? static_cast<char>(*p) : '?';
        lines->push_back(text);
    }

private:
    std::shared_ptr<std::vector<std::string>> lines;
};

} // namespace

LogLines::LogLines() : lines(std::make_shared<std::vector<std::string>>())
{
    LogWriter::Install(new Sink(lines));
}

LogLines::~LogLines()
{
    // Passes null, so a writer installed before this object is not put back.
    LogWriter::Install(nullptr);
}

bool LogLines::Has(const std::string& part) const
{
    for (const std::string& line : *lines)
    {
        if (line.find(part) != std::string::npos)
            return true;
    }
    return false;
}

// Joins lines without a separator, so a search in the result can match across two lines.
std::string LogLines::All() const
{
    std::string all;
    for (const std::string& line : *lines)
        all += line;
    return all;
}

bool SaveRegistered(Stream& stream, std::string& out)
{
    char* buffer = nullptr;
    int length = 0;
    const bool saved = stream.Save(buffer, length);
    // Copies by length since the data holds zero bytes, and does so even when the save failed. A
    // null buffer gives an empty string.
    out.assign(buffer ? buffer : "", buffer ? static_cast<std::size_t>(length) : 0);
    SystemCalls::Deallocate(buffer);
    return saved;
}

bool SaveRoots(const std::vector<Object*>& roots, std::string& out)
{
    Stream stream;
    for (Object* root : roots)
        stream.Insert(root);
    stream.RegisterObjects();
    return SaveRegistered(stream, out);
}

int DeleteUnheldNodes()
{
    // Candidates are collected first because a node's destructor erases it from the set, which
    // would break a loop running over it.
    std::vector<Object*> unheld;
    for (Object* object : Tracked())
    {
        if (object->GetReferences() == 0)
            unheld.push_back(object);
    }
    for (Object* object : unheld)
    {
        if (Tracked().count(object)) // an earlier delete may have freed it
        {
            // Raising the count from 0 to 1 lets Release bring it back to 0 and delete the object
            // the normal way.
            object->IncrementReferences();
            object->Release();
        }
    }
    // Counts the nodes found unheld at the start, including those freed along with an earlier one.
    return static_cast<int>(unheld.size());
}

int DestroyAllTracked()
{
    // Hold every object, cut every link, then let go.
    const std::vector<Object*> all(Tracked().begin(), Tracked().end());
    // Without this extra reference, clearing one node's children could delete another that the
    // loops below still visit. Clearing also breaks cycles, which would otherwise keep their
    // members alive.
    for (Object* object : all)
        object->IncrementReferences();
    for (Object* object : all)
    {
        if (object->GetType()->InheritsFrom(&TestNode::ClassType()))
            static_cast<TestNode*>(object)->children.clear();
    }
    // An object still held elsewhere survives this, with its children gone, yet is included in the
    // returned count.
    for (Object* object : all)
        object->Release();
    return static_cast<int>(all.size());
}

std::vector<std::string> SampleStreams()
{
    std::vector<std::string> samples;
    std::string bytes;

    // Two roots, a shared child, a null link, an external reference.
    Pointer<TestNode> r1(new TestNode);
    r1->SetName(String("r1"));
    r1->value = 1;
    Pointer<TestNode> c1(new TestNode);
    c1->SetName(String("c1"));
    // Resizing leaves one null pointer, which is the null link.
    c1->children.resize(1);
    Pointer<TestGroup> group(new TestGroup);
    group->SetName(String("snd"));
    // The group has an owner here, so it registers under its own name, "snd".
    r1->children = {Pointer<Object>(c1), Pointer<Object>(group)};
    Pointer<TestNode> r2(new TestNode);
    r2->SetName(String("r2"));
    // r1 is now both a root and a child, and c1 has two parents. The links form no cycle, so the
    // local pointers can free the whole graph on return.
    r2->children = {Pointer<Object>(r1), Pointer<Object>(c1)};
    Pointer<ValuesNode> v(new ValuesNode);
    v->SetName(String("v"));
    v->text = String("text");
    v->d = 0.5;
    if (SaveRoots({r1, r2, v}, bytes))
        samples.push_back(bytes);
    if (SaveRoots({}, bytes))
        samples.push_back(bytes);
    if (SaveRoots({v}, bytes))
        samples.push_back(bytes);

    // Older layouts and a schema, made by hand.
    for (const char* version : {"1.01", "1.03"})
    {
        Bytes b{Header(version)};
        // Object 11 holds value 5 and one link to id 22, whose record follows with value 6 and no
        // children.
        b.I32(0).Str("Top Level").Str("StreamTest.Node").U32(11).Str("p");
        // Tests the last digit of the version: "1.01" gets an extra zero field after each object's
        // string, "1.03" does not.
        if (version[3] == '1')
            b.U32(0);
        b.I32(5).I32(1).U32(22).Str("StreamTest.Node").U32(22).Str("q");
        if (version[3] == '1')
            b.U32(0);
        b.I32(6).I32(0);
        samples.push_back(b.data);
    }
    // Here the type name also appears ahead of the object records. The last two zeros are the
    // node's value and child count.
    samples.push_back(Bytes{Header()}
                          .I32(0)
                          .I32(1)
                          .Str("StreamTest.Node")
                          .I32(0)
                          .Str("Top Level")
                          .Str("StreamTest.Node")
                          .U32(1)
                          .Str("n")
                          .I32(0)
                          .I32(0)
                          .I32(0)
                          .data);
    return samples;
}

} // namespace StreamTesting
