#pragma once

namespace Fm3
{

class QuadtreeNode;

// What the inner nodes and the leaves of the terrain quadtree share; a child
// slot holds either, told apart by isLeaf.
struct QuadtreeHeader
{
    bool isLeaf = false;
    // The highest terrain point found below this entry (leaves: while their
    // plane was fitted; nodes: the highest of their leaves).
    float maxHeight;
    // Leaves only: whether the plane was fitted outside a refinement.
    bool fitted = false;
    QuadtreeNode* parent = nullptr;

protected:
    explicit QuadtreeHeader(bool leaf);
};

} // namespace Fm3
