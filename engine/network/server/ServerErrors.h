#pragma once

// The error codes of the game server's replies; a name is also the text the
// network error box shows when the server sends no message.
enum ServerError
{
    ERROR_OK = 0,
    ERROR_NOTAUTHORIZED = 1,
    ERROR_NEWSESSIONID = 2,
    ERROR_INVALIDVERSION = 3,
    ERROR_WRONGNICKNAME = 4,
    ERROR_WRONGPASSWORD = 5,
    ERROR_ILLEGALTIMESTAMP = 6,
    ERROR_WRONGARGUMENTS = 7,
    ERROR_INTERNALERROR = 8,
    ERROR_EXTERNALERROR = 9,
    ERROR_MULTIPLEACCESS = 10,
    ERROR_SEASONOVER = 11,
    ERROR_INVALIDEDITION = 12,
    ERROR_INVALIDCREDIT = 13,
    ERROR_NOTOURNAMENT = 14,
    ERROR_WRONGCOMMAND = 15,
    ERROR_WRONGPACKETHASH = 16
};

// The code's name ("ERROR_WRONGPASSWORD"); null for a code without one.
const char* ServerErrorName(int code);
