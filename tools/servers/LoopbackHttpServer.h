#pragma once

#include "tools/servers/WorkerThreads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Fm3
{

// A small HTTP/1.0 server on 127.0.0.1 at a port of the system's choice.
// Each connection it accepts runs a script: read the request, send bytes
// (or send without end), pause, reset the connection, stay silent, close. Connections are served
// one after the other on the server's own thread (or each on a thread of its
// own, see SetConcurrent); the server ends itself
// after its time limit, or runs until stopped when the limit is 0. It can also stand in for a server that is never
// reached: it listens, but with its queue of connections full, so that a
// connect waits until the server stops.
class LoopbackHttpServer
{
public:
    struct Step
    {
        enum class Kind
        {
            ReadRequest, // up to the empty line and the body of its Content-Length
            Send,
            Pause,
            Reset,      // ends the connection with a reset
            StaySilent, // keeps the connection open until the server stops
            Close,
            Respond, // reads the request and sends the responder's answer, or runs the planner's steps
            SendEndless, // sends the bytes over and over until the client closes, then ends the connection
        };
        Kind kind;
        std::string bytes;
        int milliseconds = 0;

        static Step ReadRequest() { return Step{Kind::ReadRequest, {}, 0}; }
        static Step Send(std::string bytes) { return Step{Kind::Send, std::move(bytes), 0}; }
        static Step Pause(int milliseconds) { return Step{Kind::Pause, {}, milliseconds}; }
        static Step Reset() { return Step{Kind::Reset, {}, 0}; }
        static Step StaySilent() { return Step{Kind::StaySilent, {}, 0}; }
        static Step Close() { return Step{Kind::Close, {}, 0}; }
        static Step Respond() { return Step{Kind::Respond, {}, 0}; }
        // An empty text sends blanks.
        static Step SendEndless(std::string bytes) { return Step{Kind::SendEndless, std::move(bytes), 0}; }
    };
    using Script = std::vector<Step>;

    // Reads the request, sends the answer whole and closes.
    static Script Answer(std::string answer);
    // "HTTP/1.0 <status>\r\nContent-Length: <n>\r\n\r\n<body>", or without the
    // length line when withLength is false.
    static std::string MakeAnswer(const std::string& body, const std::string& status = "200 OK",
                                  bool withLength = true);

    // A time limit of 0 or less lets the server run until it is stopped.
    explicit LoopbackHttpServer(int timeLimitMilliseconds = 30000);
    // Stops the server.
    ~LoopbackHttpServer();

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // The scripts of the connections in the order they are accepted; the
    // last one serves every further connection. Set them before Start.
    void AddScript(Script script);

    // Makes the answer of a Respond step from the whole request (header and
    // body); an empty answer sends nothing. Called on the server's thread.
    using Responder = std::function<std::string(const std::string& request)>;
    void SetResponder(Responder function) { responder = std::move(function); }

    // Makes the steps a Respond step runs after it read the request (header
    // and body); it takes the place of the responder. Called on the server's
    // thread. Set before Start.
    using Planner = std::function<Script(const std::string& request)>;
    void SetPlanner(Planner function) { planner = std::move(function); }

    // Listens on the given IPv4 address and port in place of 127.0.0.1 at a
    // port of the system's choice (port 0). Set before Start.
    void SetEndpoint(std::string address, int port);

    // Serves each connection on a thread of its own, so that one held open
    // does not keep the others waiting; past the most served at once, the
    // connection that has gone longest without a whole request is shut for
    // a new one (which is closed at once when every connection has sent
    // one). Set before Start.
    void SetConcurrent(bool concurrent) { concurrentConnections = concurrent; }
    static constexpr int MaxConcurrentConnections = 128;
    // Each request must come whole within this time, and an answer's client
    // take some of it within this time, else the connection is closed; 0
    // (the default) waits as long as the server runs. Set before Start.
    void SetIoTimeout(int milliseconds) { ioTimeout = milliseconds; }
    // A request whose header is longer, or whose body is announced longer,
    // than this is answered "413 Request Entity Too Large" before the rest
    // is read, and the connection closed; 0 (the default) takes any. Set
    // before Start.
    void SetMaxRequestSize(std::size_t bytes) { maxRequest = bytes; }
    // Whether the requests read are kept for GetRequests (they are unless
    // turned off). Set before Start.
    void SetKeepRequests(bool keep) { keepRequests = keep; }

    // Listens and serves; false when no socket could be bound.
    bool Start();
    // Listens without ever accepting, its queue full.
    bool StartUnreachable();
    // Ends the serving thread and closes every socket.
    void Stop();

    int GetPort() const { return port; }
    int GetConnectionCount();
    // The requests read so far, one per ReadRequest step, while they are
    // kept.
    std::vector<std::string> GetRequests();
    // Waits until count requests have been read: false after the timeout.
    bool WaitForRequests(int count, int timeoutMilliseconds);
    // Bytes the endless steps have sent so far, all connections together.
    long long GetEndlessBytesSent() const { return endlessBytesSent.load(); }

private:
    bool Listen(int backlog);
    void Serve();
    void RunScript(int connection, const Script& script);
    // Runs the steps; false when they ended the connection.
    bool RunSteps(int connection, const Script& script);
    // Reads one request and records it; false when it does not come whole
    // (or is too long: then answered so).
    bool ReadRequest(int connection, std::string* whole = nullptr);
    bool SendAll(int connection, const std::string& bytes);
    // Closes a connection the script is done with.
    void Finish(int connection);
    // Sleeps up to the given time; false when the server stops meanwhile.
    bool Wait(int milliseconds);
    bool Stopping();

    int timeLimit;
    std::chrono::steady_clock::time_point deadline;
    int listener = -1;
    int filler = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<long long> endlessBytesSent{0};
    std::thread server;
    bool concurrentConnections = false;
    int ioTimeout = 0;
    std::size_t maxRequest = 0;
    bool keepRequests = true;
    // The connections' threads; the serving thread joins the finished ones.
    WorkerThreads workers{MaxConcurrentConnections};
    std::vector<Script> scripts;
    Responder responder;
    Planner planner;
    std::string listenAddress = "127.0.0.1";

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> requests;
    int requestCount = 0;
    // The connections served that have not sent a whole request yet, with
    // when they were accepted.
    std::map<int, std::chrono::steady_clock::time_point> reading;
    int connections = 0;
};

} // namespace Fm3
