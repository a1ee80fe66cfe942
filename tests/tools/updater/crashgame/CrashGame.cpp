// Stands in for the game: writes "game.log" in the current folder (UTF-16
// with its byte-order mark, as the game writes it) and ends with exit code 3.
#include <cstdio>

int main()
{
    const char16_t text[] = u"\xFEFF" u"Starting System\r\n"
                            u"skier fell at gate 7 \u00fc\r\n"
                            u"ending with 3\r\n";
    std::FILE* log = std::fopen("game.log", "wb");
    if (!log)
        return 1;
    for (const char16_t* c = text; *c; ++c)
    {
        std::fputc(*c & 0xFF, log);
        std::fputc(*c >> 8, log);
    }
    std::fclose(log);
    return 3;
}
