/*
 * Holds a device program's requirements and text together with its list of constant blocks, and
 * carries the list through the stream. A subclass constructor picks the class data by way of
 * SetClassData; streams carry only the kind and the constants. Loading takes two passes: Load
 * makes one empty slot per stored id, and Link later puts the object for each id into its slot.
 * The ids have no labels, so Load and Link must walk the slots in the same order. On destruction
 * the renderers still bound to the program are told to release it.
 */
#include "engine/scene/shader/Shader.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/render/Renderer.h"

#include <vector>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Shader, "Fm3.Shader", SceneObject)
FM3_IMPLEMENT_ABSTRACT_FACTORY(Shader)

const char* const ShaderProfileNames[ShaderProfileCount] = {"GL_ARB_vertex_program",
                                                            "GL_NV_vertex_program",
                                                            "GL_NV_vertex_program2",
                                                            "GL_NV_vertex_program3",
                                                            "GL_ARB_fragment_program",
                                                            "GL_NV_texture_shader",
                                                            "GL_NV_fragment_program",
                                                            "GL_NV_fragment_program2",
                                                            "invalid",
                                                            "invalid",
                                                            "invalid",
                                                            "invalid"};

// Codes 8 to 11 get "invalid" from the table itself, and codes such as -1 or 12 get it from the
// range test, so the result is not null for any code.
const char* GetShaderProfileName(int profile)
{
    return profile >= 0 && profile < ShaderProfileCount ? ShaderProfileNames[profile] : "invalid";
}

// Zero is also the code of a real profile, so a zero profile does not by itself mean that no class
// data was taken. The text stays null until SetClassData runs.
Shader::Shader(int programKind)
    : kind(programKind), programProfile(0), parameterLimit(0), instructionCount(0), extraLimit1(0),
      extraLimit2(0), tempRegisters(0), programText(nullptr), constants(1, 1), bindings(1, 1)
{
}

// The body runs before the members are destroyed, so the text, constants and bindings still exist
// while the renderers let go. The subclass part is already gone by then, and virtual calls made
// from ReleaseProgram end at this class.
Shader::~Shader()
{
    // Each release removes the renderer's own binding, so the renderers are
    // taken from the list as it is now.
    std::vector<Renderer*> holders;
    for (int i = 0; i < bindings.GetQuantity(); ++i)
    {
        if (bindings[i] && bindings[i]->GetRenderer())
            holders.push_back(bindings[i]->GetRenderer());
    }
    for (Renderer* renderer : holders)
    {
        // Asked afresh each time, because an earlier release may have removed this renderer's
        // binding too.
        if (bindings.Find(renderer))
            renderer->ReleaseProgram(this);
    }
}

// The choice is made once, from the renderer kind at the time of the call. A later change of
// CurrentRendererKind does not reach shaders that already exist.
void Shader::SetClassData(const ClassData (&table)[3])
{
    // Kind 1 takes entry 1, while -1 or 5 takes entry 2, so the index stays inside the three
    // entries.
    const int entry = CurrentRendererKind >= 0 && CurrentRendererKind <= 2 ? CurrentRendererKind : 2;
    const ClassData& data = table[entry];
    programProfile = data.programProfile;
    parameterLimit = data.parameterLimit;
    instructionCount = data.instructionCount;
    extraLimit1 = data.extraLimit1;
    extraLimit2 = data.extraLimit2;
    tempRegisters = data.tempRegisters;
    // Only the pointer is kept, so the table's text must outlive the shader, as a string literal
    // does.
    programText = data.programText;
}

// Null can also mean an empty slot inside the list, for example one whose link could not be
// resolved.
ShaderConstant* Shader::GetConstant(int i) const
{
    return i >= 0 && i < constants.GetQuantity() ? constants[i].Get() : nullptr;
}

void Shader::AppendConstant(ShaderConstant* constant)
{
    constants.Append(Pointer<ShaderConstant>(constant));
}

void Shader::RemoveAllConstants()
{
    constants.RemoveAll();
}

// The first match ends the search, so of two constants with the same name the earlier one is
// returned.
Object* Shader::FindObjectNamed(const String& objectName)
{
    if (Object* found = SceneObject::FindObjectNamed(objectName))
        return found;
    for (int i = 0; i < constants.GetQuantity(); ++i)
    {
        if (!constants[i])
            continue;
        if (Object* found = constants[i]->FindObjectNamed(objectName))
            return found;
    }
    return nullptr;
}

void Shader::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    SceneObject::CollectObjectsNamed(objectName, found);
    for (int i = 0; i < constants.GetQuantity(); ++i)
    {
        if (constants[i])
            constants[i]->CollectObjectsNamed(objectName, found);
    }
}

void Shader::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    // Read into a local first, so that a failed read leaves the old kind in place.
    std::int32_t loadedKind = 0;
    if (!stream.ReadValue4(loadedKind))
        return;
    kind = loadedKind;
    int count = 0;
    if (!stream.ReadCount(count, 4))
    {
        Log::Error("Shader::Load %s: bad constant count", GetName().GetText());
        return;
    }
    constants.RemoveAll();
    constants.SetCapacity(count > 0 ? count : 1, false);
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t id = 0;
        if (!stream.ReadValue4(id))
            return;
        // The id is kept for Link, and the empty slot below stands for it. One slot per id keeps
        // the two passes in step.
        if (record)
            record->AddId(id);
        constants.Append(Pointer<ShaderConstant>());
    }
}

// Must run after Load has made the slots. The SceneObject part takes its own ids first, and a
// subclass takes its ids after the constants.
void Shader::Link(Stream& stream, StreamLink* record)
{
    SceneObject::Link(stream, record);
    if (!record)
        return;
    for (int i = 0; i < constants.GetQuantity(); ++i)
    {
        // An id is taken for each slot even when no object comes back; skipping one would shift
        // all later slots to the wrong object.
        Object* target = stream.GetLinkedObject(record->GetNextId());
        // An id in a stream can name an object of any type, so the type is checked before the
        // static_cast below. A wrong one is logged and leaves the slot empty.
        if (target && !target->IsKindOf(ShaderConstant::ClassType()))
        {
            Log::Error("Shader::Link %s: constant %d is a %s", GetName().GetText(), i,
                       target->GetType()->GetName());
            target = nullptr;
        }
        constants[i] = static_cast<ShaderConstant*>(target);
    }
}

// A false from the SceneObject part stops before the constants are visited, and subclasses pass
// the same answer on. What a constant itself returns does not change the result.
bool Shader::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!SceneObject::Register(stream, owner, streamName))
        return false;
    for (int i = 0; i < constants.GetQuantity(); ++i)
    {
        if (constants[i])
            constants[i]->Register(stream, this, streamName);
    }
    return true;
}

void Shader::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteValue4(kind);
    stream.WriteValue4(static_cast<std::int32_t>(constants.GetQuantity()));
    // An empty slot writes a link as well, since Load expects as many links as the count says.
    for (int i = 0; i < constants.GetQuantity(); ++i)
        stream.WriteLink(constants[i].Get());
}

int Shader::GetMemorySize() const
{
    // Adds only what this class has beyond SceneObject, and counts the pointer table by capacity,
    // not by use. The constants themselves are not included.
    return SceneObject::GetMemorySize() + static_cast<int>(sizeof(Shader) - sizeof(SceneObject)) +
           static_cast<int>(sizeof(void*)) * constants.GetMaxQuantity();
}

int Shader::GetStreamSize(const StreamFormatVersion& version) const
{
    // The 8 bytes are the kind and the count, so three constants add 8 + 12 = 20 bytes. This must
    // change together with Save.
    return SceneObject::GetStreamSize(version) + 8 + 4 * constants.GetQuantity();
}

} // namespace Fm3
