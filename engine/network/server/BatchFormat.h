#pragma once

#include "engine/foundation/core/String.h"

#include <string_view>

namespace Fm3
{

class NetworkRequest;

// The wire format of the game-server batches.

// The request's body: each command line ("command=" and the escaped name,
// then "&name=value" per parameter), line feeds between them, then a line
// feed and the keyed digest of the command lines joined without line feeds
// in 32 lower-case hexadecimal digits. A null request gives "".
void EncodeBatch(const NetworkRequest* request, String& body);

// Reads the server's reply (one line per command: name, error code, escaped
// answer columns, separated by ';', each line ended by a line feed) into
// the commands' answer columns; sets status 0, 2 with the error code and
// failed index of the first failed command, or 3 for a malformed reply
// with one error line in the "network" log.
void DecodeBatchReply(NetworkRequest* request, std::u16string_view reply);

} // namespace Fm3
