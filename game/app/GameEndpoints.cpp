/*
 * Supplies the server hosts fixed at compile time and parses a "host:port" text into its two
 * parts, leaving both outputs untouched when the text is rejected.
 */
#include "game/app/GameEndpoints.h"

#include <cstdlib>

#ifndef FM_GAME_SERVER_HOST
#define FM_GAME_SERVER_HOST ""
#endif
#ifndef FM_TEST_SERVER_HOST
#define FM_TEST_SERVER_HOST ""
#endif
#ifndef FM_MUX_SERVER_HOST
#define FM_MUX_SERVER_HOST ""
#endif

const char* GameEndpoints::LiveServerHost()
{
    return FM_GAME_SERVER_HOST;
}

const char* GameEndpoints::TestServerHost()
{
    return FM_TEST_SERVER_HOST;
}

const char* GameEndpoints::MuxServerHost()
{
    return FM_MUX_SERVER_HOST;
}

bool GameEndpoints::Split(const std::string& text, std::string& host, int& port)
{
    // The last colon divides the text, so "a:b:80" gives host "a:b" and port 80.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        return false;
    const std::string digits = text.substr(colon + 1);
    // The limit of five digits keeps atoi within int; "70000" passes here and fails the range
    // check.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 5)
        return false;
    const int number = std::atoi(digits.c_str());
    if (number < 1 || number > 65535)
        return false;
    host = text.substr(0, colon);
    port = number;
    return true;
}
