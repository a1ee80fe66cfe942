#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

#include <string>

namespace Fm3
{

// The process watchdog: the line protocol between a watched program (the
// stub end, on its standard input and output) and the parent that started
// it (the server end). The two ends live with the platform services; they
// register their creators here so that the program start can make the end
// of its role.
class Watchdog
{
public:
    virtual ~Watchdog() = default;

    virtual void SetTimeout(int milliseconds) = 0;
    virtual void SetParameter(const String& name, const String& value) = 0;
    virtual String GetParameter(const String& name) = 0;
    virtual String GetParameters() = 0;
    virtual bool Execute(const String& name, const String& program, const String& arguments,
                         const String& logFile) = 0;
    virtual void Schedule(const String& name, const String& program, const String& arguments,
                          const String& logFile) = 0;
    virtual bool IsProcessFinished(const String& name, bool& finished, int& exitCode) = 0;
    virtual void OpenHelpCMS() = 0;
    virtual void HandleCommand() = 0;
    virtual void LogToConsole(const std::u16string& text) = 0;
    virtual int SendRequest(const String& process, const String& command, const Array<String>& arguments) = 0;
    virtual bool GetResponse(int id, bool& failed, Array<String>& results) = 0;
    virtual bool IsServer() const = 0;

    using Creator = Watchdog* (*)();

    // Called from static initialisers of the units that implement the ends.
    static void RegisterEnd(bool isServer, Creator creator);
    // A new end of the role, or null when no end of that role is linked in.
    static Watchdog* Create(bool isServer);
};

} // namespace Fm3
