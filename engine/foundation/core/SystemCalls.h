#pragma once

#include <cstddef>
#include <cstdio>

namespace Fm3
{

class StringList;

// Thin wrappers over the C runtime used across the engine. Each carries one
// decision: bounded copies refuse instead of overflowing, allocation returns
// null instead of throwing, loads report missing files through their result.
class SystemCalls
{
public:
    // C-heap allocation; null when memory is exhausted.
    static void* Allocate(std::size_t size);
    // Frees a block from Allocate; null is allowed.
    static void Deallocate(void* block);

    static bool RemoveFile(const char* path);
    // Null on failure (or a null path or mode).
    static std::FILE* Fopen(const char* path, const char* mode);
    // -1 when file or format is null, else the count of bytes written.
    static int Fprintf(std::FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Flushes, then closes; 0 on success, EOF when either step failed.
    static int Fclose(std::FILE* file);

    // Copies count bytes into a destination of the given capacity. Returns the
    // destination, or null when count exceeds capacity or a pointer is null.
    static void* Memcpy(void* destination, std::size_t capacity, const void* source, std::size_t count);
    // Formats into buffer of size bytes. -1 when buffer, size or format is
    // missing, or when the text does not fit (the buffer then holds "").
    static int Sprintf(char* buffer, std::size_t size, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // Bounded copy, append and copy of at most count characters. Each returns
    // buffer, or null (leaving buffer untouched) when the result with its
    // terminator does not fit in size bytes or a pointer is null.
    static char* Strcpy(char* buffer, std::size_t size, const char* text);
    static char* Strcat(char* buffer, std::size_t size, const char* text);
    static char* Strncpy(char* buffer, std::size_t size, const char* text, std::size_t count);

    // Re-entrant tokenizer. Pass the text on the first call and null after;
    // the position is kept in *cursor. A token that starts with '"' runs over
    // delimiters up to a '"' followed by a delimiter (or the end) and is
    // returned without its quotes. Null when no token is left. The text is
    // modified in place.
    static char* Strtok(char* text, const char* delimiters, char** cursor);

    // Reads a whole file into a new buffer (at least one byte long, freed by
    // the caller with Deallocate). A missing file gives size -1, a file that
    // cannot be opened or read size 0; both give a null buffer and false.
    // Only a regular file of at most maxSize bytes (less than 2 GiB) is
    // read, and opening it never blocks: a folder, a named pipe or a device
    // in its place, or a larger file, is refused with an error in the log.
    static bool Load(const char* path, char*& buffer, int& size, int maxSize = 0x7FFFFFFE);

    // Copy count values of 1, 2, 4 or 8 bytes between a byte buffer and typed
    // values; the byte buffer is little-endian. Return the bytes copied.
    static int ReadBlock1(const void* source, int count, void* values);
    static int ReadBlock2(const void* source, int count, void* values);
    static int ReadBlock4(const void* source, int count, void* values);
    static int ReadBlock8(const void* source, int count, void* values);
    static int WriteBlock4(void* destination, int count, const void* values);
    static int WriteBlock8(void* destination, int count, const void* values);

    // Appends the call-stack report of the current thread to list. With a
    // fault context (frame not null) the report names the fault address and
    // starts at the faulting frame when the unwinder reaches it.
    static void DumpCallStack(StringList& list, const void* faultAddress, const void* frame);
};

} // namespace Fm3
