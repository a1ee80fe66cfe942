/*
 * Pins the storage rules of the growable Array: how capacity grows, what a step of zero does, how
 * indices outside the range are treated and what assignment carries over. The quantity counts the
 * elements in use and the max quantity the slots allocated; GetArray gives the raw slots, so the
 * tests can look past the quantity and see that vacated ones hold a default value again. Plain,
 * text and failing element types are run through the same interface.
 */
#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

using Fm3::Array;
using Fm3::String;

TEST(Array, GrowthRule)
{
    struct Case
    {
        int capacity, step, grown;
    } cases[] = {{1, 1, 2}, {10, 1, 11}, {100, 1, 110}, {256, 1, 281}, {0, 4, 4}};
    // The expected values fit growth by the larger of the step and a tenth of the capacity,
    // rounded down: 256 becomes 256 + 25 = 281, 10 becomes 10 + 1, and 0 with step 4 becomes 4.
    for (const Case& c : cases)
    {
        Array<int> a(c.capacity, c.step);
        // Appends one element more than fits, so exactly the last call has to grow the array.
        for (int i = 0; i <= c.capacity; ++i)
            a.Append(i);
        EXPECT_EQ(a.GetMaxQuantity(), c.grown) << c.capacity;
        EXPECT_EQ(a.GetQuantity(), c.capacity + 1);
        EXPECT_EQ(a[c.capacity], c.capacity);
    }
    Array<int> d;
    EXPECT_EQ(d.GetMaxQuantity(), 1);
    d.Append(1);
    d.Append(2);
    EXPECT_EQ(d.GetMaxQuantity(), 2);
    d.Append(3);
    EXPECT_EQ(d.GetMaxQuantity(), 3);
}

TEST(Array, FullArrayWithoutStepOverwritesLast)
{
    Array<String> a(3, 0);
    a.Append("a");
    a.Append("b");
    a.Append("c");
    // With a step of 0 the full array cannot grow: "d" replaces "c", the quantity stays 3, and the
    // returned address is that of the last element.
    String* slot = a.Append("d");
    EXPECT_EQ(a.GetQuantity(), 3);
    EXPECT_EQ(slot, &a[2]);
    EXPECT_STREQ(a[2].GetText(), "d");

    Array<int> b(2, 0);
    b.SetElement(5, 9); // beyond a non-growing array: the last element
    EXPECT_EQ(b.GetQuantity(), 0);
    b.Append(1);
    // The same call did nothing while the array was empty; now there is a last element, and it
    // takes the 9.
    b.SetElement(5, 9);
    EXPECT_EQ(b.GetQuantity(), 1);
    EXPECT_EQ(b[0], 9);
}

TEST(Array, SetElementGrowsBySteps)
{
    Array<String> a(2, 3);
    a.SetElement(7, "x");
    // 11 is the initial 2 plus three steps of 3. That is one step more than index 7 strictly
    // needs, as 8 slots would hold it.
    EXPECT_EQ(a.GetMaxQuantity(), 11);
    EXPECT_EQ(a.GetQuantity(), 8);
    EXPECT_STREQ(a[7].GetText(), "x");
    // Slots skipped on the way to index 7 count as elements and read as empty strings.
    EXPECT_EQ(a[3].GetLength(), 0);
    // A negative index is clamped to 0 and neither ignored nor counted from the end.
    a.SetElement(-4, "first");
    EXPECT_STREQ(a[0].GetText(), "first");
}

TEST(Array, ClampedAccessRemoveAndCapacity)
{
    Array<int> a(5, 1);
    for (int v : {10, 20, 30, 40, 50})
        a.Append(v);
    // Reads are clamped to both ends: -5 gives the first element, and the quantity itself, one
    // past the end, gives the last.
    EXPECT_EQ(a[-5], 10);
    EXPECT_EQ(a[a.GetQuantity()], 50);
    a.Remove(1);
    EXPECT_EQ(a.GetQuantity(), 4);
    EXPECT_EQ(a[1], 30);
    EXPECT_EQ(a.GetArray()[4], 0); // the vacated slot is reset
    // Unlike reads, removal does not clamp: -1 and 4 lie just outside the four elements left and
    // change nothing.
    a.Remove(-1);
    a.Remove(4);
    EXPECT_EQ(a.GetQuantity(), 4);
    // Of 10, 30, 40, 50 the two that still fit survive, and the quantity drops along with the
    // capacity.
    a.SetCapacity(2, true);
    EXPECT_EQ(a.GetQuantity(), 2);
    EXPECT_EQ(a[1], 30);
    a.SetCapacity(0, true);
    EXPECT_EQ(a.GetQuantity(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
    a.Append(7); // grows from zero by the step
    EXPECT_EQ(a[0], 7);
}

TEST(Array, AssignmentCopiesAllSlotsAndTypeWords)
{
    Array<int> a(4, 2);
    a.Append(1);
    a.GetArray()[3] = 99; // a slot beyond quantity
    Array<int> b;
    // Takes over capacity, step and unused slots as well as elements, so the 99 beyond the
    // quantity of 1 must arrive too.
    b = a;
    EXPECT_EQ(b.GetQuantity(), 1);
    EXPECT_EQ(b.GetMaxQuantity(), 4);
    EXPECT_EQ(b.GetGrowBy(), 2);
    EXPECT_EQ(b.GetArray()[3], 99);
    // Self-assignment must not release or reset the storage it is about to copy from.
    b = b;
    EXPECT_EQ(b.GetQuantity(), 1);
    EXPECT_EQ(b[0], 1);

    EXPECT_STREQ(Array<int>().GetTypeName(), "int");
    EXPECT_STREQ(Array<float>().GetTypeName(), "float");
    EXPECT_STREQ(Array<bool>().GetTypeName(), "bool");
    EXPECT_STREQ(Array<char>().GetTypeName(), "char");
    EXPECT_STREQ(Array<String>().GetTypeName(), "String");
    EXPECT_STREQ(Array<Array<int>>().GetTypeName(), "Array");
    // Element types without a word of their own report "void", as pointers and unsigned char do
    // here.
    EXPECT_STREQ(Array<void*>().GetTypeName(), "void");
    EXPECT_STREQ(Array<unsigned char>().GetTypeName(), "void");
    Array<String> s;
    Array<String> copy(s);
    EXPECT_STREQ(copy.GetTypeName(), "String");
}

TEST(Array, AssignmentOfTextArraysCopiesEveryElement)
{
    Array<String> a(3, 2);
    a.Append("one");
    a.Append("two");
    Array<String> b;
    b.Append("stale");
    b = a;
    EXPECT_EQ(b.GetQuantity(), 2);
    EXPECT_EQ(b.GetMaxQuantity(), 3);
    EXPECT_EQ(b.GetGrowBy(), 2);
    // The copy must own its texts: a change to the source afterwards may not show in it.
    a[0] = String("changed");
    EXPECT_STREQ(b[0].GetText(), "one");
    EXPECT_STREQ(b[1].GetText(), "two");

    Array<std::u16string> wide(2, 1);
    wide.Append(u"sn\u00f6");
    wide.Append(u"ski");
    wide.Append(u"lift"); // grows by the step
    Array<std::u16string> wideCopy;
    wideCopy = wide;
    EXPECT_EQ(wideCopy.GetQuantity(), 3);
    EXPECT_EQ(wideCopy.GetMaxQuantity(), 3);
    EXPECT_EQ(wideCopy[0], u"sn\u00f6");
    wideCopy.Remove(0);
    EXPECT_EQ(wideCopy[0], u"ski");
    EXPECT_EQ(wideCopy.GetArray()[2], u"") << "the freed slot is reset";
}

TEST(Array, RemoveBySwapMovesTheLastElementIntoTheSlot)
{
    Array<String> a(4, 1);
    for (const char* text : {"a", "b", "c", "d"})
        a.Append(text);
    // "d" fills the gap left by "b", which gives a, d, c. Callers that depend on element order
    // need Remove instead.
    a.RemoveBySwap(1);
    ASSERT_EQ(a.GetQuantity(), 3);
    EXPECT_STREQ(a[0].GetText(), "a");
    EXPECT_STREQ(a[1].GetText(), "d");
    EXPECT_STREQ(a[2].GetText(), "c");
    EXPECT_STREQ(a.GetArray()[3].GetText(), "") << "the vacated slot is reset";
    a.RemoveBySwap(2); // the last one itself
    ASSERT_EQ(a.GetQuantity(), 2);
    EXPECT_STREQ(a.GetArray()[2].GetText(), "");
    a.RemoveBySwap(2); // out of range: nothing
    a.RemoveBySwap(-1);
    EXPECT_EQ(a.GetQuantity(), 2);
}

TEST(Array, AppendOfOwnElementSurvivesGrowth)
{
    Array<String> a(1, 1);
    a.Append("self");
    // The argument refers to an element of the full one-slot array that this call must grow, so
    // its value has to be secured before the old slot goes away.
    a.Append(a[0]);
    EXPECT_STREQ(a[1].GetText(), "self");
}

TEST(Array, QuantityAndByteAssign)
{
    Array<String> a(4, 1);
    a.Append("a");
    a.Append("b");
    a.Append("c");
    a.SetQuantity(1);
    EXPECT_EQ(a.GetQuantity(), 1);
    EXPECT_EQ(a.GetArray()[1].GetLength(), 0);
    // Raising the quantity past the capacity of 4 makes room for just the 6 asked for.
    a.SetQuantity(6);
    EXPECT_EQ(a.GetMaxQuantity(), 6);
    // Drops the elements but keeps the six slots for later use.
    a.RemoveAll();
    EXPECT_EQ(a.GetQuantity(), 0);
    EXPECT_EQ(a.GetMaxQuantity(), 6);

    Array<unsigned char> bytes;
    const unsigned char raw[] = {1, 2, 3};
    bytes.Assign(raw, 3);
    EXPECT_EQ(bytes.GetQuantity(), 3);
    EXPECT_EQ(bytes.GetMaxQuantity(), 3);
    EXPECT_EQ(bytes[2], 3);

    // The type-erased interface appends by address.
    Fm3::ArrayBase& base = a;
    String d("d");
    base.AppendByAddress(&d);
    EXPECT_EQ(base.GetQuantity(), 1);
    EXPECT_EQ(base.GetElementSize(), static_cast<int>(sizeof(String)));
}

// An array whose first slots find no memory (here: more than 32 bits of
// bytes) has room for none: it neither takes nor hands out an element.
TEST(Array, AnArrayWithoutMemoryForItsFirstSlotsHoldsNothing)
{
    // Storage that is never there: every allocation of its slots fails, as
    // when the memory has run out.
    struct Unplaceable
    {
        Unplaceable() {}
        // When a non-throwing operator new returns null, the new expression yields null and runs
        // no constructor, which is how the array gets to see a failed allocation.
        static void* operator new[](std::size_t, const std::nothrow_t&) noexcept { return nullptr; }
        static void operator delete[](void*) noexcept {}
        int value = 0;
    };
    Array<Unplaceable> plain;
    Array<Unplaceable> sized(2, 1);
    for (Array<Unplaceable>* a : {&plain, &sized})
    {
        EXPECT_EQ(a->GetMaxQuantity(), 0);
        // Asking for an element must fail quietly: a quantity of 1 without a slot would let later
        // accesses go through a null pointer.
        a->SetQuantity(1);
        EXPECT_EQ(a->GetQuantity(), 0);
        EXPECT_EQ(a->GetArray(), nullptr);
    }
}
