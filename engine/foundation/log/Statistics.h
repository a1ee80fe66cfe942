#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/log/StatisticsValue.h"

namespace Fm3
{

// A node of the statistics tree: a name, child nodes in attachment order and
// the values it owns in creation order. Owners attach their nodes under the
// global root "root". Main thread only.
class Statistics
{
public:
    explicit Statistics(const String& name);
    // Leaves the parent and deletes the node's values; children still
    // attached are left without a parent.
    virtual ~Statistics();

    Statistics(const Statistics&) = delete;
    Statistics& operator=(const Statistics&) = delete;

    // One line "name,min,max,sum,count\n" per value name of the subtree that
    // has samples, merged by name, deepest nodes first.
    virtual String Print() const;
    // Children first, then the node.
    virtual void SetFrozen(bool frozen);

    void SetParent(Statistics* newParent);
    // Creates the root on first use and attaches the node to it.
    void AttachToRoot();

    // A new value of the node (names are not checked for duplicates).
    StatisticsValue* AddValue(const String& valueName);
    Statistics* FindChild(const String& childName) const;
    Array<Statistics*> GetChildren() const;
    // Forgets the samples of every value of the subtree.
    void Reset();
    // Merges the subtree's values by name into aggregates: an aggregate not in
    // the map is created, appended to out and entered in the map. The caller
    // deletes the aggregates.
    void CollectValues(Array<StatisticsValue*>& out, HashTable<String, StatisticsValue*>& byName) const;

    const String& GetName() const { return name; }
    void SetName(const String& newName) { name = newName; }
    Statistics* GetParent() const { return parent; }
    bool IsFrozen() const { return frozen; }

protected:
    bool frozen;
    String name;
    Statistics* parent;
    Array<Statistics*> children;
    Array<StatisticsValue*> values;
};

// The global root (null until the first AttachToRoot).
Statistics* GetStatisticsRoot();
// Sets the global freeze flag (no value takes samples) and freezes or thaws
// the whole tree.
void SetStatisticsFrozen(bool frozen);
bool IsStatisticsFrozen();
void ResetAllStatistics();
void DeleteStatisticsRoot();

} // namespace Fm3
