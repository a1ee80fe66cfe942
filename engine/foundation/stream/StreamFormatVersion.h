#pragma once

namespace Fm3
{

// The version carried in an object stream's header ("Frost Magic Object File
// 1.05"): one major digit and two minor digits. The stream writes 1.05; classes
// compare against older versions to read layouts that changed.
class StreamFormatVersion
{
public:
    StreamFormatVersion(int major, int minor) : major(major), minor(minor) {}

    // The version stated by a stream header: the text must be exactly 28
    // characters before its NUL and begin with "Frost Magic Object File ".
    // Anything else gives -1/-1. Never reads more than 29 bytes.
    static StreamFormatVersion Parse(const char* text);

    // The version every save writes.
    static StreamFormatVersion Current() { return StreamFormatVersion(1, 5); }

    bool IsValid() const { return major > 0 && major < 100 && minor >= 0 && minor < 100; }
    int GetMajor() const { return major; }
    int GetMinor() const { return minor; }
    bool IsOlderThan(const StreamFormatVersion& other) const
    {
        return major * 100 + minor < other.major * 100 + other.minor;
    }

private:
    int major;
    int minor;
};

} // namespace Fm3
