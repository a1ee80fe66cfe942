#pragma once

namespace Fm3
{

// Queues, on its first call only, the priority-0 initializer that adds
// "Fm3.Vector3f" (1 word, reference class) to the argument types of
// reflected signatures, after the basic types. Returns true.
bool RegisterVector3fArgumentType();

} // namespace Fm3

// Every including unit asks for the entry and keeps the answer in a flag of its own.
[[maybe_unused]] static const bool fm3Vector3fArgumentTypeHook = ::Fm3::RegisterVector3fArgumentType();
