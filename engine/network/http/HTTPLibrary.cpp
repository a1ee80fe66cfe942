// Binds the HTTP connection library into the program: the system starts it
// through the request channel's seam, and it is shut down after the
// application, before the program ends.

#include "engine/foundation/object/Main.h"
#include "engine/runtime/services/NetworkClientInterface.h"
#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"

namespace Fm3
{

namespace
{

void StartHttpLibrary(int logging)
{
    HTTPConnection::startup(logging != 0);
}

void EndHttpLibrary()
{
    ReleaseSharedHttpConnection();
    HTTPConnection::shutdown();
}

const bool httpStartupRegistered = (NetworkClientInterface::RegisterLibraryStartup(&StartHttpLibrary),
                         Main::AddTerminator(&EndHttpLibrary), true);

} // namespace

} // namespace Fm3
