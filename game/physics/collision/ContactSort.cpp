/*
 * Sorts contacts in place, deepest first, in two stages. IntroSortLoop only brings contacts near
 * their places, leaving short ranges unsorted, and the insertion sorts then finish the whole
 * array. Contacts are moved by value, so a pointer into the array may name another contact
 * afterwards.
 */
#include "game/physics/collision/ContactSort.h"

#include <utility>

namespace Fm3
{

void ContactSort::Sort(Contact* contacts, int count)
{
    Sort(contacts, count, GetDepthBudget(count));
}

void ContactSort::Sort(Contact* contacts, int count, int depthBudget)
{
    if (!contacts || count < 2)
        return;
    Contact* const last = contacts + count;
    IntroSortLoop(contacts, last, depthBudget);
    if (count > Threshold)
    {
        InsertionSort(contacts, contacts + Threshold);
        UnguardedInsertionSort(contacts + Threshold, last);
    }
    else
    {
        InsertionSort(contacts, last);
    }
}

// For 100 contacts the halvings run 50, 25, 12, 6, 3, 1, so the budget is 12.
int ContactSort::GetDepthBudget(int count)
{
    int log2 = 0;
    for (int n = count; n > 1; n >>= 1)
        ++log2;
    return 2 * log2;
}

void ContactSort::IntroSortLoop(Contact* first, Contact* last, int depthBudget)
{
    while (last - first > Threshold)
    {
        if (depthBudget == 0)
        {
            HeapSort(first, last);
            return;
        }
        // Both parts go on with the lowered budget, which therefore also bounds how deep the
        // recursion goes.
        --depthBudget;
        // The pivot is a copied depth, not a contact, so the swaps of the partition cannot change
        // it.
        const float pivot = Median(first->depth, first[(last - first) / 2].depth, (last - 1)->depth);
        Contact* const cut = UnguardedPartition(first, last, pivot);
        IntroSortLoop(cut, last, depthBudget);
        last = cut;
    }
}

float ContactSort::Median(float a, float b, float c)
{
    if (a > b)
    {
        if (b > c)
            return b;
        if (a > c)
            return c;
        return a;
    }
    if (a > c)
        return a;
    if (b > c)
        return c;
    return b;
}

Contact* ContactSort::UnguardedPartition(Contact* first, Contact* last, float pivot)
{
    // The pivot's depth lies within the range, so each scan meets a contact
    // that stops it before it leaves the range.
    for (;;)
    {
        // Both scans also stop at a depth equal to the pivot. This keeps them in the range and
        // splits equal depths evenly: 20 equal contacts are cut at index 10.
        while (first->depth > pivot)
            ++first;
        --last;
        while (pivot > last->depth)
            --last;
        if (!(first < last))
            return first;
        std::swap(*first, *last);
        ++first;
    }
}

void ContactSort::InsertionSort(Contact* first, Contact* last)
{
    if (first == last)
        return;
    for (Contact* i = first + 1; i != last; ++i)
    {
        // This test is the guard: once it fails, the first contact is at least as deep as the
        // value and stops the unguarded insert. An equal depth fails it too and so stays behind.
        if (Deeper(*i, *first))
        {
            // Deeper than all before it: to the front.
            Contact value = *i;
            for (Contact* j = i; j != first; --j)
                *j = *(j - 1);
            *first = value;
        }
        else
        {
            UnguardedLinearInsert(i);
        }
    }
}

void ContactSort::UnguardedInsertionSort(Contact* first, Contact* last)
{
    for (Contact* i = first; i != last; ++i)
        UnguardedLinearInsert(i);
}

void ContactSort::UnguardedLinearInsert(Contact* position)
{
    // Copied first, because the first shift overwrites this slot.
    Contact value = *position;
    Contact* previous = position - 1;
    while (Deeper(value, *previous))
    {
        *position = *previous;
        position = previous;
        --previous;
    }
    *position = value;
}

void ContactSort::HeapSort(Contact* first, Contact* last)
{
    const int length = static_cast<int>(last - first);
    if (length < 2)
        return;
    for (int parent = length / 2 - 1; parent >= 0; --parent)
        SiftDown(first, parent, length);
    for (int end = length - 1; end > 0; --end)
    {
        // The shallowest contact left goes to the end of the shrinking heap, so the array fills
        // from the back with ever deeper ones.
        std::swap(first[0], first[end]);
        SiftDown(first, 0, end);
    }
}

void ContactSort::SiftDown(Contact* heap, int index, int length)
{
    // The root of every sub-heap is its shallowest contact: "greater" here is
    // "not as deep".
    for (;;)
    {
        int child = 2 * index + 1;
        if (child >= length)
            return;
        // Picks the shallower child. The last parent may have only a left one: with 20 contacts,
        // parent 9 has child 19 and no child 20.
        if (child + 1 < length && Deeper(heap[child], heap[child + 1]))
            ++child;
        if (!Deeper(heap[index], heap[child]))
            return;
        std::swap(heap[index], heap[child]);
        index = child;
    }
}

} // namespace Fm3
