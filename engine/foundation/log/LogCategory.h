#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

// A named log category with its own threshold: a message of level L is
// written when the threshold is at least L (0 error, 1 warning, 2 info,
// 3 debug). Categories are created by static initialisers and registered in
// creation order; the one named "default" serves the log calls that take no
// category.
class LogCategory
{
public:
    LogCategory(const String& name, int level);
    ~LogCategory();

    LogCategory(const LogCategory&) = delete;
    LogCategory& operator=(const LogCategory&) = delete;

    int GetLevel() const { return level; }
    int GetId() const { return id; }
    const String& GetName() const { return name; }

    // Whether a message of this level passes the threshold.
    bool Accepts(int messageLevel) const { return level >= messageLevel; }

    void SetLevel(int newLevel) { level = newLevel; }

    // Raises every registered threshold below level to level.
    static void RaiseAllLevels(int level);
    // The first registered category of that exact name, or null.
    static LogCategory* Find(const String& name);
    // Frees the registry at the end of the system's run; the categories
    // themselves stay usable, only Find and RaiseAllLevels see none.
    static void DestroyRegistry();

private:
    int level;
    int id;
    String name;
};

// "default", threshold 2.
extern LogCategory DefaultLogCategory;

} // namespace Fm3
