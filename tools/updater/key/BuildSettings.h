#pragma once

#include <string>

namespace Fm3
{

// The updater's settings of the build (never texts of the sources): each an
// empty text when the build did not set it.

// The update key: 200 characters of Base64 over the SSH-format RSA public-key
// blob that opens the version file.
const char* GetBuiltInUpdateKey();
// The host of the version files and packets, with its port when it is not 80
// ("host:port").
const char* GetUpdateHost();
// The host and port of an update host setting; port 80 unless it names one.
void SplitUpdateHost(const char* setting, std::string& host, int& port);
// The crash-report address, an HTTP address ending in "/errorHandler.aspx?".
const char* GetDefaultBugReportAddress();
// The fixed text the crash report's identification digest begins with, a
// value shared with the crash-report page.
const char* GetCrashDigestPrefix();

// Tests give their own values in place of the build's (null returns to the
// build's value). Not for use while another thread reads the settings.
void SetUpdateKeyForTests(const char* value);
void SetUpdateHostForTests(const char* value);
void SetCrashDigestPrefixForTests(const char* value);

} // namespace Fm3
