#pragma once

#include "engine/foundation/object/Main.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/SceneObject.h"

namespace Fm3
{

// A render state that applies to a whole subtree: attached to spatial
// objects, pushed down the hierarchy per kind and gathered into each
// geometry's current states. The kind number is the index of the kind in
// every per-kind array.
class GlobalState : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    enum Kind
    {
        Alpha = 0,
        Cull,
        Dither,
        Fog,
        Material,
        Shade,
        Wireframe,
        ZBuffer,
        StencilBuffer,
        Color,
        Shadow,
        KindCount
    };

    // Comparison functions of the alpha, depth and stencil tests.
    enum Compare
    {
        CompareNever = 0,
        CompareLess,
        CompareEqual,
        CompareLessEqual,
        CompareGreater,
        CompareNotEqual,
        CompareGreaterEqual,
        CompareAlways
    };

    ~GlobalState() override;

    virtual int GetStateType() const = 0;

    // The default-state table: one default-constructed state per kind, filled
    // before main and emptied after it. Null for a kind outside 0..10 and
    // while the table has no entry.
    static GlobalState* GetDefault(int kind)
    {
        return kind >= 0 && kind < KindCount ? msDefaults[kind] : nullptr;
    }
    static void SetDefault(int kind, GlobalState* state);
    // What a state slot stands for: the state itself, or the default of its
    // kind when the slot is empty.
    static GlobalState* OrDefault(GlobalState* state, int kind) { return state ? state : GetDefault(kind); }

protected:
    GlobalState();

private:
    // Plain copies of the table's entries, read on every draw; the table
    // holds the references. Zero before any initialiser runs.
    static inline GlobalState* msDefaults[KindCount] = {};
};

// Queues, once per kind, the initialiser that stores a default-constructed
// state in the default-state table (priority 2) and the terminator that
// releases it.
template <typename T>
class DefaultStateRegistration
{
public:
    static bool Register()
    {
        static bool queued = false;
        if (!queued)
        {
            Main::AddInitializer(&Initialize, 2);
            Main::AddTerminator(&Terminate);
            queued = true;
        }
        return true;
    }
    static void Initialize() { GlobalState::SetDefault(T::KIND, new T); }
    static void Terminate() { GlobalState::SetDefault(T::KIND, nullptr); }
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::GlobalState)

// Declares the common operations of one state kind inside its class body.
#define FM3_DECLARE_GLOBAL_STATE(cls, kind)                                                                  \
    FM3_DECLARE_TYPE                                                                                         \
    FM3_DECLARE_FACTORY                                                                                      \
public:                                                                                                      \
    static constexpr int KIND = kind;                                                                        \
    cls();                                                                                                   \
    ~cls() override;                                                                                         \
    int GetStateType() const override                                                                        \
    {                                                                                                        \
        return KIND;                                                                                         \
    }                                                                                                        \
    void Load(::Fm3::Stream& stream, ::Fm3::StreamLink* record) override;                                    \
    void Save(::Fm3::Stream& stream) override;                                                               \
    int GetMemorySize() const override;                                                                      \
    int GetStreamSize(const ::Fm3::StreamFormatVersion& version) const override;

// In the kind's source unit: type, factory and default-state registration.
#define FM3_IMPLEMENT_GLOBAL_STATE(cls, typeName)                                                            \
    FM3_IMPLEMENT_TYPE(cls, typeName, ::Fm3::GlobalState)                                                    \
    FM3_IMPLEMENT_FACTORY(cls)                                                                               \
    [[maybe_unused]] static const bool FM3_RTTI_CONCAT(fm3DefaultState, __COUNTER__) =                       \
        ::Fm3::DefaultStateRegistration<cls>::Register();
