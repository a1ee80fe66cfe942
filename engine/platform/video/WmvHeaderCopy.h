#pragma once

#include "compat/media/MediaInterfaces.h"

namespace Fm3
{

// Fills the header of a joined video from the headers of its inputs: the
// descriptive attributes, codec list and scripts before the writer starts,
// the markers of every input once the file is written. Every failing call
// is logged in the "video" category; each step ends at its first failure
// and answers it (S_OK otherwise).
class WmvHeaderCopy
{
public:
    WmvHeaderCopy() = delete;

    // The file-wide attributes of the first input, and "_MyAttribute" of each
    // stream i from the stream numbered map[i] to the one numbered
    // map[streamCount + i].
    static HRESULT CopyAttributes(IWMHeaderInfo* source, IWMHeaderInfo* target, const std::uint16_t* map,
                                  std::uint32_t streamCount);
    // A missing attribute is skipped without a word.
    static HRESULT CopyAttribute(IWMHeaderInfo* source, IWMHeaderInfo* target, const char16_t* name,
                                 std::uint16_t sourceStream, std::uint16_t targetStream);
    static HRESULT CopyCodecInfo(IWMHeaderInfo* source, IWMHeaderInfo* target);
    // Each script at its time + offset (100 ns).
    static HRESULT CopyScripts(IWMHeaderInfo* target, IWMHeaderInfo* source, std::uint64_t offset);
    // Opens the written file in a metadata editor and adds the markers of
    // every input, each input's moved by the final clocks of the inputs
    // before it; the editor is closed in any case.
    static HRESULT CopyMarkers(const char16_t* fileName, IWMHeaderInfo* const* sources,
                               const std::uint64_t* clocks, int count);
    static HRESULT CopyInputMarkers(IWMHeaderInfo* source, IWMHeaderInfo* target, std::uint64_t offset);
};

} // namespace Fm3
