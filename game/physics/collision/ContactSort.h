#pragma once

#include "game/physics/collision/Contact.h"

namespace Fm3
{

// Orders a step's contacts by depth, deepest first, with an introsort whose
// every choice is fixed, so that contacts of equal depth always end in the
// same order (the solver visits them in array order, and a replay must visit
// them as the recorded run did).
//
// While more than 16 contacts remain in a range: when the depth budget
// (2 floor(log2 n) at first) is used up, the range is heap-sorted and left;
// otherwise the budget drops by one, the pivot is the median depth of the
// first, middle (index length / 2) and last contact, the range is
// partitioned without bound checks, the right part is sorted recursively and
// the loop goes on with the left part. An insertion sort over the whole
// array ends it: guarded over the first 16 contacts, unguarded after them
// (the first 16 always hold a contact at least as deep as any later one).
// With 16 contacts or fewer only the insertion sort runs, which keeps equal
// depths in their recording order.
//
// The unguarded scans stop only at a contact that is not deeper (or not
// shallower) than the pivot: they need depths that are ordered, so a depth
// that is not finite must never reach the sort (the world does not record
// such contacts).
class ContactSort
{
public:
    // Ranges longer than this are partitioned.
    static constexpr int Threshold = 16;

    // Sorts the count contacts from contacts, deepest first.
    static void Sort(Contact* contacts, int count);
    // The same with a depth budget of the caller's (0 heap-sorts a range of
    // more than 16 contacts at once).
    static void Sort(Contact* contacts, int count, int depthBudget);
    // 2 floor(log2 count); 0 for fewer than two contacts.
    static int GetDepthBudget(int count);
    // a comes before b: a.depth > b.depth.
    static bool Deeper(const Contact& a, const Contact& b) { return a.depth > b.depth; }

    // The heap sort the introsort falls back to, deepest first: a heap whose
    // root is the shallowest contact is built by sifting down from the last
    // parent to the root; then the root is swapped with the heap's last
    // contact and sifted down in the shortened heap, until one is left.
    // Siblings of equal depth: the left child is taken.
    static void HeapSort(Contact* first, Contact* last);

private:
    static void IntroSortLoop(Contact* first, Contact* last, int depthBudget);
    // The median of three depths.
    static float Median(float a, float b, float c);
    // Returns the first contact of the right part.
    static Contact* UnguardedPartition(Contact* first, Contact* last, float pivot);
    static void InsertionSort(Contact* first, Contact* last);
    static void UnguardedInsertionSort(Contact* first, Contact* last);
    // Moves the contact at position back over every contact it is deeper
    // than, with no bound check.
    static void UnguardedLinearInsert(Contact* position);
    static void SiftDown(Contact* heap, int index, int length);
};

} // namespace Fm3
