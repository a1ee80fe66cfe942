/*
 * Supplies object types for stream tests, together with helpers that build raw stream bytes, catch
 * log text and save a set of roots. A node loads in two passes: Load puts the children's ids into
 * the link record, and Link later swaps them for pointers, one id per slot. Save, Load and
 * GetStreamSize describe the same layout three times, so a field added to one has to be added to
 * the others. Constructors and destructors keep one static set of living TestNodes, which
 * DeleteUnheldNodes searches for nodes without references.
 */
#include "StreamTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace Fm3;

namespace StreamTesting
{

FM3_IMPLEMENT_TYPE(TestNode, "StreamTest.Node", Object)
FM3_IMPLEMENT_TYPE(TestGroup, "StreamTest.Group", TestNode)
FM3_IMPLEMENT_TYPE(SkewedNode, "StreamTest.Skewed", TestNode)
FM3_IMPLEMENT_TYPE(AbstractNode, "StreamTest.Abstract", TestNode)
FM3_IMPLEMENT_TYPE(ValuesNode, "StreamTest.Values", Object)

std::set<TestNode*>& TestNode::Live()
{
    static std::set<TestNode*> live;
    return live;
}

TestNode::TestNode()
{
    Live().insert(this);
}

TestNode::~TestNode()
{
    Live().erase(this);
}

void TestNode::Load(Stream& stream, StreamLink* record)
{
    Object::Load(stream, record);
    stream.ReadValue4(value);
    int count = 0;
    // On a refused count no slot has been made and no id added, so slots and ids stay in step for
    // Link.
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
    for (auto& child : children)
        child = stream.GetLinkedObject(record->GetNextId());
    Object::Link(stream, record);
}

bool TestNode::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Object::Register(stream, owner, streamName))
        return false;
    if (registerChildren)
    {
        for (auto& child : children)
        {
            // A null child is skipped here, yet Save still writes a link for its slot. A child's
            // refusal is ignored and does not change this node's result.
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

int TestNode::GetStreamSize(const StreamFormatVersion& version) const
{
    // The 8 is value and child count, four bytes each; every link adds four, so three children
    // make 20 bytes on top of the base.
    return Object::GetStreamSize(version) + 8 + 4 * static_cast<int>(children.size());
}

bool TestGroup::Register(Stream& stream, Object* owner, const char* streamName)
{
    // Under an owner the group passes on its own name instead of the one it was given; a root,
    // with no owner, keeps streamName.
    return TestNode::Register(stream, owner, owner ? GetName().GetText() : streamName);
}

int SkewedNode::GetStreamSize(const StreamFormatVersion& version) const
{
    // Any skew but 0 makes the reported size disagree by that many bytes with what TestNode::Save
    // writes.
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
    // The fixed part is 12 + 28 + 24 + 1 + 3 + 1 + 3 + 4 = 76 bytes, so a text of three characters
    // gives 79 beyond the base.
    return Object::GetStreamSize(version) + 4 * 3 + 4 * 7 + 8 * 3 + 1 + 3 + 1 + 3 + 4 + text.GetLength();
}

bool ValuesNode::operator==(const ValuesNode& o) const
{
    // Arrays are compared by their bytes, so 0.0 and -0.0 differ there, while the single f and d
    // use ==, which treats those two as equal.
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
    // Going through unsigned keeps the shifts free of sign bits. The low byte comes first: 1
    // appends 01 00 00 00, and -1 appends FF four times.
    const auto u = static_cast<std::uint32_t>(v);
    for (int k = 0; k < 4; ++k)
        data += static_cast<char>((u >> (8 * k)) & 0xFF);
    return *this;
}

std::string Header(const char* version)
{
    return std::string("Frost Magic Object File ") + version + std::string(1, '\0');
}

namespace
{

class Sink : public LogWriter
{
public:
    explicit Sink(std::shared_ptr<std::vector<std::string>> lines) : lines(std::move(lines)) {}
    void Write(const char16_t* line) override
    {
        std::string text;
        for (const char16_t* p = line; *p; ++p)
            text += *p < 0x80 ? static_cast<char>(*p) : '?';
        lines->push_back(text);
    }

private:
    // Shared with LogLines, so the list lives until both the sink and the LogLines have let go of
    // it.
    std::shared_ptr<std::vector<std::string>> lines;
};

} // namespace

LogLines::LogLines() : lines(std::make_shared<std::vector<std::string>>())
{
    LogWriter::Install(new Sink(lines));
}

LogLines::~LogLines()
{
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

std::string LogLines::All() const
{
    std::string all;
    for (const std::string& line : *lines)
        all += line;
    return all;
}

bool SaveRoots(const std::vector<Object*>& roots, std::string& out)
{
    Stream stream;
    for (Object* root : roots)
        stream.Insert(root);
    stream.RegisterObjects();
    char* buffer = nullptr;
    int length = 0;
    const bool saved = stream.Save(buffer, length);
    // A null buffer gives an empty string; otherwise the length is passed on, so zero bytes inside
    // the stream are kept. The copy must come before the buffer is freed.
    out.assign(buffer ? buffer : "", buffer ? static_cast<std::size_t>(length) : 0);
    System::Deallocate(buffer);
    return saved;
}

std::string SaveOrDie(const std::vector<Object*>& roots)
{
    std::string out;
    // A failed save marks the test as failed but does not stop it; the caller still gets whatever
    // was written.
    EXPECT_TRUE(SaveRoots(roots, out));
    return out;
}

int DeleteUnheldNodes()
{
    // Gathered first because each destructor erases from Live, which would invalidate the iterator
    // of a loop over it.
    std::vector<TestNode*> unheld;
    for (TestNode* node : TestNode::Live())
    {
        if (node->GetReferences() == 0)
            unheld.push_back(node);
    }
    for (TestNode* node : unheld)
    {
        if (TestNode::Live().count(node)) // an earlier delete may have freed it
        {
            // The count goes from 0 to 1 so that Release has a reference to drop.
            node->IncrementReferences();
            node->Release();
        }
    }
    return static_cast<int>(unheld.size());
}

} // namespace StreamTesting
