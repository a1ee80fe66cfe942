#pragma once

#include "engine/network/http/HTTPBodySink.h"

#include <atomic>
#include <string>

namespace Fm3
{

// The file a packet's download is written into as it arrives, so that the
// packet is never held in memory: made new when this is made (whatever lay
// at its name removed first, a link not followed), emptied again when an
// answer begins, deleted when this goes. The connection's
// worker thread writes it.
class PacketDownloadFile : public HTTPBodySink
{
public:
    explicit PacketDownloadFile(std::string path);
    ~PacketDownloadFile() override;

    PacketDownloadFile(const PacketDownloadFile&) = delete;
    PacketDownloadFile& operator=(const PacketDownloadFile&) = delete;

    // Whether the file could be made.
    bool IsOpen() const { return descriptor >= 0; }
    // Whether a write failed (the disk full, ...), and its errno (also
    // when the file could not be made).
    bool HasFailed() const { return failed.load(); }
    int GetError() const { return error.load(); }
    const std::string& GetPath() const { return path; }

    bool beginBody() override;
    bool writeBody(const char* bytes, int length) override;

private:
    std::string path;
    int descriptor = -1;
    std::atomic<bool> failed{false};
    std::atomic<int> error{0};
};

} // namespace Fm3
