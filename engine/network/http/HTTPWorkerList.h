#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Fm3
{

class HTTPConnectionBase;

// The live connections of a connection library, in creation order, each with
// its worker thread. A worker unlists its own connection as it ends; its
// thread is then kept until someone joins it, so that no worker outlives the
// library's shut-down.
class HTTPWorkerList
{
public:
    HTTPWorkerList() = default;
    HTTPWorkerList(const HTTPWorkerList&) = delete;
    HTTPWorkerList& operator=(const HTTPWorkerList&) = delete;

    void Add(HTTPConnectionBase* connection, std::thread&& worker);
    // Called by the connection's worker as it ends.
    void Remove(HTTPConnectionBase* connection);

    // Calls visit(connection) for every listed connection under the list
    // lock; a listed connection is not deleted meanwhile.
    template <class Visit>
    void ForEach(Visit visit)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (Entry& entry : live)
            visit(entry.connection);
    }

    bool IsEmpty();
    // Returns once no connection is listed: woken as the last one is
    // unlisted, and looking again at least every interval.
    void WaitUntilEmpty(int intervalMilliseconds);
    // Joins the workers that have ended.
    void JoinEnded();

private:
    struct Entry
    {
        HTTPConnectionBase* connection;
        std::thread worker;
    };

    std::mutex lock;
    // Told when the last listed connection goes.
    std::condition_variable emptied;
    std::vector<Entry> live;
    std::vector<std::thread> ended;
};

} // namespace Fm3
