#include "game/app/GameEndpoints.h"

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
