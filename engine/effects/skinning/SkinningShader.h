#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/shader/VertexShader.h"

namespace Fm3
{

class SkinningData;

// The vertex program that deforms a mesh by up to 70 bone matrices on the
// graphics card and lights it with one directional light. Its constants are
// built at the first update from its skinning data; bone b's first three
// matrix rows sit in registers 8 + 3b to 10 + 3b.
class SkinningShader : public VertexShader
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // The bones the register budget holds.
    static constexpr int MaxSkinningBones = 70;

    // The requirements and the text for the current renderer kind.
    SkinningShader();
    ~SkinningShader() override;

    SkinningData* GetSkinningData() const;
    void SetSkinningData(SkinningData* data);
    bool AreConstantsBuilt() const { return constantsBuilt; }

    // Once per frame before the mesh is drawn: builds the ten constants on
    // the first call, then copies the bone matrices into constant 0 (no more
    // bones than its block was built for). Nothing without skinning data.
    void UpdateConstants();

    // The VertexShader part, then the skinning data.
    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the VertexShader part: the link of the skinning
    // data. A load drops the data held before and the built constants.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    // The class data per renderer kind (OpenGL, Direct3D 9, null).
    static const ClassData ClassTable[3];

private:
    void BuildConstants();

    bool constantsBuilt;
    Pointer<SkinningData> skinningData;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SkinningShader)
