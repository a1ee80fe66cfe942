/*
 * Keeps key changes and texts as two independent sequences, each record holding only the steps
 * since the one before it. Recording subtracts the running step of its sequence and then moves it
 * on; replaying adds the deltas back and hands out a record when the sum equals the step asked
 * for. Both directions share these running steps, which start at 0 and are not reset by Load, so a
 * stream to be replayed belongs in a fresh object.
 */
#include "engine/foundation/input/KeyEventStream.h"

#include "engine/foundation/stream/Stream.h"

#include <cstring>

namespace Fm3
{

namespace
{
constexpr int KeyRecordBytes = 4 + 1 + 1;
// An empty text still takes these 8 bytes, its delta and its character count.
constexpr int TextRecordMinBytes = 4 + 4;
// The text records a full record array grows by at once.
constexpr int TextRecordBlock = 32;

// Step arithmetic wraps instead of overflowing: stored deltas come from
// downloaded runs.
int AddSteps(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
// Undoes AddSteps modulo 2^32, so even a delta that wrapped leads back to the recorded step.
int SubtractSteps(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
} // namespace

FM3_IMPLEMENT_TYPE(KeyEventStream, "Fm3.KeyEventStream", Object)
FM3_IMPLEMENT_FACTORY(KeyEventStream)

KeyEventStream::KeyEventStream()
    : keyCursor(0), textCursor(0), keyStep(0), textStep(0), keyRecords(1, 1), textRecords(1, 1)
{
}

KeyEventStream::~KeyEventStream()
{
}

// Events at steps 10, 10 and 25 are stored as deltas 10, 0 and 15. The delta has to be taken
// before keyStep moves on.
void KeyEventStream::AddKeyEvent(int step, unsigned char key, bool pressed)
{
    keyRecords.Append(KeyRecord{SubtractSteps(step, keyStep), key, pressed});
    keyStep = step;
}

void KeyEventStream::AddTextEvent(int step, const Array<char>& characters)
{
    const int index = textRecords.GetQuantity();
    const int length = characters.GetQuantity();
    // Reached only when no free slot is left; the free slots are then given room for a text of
    // this length.
    if (index >= textRecords.GetMaxQuantity())
        ReserveTextRecords(index + TextRecordBlock, length);
    textRecords.SetQuantity(index + 1);
    if (textRecords.GetQuantity() != index + 1)
        return; // no memory for the record
    TextRecord& record = textRecords[index];
    record.characters.SetQuantity(length);
    if (record.characters.GetQuantity() != length)
    {
        // Taking the record back and leaving textStep alone keeps the next delta counted from the
        // last record that was stored.
        textRecords.SetQuantity(index); // no memory for the characters
        return;
    }
    // memcpy must not be given a null pointer, even for zero bytes, and an empty text may have no
    // array.
    if (length > 0)
        std::memcpy(record.characters.GetArray(), characters.GetArray(), static_cast<std::size_t>(length));
    record.delta = SubtractSteps(step, textStep);
    textStep = step;
}

void KeyEventStream::ReserveTextRecords(int count, int characters)
{
    if (count > textRecords.GetMaxQuantity())
        textRecords.SetCapacity(count, true);
    // The free slots lie past the quantity, where indexing does not reach.
    TextRecord* slots = textRecords.GetArray();
    // Starting at the quantity leaves recorded texts untouched; a free slot that already has
    // enough room keeps it.
    for (int i = textRecords.GetQuantity(); slots && i < textRecords.GetMaxQuantity(); ++i)
    {
        if (slots[i].characters.GetMaxQuantity() < characters)
            slots[i].characters.SetCapacity(characters, false);
    }
}

bool KeyEventStream::GetKeyEvent(int step, unsigned char& key, bool& pressed)
{
    if (keyCursor >= keyRecords.GetQuantity())
        return false;
    const KeyRecord& record = keyRecords[keyCursor];
    // The sum stays in a local until it matches: keyStep may move only together with the cursor,
    // or a repeated call would add the same delta twice.
    const int recordStep = AddSteps(keyStep, record.delta);
    // Equality decides, not order: a record whose step was never asked for stays at the cursor and
    // holds back those behind it.
    if (recordStep != step)
        return false;
    key = record.key;
    pressed = record.pressed;
    ++keyCursor;
    keyStep = recordStep;
    return true;
}

bool KeyEventStream::GetTextEvent(int step, Array<char>& characters)
{
    if (textCursor >= textRecords.GetQuantity())
        return false;
    const TextRecord& record = textRecords[textCursor];
    const int recordStep = AddSteps(textStep, record.delta);
    if (recordStep != step)
        return false;
    characters = record.characters;
    ++textCursor;
    textStep = recordStep;
    return true;
}

void KeyEventStream::Load(Stream& stream, StreamLink* record)
{
    Object::Load(stream, record);
    if (stream.GetBufferLength() == 0 || stream.HasError())
        return;

    // Every count is checked against the bytes left before anything is sized.
    int keyCount = 0;
    if (!stream.ReadCount(keyCount, KeyRecordBytes))
        return;
    keyRecords.SetQuantity(keyCount);
    // A quantity other than the one asked for means that memory ran out, and the loops below would
    // index past the array.
    if (keyRecords.GetQuantity() != keyCount)
    {
        keyRecords.RemoveAll();
        stream.Fail(); // no memory for the records
        return;
    }
    for (int i = 0; i < keyCount; ++i)
        stream.ReadValue4(keyRecords[i].delta);
    for (int i = 0; i < keyCount; ++i)
        stream.ReadByte(keyRecords[i].key);
    for (int i = 0; i < keyCount; ++i)
        stream.ReadBool(keyRecords[i].pressed);

    int textCount = 0;
    if (!stream.ReadCount(textCount, TextRecordMinBytes))
        return;
    textRecords.SetQuantity(textCount);
    if (textRecords.GetQuantity() != textCount)
    {
        textRecords.RemoveAll();
        stream.Fail();
        return;
    }
    for (int i = 0; i < textCount; ++i)
    {
        TextRecord& text = textRecords[i];
        int characterCount = 0;
        if (!stream.ReadValue4(text.delta) || !stream.ReadCount(characterCount, 1))
            return;
        text.characters.SetQuantity(characterCount);
        if (text.characters.GetQuantity() != characterCount)
        {
            stream.Fail(); // no memory for the characters
            return;
        }
        if (!stream.ReadBytes(characterCount, text.characters.GetArray()))
            return;
    }
}

// Keys are written field by field across the records, texts record by record. Load reads in this
// same order, so a change here must be made there and in GetStreamSize too.
void KeyEventStream::Save(Stream& stream)
{
    Object::Save(stream);
    const int keyCount = keyRecords.GetQuantity();
    stream.WriteValue4(static_cast<std::int32_t>(keyCount));
    for (int i = 0; i < keyCount; ++i)
        stream.WriteValue4(keyRecords[i].delta);
    for (int i = 0; i < keyCount; ++i)
        stream.WriteByte(keyRecords[i].key);
    for (int i = 0; i < keyCount; ++i)
        stream.WriteBool(keyRecords[i].pressed);

    const int textCount = textRecords.GetQuantity();
    stream.WriteValue4(static_cast<std::int32_t>(textCount));
    for (int i = 0; i < textCount; ++i)
    {
        const TextRecord& text = textRecords[i];
        stream.WriteValue4(text.delta);
        stream.WriteValue4(static_cast<std::int32_t>(text.characters.GetQuantity()));
        stream.WriteBytes(text.characters.GetQuantity(), text.characters.GetArray());
    }
}

int KeyEventStream::GetMemorySize() const
{
    int size = Object::GetMemorySize() + static_cast<int>(sizeof(KeyEventStream) - sizeof(Object));
    size += keyRecords.GetMaxQuantity() * static_cast<int>(sizeof(KeyRecord));
    size += textRecords.GetMaxQuantity() * static_cast<int>(sizeof(TextRecord));
    for (int i = 0; i < textRecords.GetQuantity(); ++i)
        size += textRecords[i].characters.GetMaxQuantity();
    return size;
}

int KeyEventStream::GetStreamSize(const StreamFormatVersion& version) const
{
    // The two fours are the key count and the text count. Three keys and one text of 5 characters
    // add 18 + 8 + 13 = 39 bytes to Object's part.
    int size = Object::GetStreamSize(version) + KeyRecordBytes * keyRecords.GetQuantity() + 4 + 4;
    for (int i = 0; i < textRecords.GetQuantity(); ++i)
        size += TextRecordMinBytes + textRecords[i].characters.GetQuantity();
    return size;
}

} // namespace Fm3
