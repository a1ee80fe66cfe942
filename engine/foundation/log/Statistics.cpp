/*
 * Keeps a tree of named nodes whose values are reset, frozen and printed together through a global
 * root. AttachToRoot creates that root on demand, and the global functions start their walks
 * there. A node owns its values but not its children: deleting a node only cuts the children
 * loose, and whoever made them still has to delete them. Parent pointers and child lists mirror
 * each other, which SetParent and the destructor maintain.
 */
#include "engine/foundation/log/Statistics.h"

#include <cstdio>
#include <string>

namespace Fm3
{

namespace
{

Statistics* root = nullptr;

void RemoveFirst(Array<Statistics*>& list, const Statistics* node)
{
    for (int i = 0; i < list.GetQuantity(); ++i)
    {
        if (list[i] == node)
        {
            list.Remove(i);
            return;
        }
    }
}

void AppendLine(std::string& text, const StatisticsValue& value)
{
    const char* format = "%s,%.3f,%.3f,%.3f,%i\n";
    // The first pass only measures. A value "ai" with 1, 2.5, 3.5 and 2 samples gives
    // "ai,1.000,2.500,3.500,2" and a line feed, 23 characters; the text grows by 24 to hold the
    // terminator, which the last resize drops.
    const int length = std::snprintf(nullptr, 0, format, value.GetName().GetText(), value.GetMinimum(),
                                     value.GetMaximum(), value.GetSum(), static_cast<int>(value.GetCount()));
    if (length <= 0)
        return;
    const std::size_t start = text.size();
    text.resize(start + static_cast<std::size_t>(length) + 1);
    std::snprintf(text.data() + start, static_cast<std::size_t>(length) + 1, format,
                  value.GetName().GetText(), value.GetMinimum(), value.GetMaximum(), value.GetSum(),
                  static_cast<int>(value.GetCount()));
    text.resize(start + static_cast<std::size_t>(length));
}

} // namespace

// Separate from the nodes' own flags: calling SetFrozen on a node leaves this one unchanged.
bool statisticsFrozen = false;

Statistics::Statistics(const String& nodeName) : frozen(false), name(nodeName), parent(nullptr)
{
}

Statistics::~Statistics()
{
    if (parent)
        RemoveFirst(parent->children, this);
    // Clearing the back pointers keeps a child that outlives this node from reaching into freed
    // memory when it is deleted or moved.
    for (int i = 0; i < children.GetQuantity(); ++i)
        children[i]->parent = nullptr;
    for (int i = 0; i < values.GetQuantity(); ++i)
        delete values[i];
    // With the pointer cleared, the next AttachToRoot makes a new root.
    if (root == this)
        root = nullptr;
}

void Statistics::SetParent(Statistics* newParent)
{
    // Leaving the old list first keeps a node in one list at most; setting the same parent again
    // moves it to the end. Null detaches it. The new parent must not be the node itself or one
    // below it, or the recursive walks would not end.
    if (parent)
        RemoveFirst(parent->children, this);
    parent = newParent;
    if (parent)
        parent->children.Append(this);
}

void Statistics::AttachToRoot()
{
    if (!root)
        root = new Statistics("root");
    if (root != this)
        SetParent(root);
}

StatisticsValue* Statistics::AddValue(const String& valueName)
{
    auto* value = new StatisticsValue(valueName);
    values.Append(value);
    return value;
}

Statistics* Statistics::FindChild(const String& childName) const
{
    for (int i = 0; i < children.GetQuantity(); ++i)
    {
        if (children[i]->name == childName)
            return children[i];
    }
    return nullptr;
}

Array<Statistics*> Statistics::GetChildren() const
{
    return children;
}

void Statistics::Reset()
{
    for (int i = 0; i < values.GetQuantity(); ++i)
        values[i]->Reset();
    for (int i = 0; i < children.GetQuantity(); ++i)
        children[i]->Reset();
}

void Statistics::SetFrozen(bool freeze)
{
    for (int i = 0; i < children.GetQuantity(); ++i)
        children[i]->SetFrozen(freeze);
    frozen = freeze;
}

void Statistics::CollectValues(Array<StatisticsValue*>& out,
                               HashTable<String, StatisticsValue*>& byName) const
{
    for (int i = 0; i < children.GetQuantity(); ++i)
        children[i]->CollectValues(out, byName);
    for (int i = 0; i < values.GetQuantity(); ++i)
    {
        const StatisticsValue& value = *values[i];
        // A value "draw" in two nodes ends up in one aggregate: the first creates it, the second
        // merges into it. Since out grows only on creation, its order is that of first meeting,
        // children before their parent.
        StatisticsValue** found = byName.Find(value.GetName());
        StatisticsValue* aggregate = found ? *found : nullptr;
        if (!aggregate)
        {
            aggregate = new StatisticsValue(value.GetName());
            out.Append(aggregate);
            byName.Insert(value.GetName(), aggregate);
        }
        aggregate->Merge(value);
    }
}

String Statistics::Print() const
{
    Array<StatisticsValue*> aggregates;
    HashTable<String, StatisticsValue*> byName(128);
    CollectValues(aggregates, byName);

    std::string text;
    for (int i = 0; i < aggregates.GetQuantity(); ++i)
    {
        // Aggregates without samples give no line but are still deleted, as this function owns
        // them all.
        if (aggregates[i]->HasSamples())
            AppendLine(text, *aggregates[i]);
        delete aggregates[i];
    }
    return String(static_cast<int>(text.size()), text.data());
}

Statistics* GetStatisticsRoot()
{
    return root;
}

void SetStatisticsFrozen(bool freeze)
{
    statisticsFrozen = freeze;
    if (root)
        root->SetFrozen(freeze);
}

bool IsStatisticsFrozen()
{
    return statisticsFrozen;
}

void ResetAllStatistics()
{
    if (root)
        root->Reset();
}

void DeleteStatisticsRoot()
{
    // Nodes that were attached survive without a parent and must be attached again to appear under
    // a later root.
    delete root;
    root = nullptr;
}

} // namespace Fm3
