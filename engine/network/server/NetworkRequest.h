#pragma once

#include "engine/network/server/NetworkCommand.h"

namespace Fm3
{

// A batch of server commands in sending order, answered in place: the
// request client fills the commands' answer columns and sets the status.
class NetworkRequest
{
public:
    // Answered without error.
    static constexpr int StatusOk = 0;
    // Given up: no answer could be obtained.
    static constexpr int StatusGivenUp = 1;
    // A command reported an error (code and failed index say which).
    static constexpr int StatusCommandError = 2;
    // The reply or its decoding was malformed.
    static constexpr int StatusFormatError = 3;

    NetworkRequest();
    virtual ~NetworkRequest() = default;

    // Appends a copy and answers the stored copy.
    NetworkCommand& AddCommand(const NetworkCommand& command);
    NetworkCommand& NewCommand(const String& name);

    // As the command's, applied to the last command; nothing without one.
    void AddParameter(const String& name, const std::u16string& value);
    void AddParameterString(const String& name, const String& value);
    void AddParameterInt(const String& name, int value);

    int GetCommandQuantity() const { return commands.GetQuantity(); }
    // The shared empty command outside the list.
    NetworkCommand& GetCommand(int index);
    const NetworkCommand& GetCommand(int index) const;
    // The first command of exactly that name, else the shared empty command.
    NetworkCommand& FindCommand(const String& name);

    int GetStatus() const { return status; }
    int GetErrorCode() const { return errorCode; }
    int GetFailedIndex() const { return failedIndex; }
    void SetStatus(int value) { status = value; }
    void SetErrorCode(int value) { errorCode = value; }
    void SetFailedIndex(int value) { failedIndex = value; }

    // With status 2 and a failed index inside the list, that command; else
    // the shared empty command.
    NetworkCommand& GetErrorCommand();
    // The server's message of the failed command (its column 0), else empty.
    std::u16string GetErrorText();

private:
    Array<NetworkCommand> commands;
    int status;
    int errorCode;
    int failedIndex;
};

} // namespace Fm3
