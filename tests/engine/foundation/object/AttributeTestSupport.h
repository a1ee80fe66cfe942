#pragma once

// Test support for attributes and reflection: enters the factories of the
// attribute classes, the key event stream and the stream test classes, with
// the argument types built first (as the start-up does).

namespace AttributeTesting
{

void InstallAttributeFactories();

} // namespace AttributeTesting
