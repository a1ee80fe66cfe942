#pragma once

namespace Fm3
{

// The updater's settings of the build (never texts of the sources): each an
// empty text when the build did not set it.

// The update key: 200 characters of Base64 over the SSH-format RSA public-key
// blob that opens the version file.
const char* GetBuiltInUpdateKey();
// The host of the version files and packets.
const char* GetUpdateHost();
// The crash-report address, an HTTP address ending in "/errorHandler.aspx?".
const char* GetDefaultBugReportAddress();

} // namespace Fm3
