#pragma once

#include "compat/media/MediaHeader.h"

#include <string>

namespace Fm3
{

// Changes the header of an ASF file: Open reads the header, the header
// interface changes it in memory, and Flush or Close write the file again
// (its packets copied as they are) with the changed header in its place.
class AsfMetadataEditor final : public IWMMetadataEditor, public IWMHeaderInfo3
{
public:
    AsfMetadataEditor();

    HRESULT QueryInterface(InterfaceId id, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT Open(const char16_t* fileName) override;
    HRESULT Close() override;
    HRESULT Flush() override;

    HRESULT GetAttributeByName(std::uint16_t* stream, const char16_t* name, WMT_ATTR_DATATYPE* type,
                               std::uint8_t* value, std::uint16_t* length) override;
    HRESULT SetAttribute(std::uint16_t stream, const char16_t* name, WMT_ATTR_DATATYPE type,
                         const std::uint8_t* value, std::uint16_t length) override;
    HRESULT GetMarkerCount(std::uint16_t* count) override;
    HRESULT GetMarker(std::uint16_t index, char16_t* name, std::uint16_t* nameLength, std::uint64_t* time) override;
    HRESULT AddMarker(const char16_t* name, std::uint64_t time) override;
    HRESULT GetScriptCount(std::uint16_t* count) override;
    HRESULT GetScript(std::uint16_t index, char16_t* type, std::uint16_t* typeLength, char16_t* command,
                      std::uint16_t* commandLength, std::uint64_t* time) override;
    HRESULT AddScript(const char16_t* type, const char16_t* command, std::uint64_t time) override;
    HRESULT GetCodecInfoCount(std::uint32_t* count) override;
    HRESULT GetCodecInfo(std::uint32_t index, std::uint16_t* nameLength, char16_t* name,
                         std::uint16_t* descriptionLength, char16_t* description, WMT_CODEC_INFO_TYPE* type,
                         std::uint16_t* dataLength, std::uint8_t* data) override;
    HRESULT AddCodecInfo(const char16_t* name, const char16_t* description, WMT_CODEC_INFO_TYPE type,
                         std::uint16_t dataLength, const std::uint8_t* data) override;

private:
    ~AsfMetadataEditor() override = default;
    // Writes the file again with the header; the original stays when that fails.
    HRESULT Rewrite();

    std::atomic<std::uint32_t> references{1};
    std::string fileName; // empty while no file is open
    MediaHeader header;
    bool changed = false;
};

} // namespace Fm3
