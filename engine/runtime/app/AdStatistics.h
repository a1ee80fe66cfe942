#pragma once

// The advertising statistics of the game: which ads were shown, collected
// until they are sent with the next server request. The application creates
// it on first use and deletes it at its end.
//
// The unit registers its creator from a static initialiser, so that the
// application base, below the game in the layers, can create it; with the
// game not linked in there is none.
class AdStatistics
{
public:
    AdStatistics();
    virtual ~AdStatistics();

    AdStatistics(const AdStatistics&) = delete;
    AdStatistics& operator=(const AdStatistics&) = delete;

    using Creator = AdStatistics* (*)();

    static void RegisterCreator(Creator creator) { creatorFunction = creator; }
    // A new object, or null when no creator is registered.
    static AdStatistics* Create() { return creatorFunction ? creatorFunction() : nullptr; }

private:
    static inline Creator creatorFunction = nullptr;
};
