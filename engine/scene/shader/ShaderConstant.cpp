/*
 * Stores a block of four-float registers in one heap buffer that the constant owns, and moves it
 * to and from the stream. The constructor and Load both get their buffer from Resize, which keeps
 * count and buffer in agreement: a count above zero means that the buffer exists.
 */
#include "engine/scene/shader/ShaderConstant.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"

#include <cstring>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ShaderConstant, "Fm3.ShaderConstant", SceneObject)
FM3_IMPLEMENT_FACTORY(ShaderConstant)

ShaderConstant::ShaderConstant()
    : constantType(Unassigned), option(-1), firstRegister(0), registerCount(0), registerData(nullptr)
{
}

// The buffer pointer and the count start empty because Resize frees the old buffer before it makes
// a new one.
ShaderConstant::ShaderConstant(int type, int optionValue, int first, int count)
    : constantType(type), option(optionValue), firstRegister(first), registerCount(0), registerData(nullptr)
{
    Resize(count);
}

ShaderConstant::~ShaderConstant()
{
    SystemCalls::Deallocate(registerData);
}

// Old contents are lost, not carried over. The count is set last, so a failed allocation leaves an
// empty block.
void ShaderConstant::Resize(int count)
{
    SystemCalls::Deallocate(registerData);
    registerData = nullptr;
    registerCount = 0;
    if (count <= 0)
        return;
    // Four floats of 4 bytes make 16 per register, so 3 registers take 48 bytes.
    const std::size_t bytes = 16 * static_cast<std::size_t>(count);
    registerData = static_cast<float*>(SystemCalls::Allocate(bytes));
    if (!registerData)
        return;
    std::memset(registerData, 0, bytes);
    registerCount = count;
}

void ShaderConstant::SetRegisterData(int index, float x, float y, float z, float w)
{
    if (index < 0 || index >= registerCount || !registerData)
        return;
    // Register 2 of the block starts at float 8 and ends at float 11.
    float* target = registerData + 4 * index;
    target[0] = x;
    target[1] = y;
    target[2] = z;
    target[3] = w;
}

void ShaderConstant::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    std::int32_t values[3] = {};
    if (!stream.ReadValues4(3, values))
        return;
    int count = 0;
    if (!stream.ReadCount(count, 16))
    {
        Log::Error("ShaderConstant::Load %s: bad register count", GetName().GetText());
        return;
    }
    // The fields change only once the count has been read, so a bad header leaves the constant as
    // it was.
    constantType = values[0];
    option = values[1];
    firstRegister = values[2];
    Resize(count);
    if (count > 0 && !registerData)
    {
        Log::Error("ShaderConstant::Load %s: no memory for %d registers", GetName().GetText(), count);
        // The register floats are still unread here, and whatever is read next would take them for
        // its own data.
        stream.Fail();
        return;
    }
    if (registerCount > 0)
        stream.ReadValues4(4 * registerCount, registerData);
}

void ShaderConstant::Save(Stream& stream)
{
    SceneObject::Save(stream);
    const std::int32_t values[4] = {constantType, option, firstRegister, registerCount};
    stream.WriteValues4(4, values);
    if (registerCount > 0)
        stream.WriteValues4(4 * registerCount, registerData);
}

int ShaderConstant::GetMemorySize() const
{
    return SceneObject::GetMemorySize() + static_cast<int>(sizeof(ShaderConstant) - sizeof(SceneObject)) +
           16 * registerCount;
}

int ShaderConstant::GetStreamSize(const StreamFormatVersion& version) const
{
    // Four header values take 16 bytes, so a block of two registers adds 48.
    return SceneObject::GetStreamSize(version) + 16 + 16 * registerCount;
}

} // namespace Fm3
