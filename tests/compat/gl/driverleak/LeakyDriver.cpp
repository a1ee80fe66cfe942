// A driver's block kept in a variable of its own: reachable while the module
// is loaded, owned by no module once it is unloaded.
#include <cstdlib>

extern "C"
{
__attribute__((visibility("default"))) void* volatile fm_leaky_driver_block = nullptr;
}

namespace
{

__attribute__((constructor)) void KeepABlock()
{
    fm_leaky_driver_block = std::malloc(128);
}

} // namespace
