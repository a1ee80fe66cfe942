/*
 * Brings together the headers and the single set-up call that tests of shader and skinning streams
 * share. MakeArray is passed on from the animation helpers, so that tests can reach it through
 * this namespace.
 */
#pragma once

// Factories and arrays for the effects tests.

#include "engine/effects/skinning/SkinningController.h"
#include "engine/effects/skinning/SkinningData.h"
#include "engine/effects/skinning/SkinningEffect.h"
#include "engine/effects/skinning/SkinningShader.h"
#include "engine/scene/AnimationTestSupport.h"
#include "engine/scene/SceneTestSupport.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector4fArray.h"
#include "engine/scene/effect/ShaderEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/shader/PixelShader.h"
#include "engine/scene/shader/ShaderConstant.h"
#include "engine/scene/shader/VertexBlendingShader.h"
#include "engine/scene/shader/VertexShader.h"

namespace EffectsTesting
{

using namespace Fm3;

// Enters the factories the shader and skinning streams need, as the
// start-up does; repeated calls change nothing.
inline void InstallEffectsFactories()
{
    // The animation helper enters its own set, and the calls below add the mesh, array, shader and
    // skinning classes on top. Run this before loading a stream that holds them; a further class
    // used in such streams needs its own call here.
    AnimationTesting::InstallAnimationFactories();
    TriMesh::InitializeFactory();
    Vector2fArray::InitializeFactory();
    Vector4fArray::InitializeFactory();
    ShaderConstant::InitializeFactory();
    VertexShader::InitializeFactory();
    PixelShader::InitializeFactory();
    VertexBlendingShader::InitializeFactory();
    ShaderEffect::InitializeFactory();
    SkinningEffect::InitializeFactory();
    SkinningShader::InitializeFactory();
    SkinningData::InitializeFactory();
    SkinningController::InitializeFactory();
}

using AnimationTesting::MakeArray;

} // namespace EffectsTesting
