/*
 * Finds the name of a server error code by using the code as a table index.
 */
#include "engine/network/server/ServerErrors.h"

namespace
{

// The order must follow the ServerError values from 0 on, since the position alone selects the
// name.
const char* const ServerErrorNames[] = {
    "ERROR_OK",
    "ERROR_NOTAUTHORIZED",
    "ERROR_NEWSESSIONID",
    "ERROR_INVALIDVERSION",
    "ERROR_WRONGNICKNAME",
    "ERROR_WRONGPASSWORD",
    "ERROR_ILLEGALTIMESTAMP",
    "ERROR_WRONGARGUMENTS",
    "ERROR_INTERNALERROR",
    "ERROR_EXTERNALERROR",
    "ERROR_MULTIPLEACCESS",
    "ERROR_SEASONOVER",
    "ERROR_INVALIDEDITION",
    "ERROR_INVALIDCREDIT",
    "ERROR_NOTOURNAMENT",
    "ERROR_WRONGCOMMAND",
    "ERROR_WRONGPACKETHASH",
};

} // namespace

const char* ServerErrorName(int code)
{
    // A negative code becomes a very large index and so fails the range check below.
    const unsigned index = static_cast<unsigned>(code);
    return index < sizeof ServerErrorNames / sizeof ServerErrorNames[0] ? ServerErrorNames[index] : nullptr;
}
