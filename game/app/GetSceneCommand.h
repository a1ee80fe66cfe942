#pragma once

#include "engine/foundation/log/ConsoleCommand.h"

// "GetScene": takes any arguments, does nothing and reports success.
class GetSceneCommand : public Fm3::ConsoleCommand
{
public:
    GetSceneCommand();
    bool Execute(const Fm3::Array<Fm3::String>& arguments, Fm3::Array<Fm3::String>& output) override;
};
