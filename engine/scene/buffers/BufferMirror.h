#pragma once

#include "engine/foundation/object/Pointer.h"

namespace Fm3
{

// A memory buffer and its optional hardware copy as an index or vertex
// interface keeps them, with the two flags that say which copy is newer.
// A view only: it refers to the interface's own members and lives for one
// call.
template <typename Buffer>
class BufferMirror
{
public:
    // The lock modes of both interfaces.
    static constexpr int Read = 0;
    static constexpr int Write = 1;

    BufferMirror(Pointer<Buffer>& memory, Pointer<Buffer>& hardware, bool& uploadPending, bool& hardwareNewer)
        : memory(memory), hardware(hardware), uploadPending(uploadPending), hardwareNewer(hardwareNewer)
    {
    }

    // The buffer a lock takes, by the access mode of what is locked (0
    // hardware read and write, 1 read from memory and written to the
    // hardware, 2 memory only). A pending upload is done before the hardware
    // copy is locked; a write to the hardware makes it the newer copy, one to
    // memory leaves an upload pending. The memory buffer must exist.
    Buffer* ChooseForLock(int lockMode, int accessMode)
    {
        if (hardware && lockMode == Read && accessMode == 0)
        {
            UploadIfPending();
            return hardware;
        }
        if (hardware && lockMode == Write && (accessMode == 0 || accessMode == 1))
        {
            UploadIfPending();
            hardwareNewer = true;
            return hardware;
        }
        if (lockMode == Write)
            uploadPending = true;
        return memory;
    }

    // Replaces the hardware copy; unless it is current already the next
    // synchronisation uploads into it.
    void SetHardware(Buffer* buffer, bool current)
    {
        hardware = buffer;
        hardwareNewer = false;
        if (!current)
            uploadPending = true;
    }

    // Brings the older copy up to date: the upload first, else the read-back.
    void Synchronize()
    {
        if (!hardware || !memory)
            return;
        if (uploadPending)
        {
            hardware->CopyFrom(memory);
            uploadPending = false;
        }
        else if (hardwareNewer)
        {
            memory->CopyFrom(hardware);
            hardwareNewer = false;
        }
    }

    void SetActiveQuantity(int n)
    {
        if (memory)
            memory->SetActiveQuantity(n);
        if (hardware)
            hardware->SetActiveQuantity(n);
    }

private:
    void UploadIfPending()
    {
        if (uploadPending)
        {
            hardware->CopyFrom(memory);
            uploadPending = false;
        }
    }

    Pointer<Buffer>& memory;
    Pointer<Buffer>& hardware;
    bool& uploadPending;
    bool& hardwareNewer;
};

} // namespace Fm3
