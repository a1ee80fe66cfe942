// Transformation of point sets, composition of transformations and quaternion
// interpolation, against the same operations written with GLM (single
// precision).
#include "engine/foundation/math/Quaternionf.h"
#include "engine/scene/graph/Transformation.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <random>
#include <vector>

namespace
{

constexpr int PointCount = 1000000;

// A unit vector, as a rotation axis has to be: 0.2304 + 0.36 + 0.4096 = 1.
const Fm3::Vector3f axis(0.48f, 0.6f, 0.64f);
constexpr float angle = 0.7f;

// The fixed seed gives the engine's benchmark and the GLM one the same points.
std::vector<Fm3::Vector3f> RandomPoints()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    std::vector<Fm3::Vector3f> points(PointCount);
    for (Fm3::Vector3f& p : points)
        p = Fm3::Vector3f(value(random), value(random), value(random));
    return points;
}

// GLM matrices are column-major: element [c][r].
glm::mat3 ToGlm(const Fm3::Matrix3f& m)
{
    glm::mat3 g;
    for (int r = 0; r < 3; ++r)
    {
        // The indices swap places: m(0, 2) goes to g[2][0]. Copied without the swap, the matrix
        // would be transposed, which for a rotation means turning the other way.
        for (int c = 0; c < 3; ++c)
            g[c][r] = m(r, c);
    }
    return g;
}

// A rotation with a non-uniform scale and a translation.
Fm3::Transformation MakeTransformation()
{
    Fm3::Transformation t;
    t.SetRotate(Fm3::Matrix3f(axis, angle));
    t.SetScale(Fm3::Vector3f(1.5f, 0.5f, 2.0f));
    t.SetTranslate(Fm3::Vector3f(10.0f, -3.0f, 4.0f));
    return t;
}

void BM_ApplyForwardToPoints(benchmark::State& state)
{
    const std::vector<Fm3::Vector3f> in = RandomPoints();
    std::vector<Fm3::Vector3f> out(PointCount);
    const Fm3::Transformation t = MakeTransformation();
    for (auto _ : state)
    {
        t.ApplyForwardToPoints(PointCount, in.data(), out.data());
        // Makes the compiler treat the results in memory as used, so that the writes to out are
        // not optimised away.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_ApplyForwardToPoints)->Unit(benchmark::kMillisecond);

void BM_Glm_ApplyForwardToPoints(benchmark::State& state)
{
    const std::vector<Fm3::Vector3f> source = RandomPoints();
    std::vector<glm::vec3> in(PointCount), out(PointCount);
    // The points are converted before the timed loop, so only the transformation itself is
    // measured.
    for (int i = 0; i < PointCount; ++i)
        in[static_cast<std::size_t>(i)] =
            glm::vec3(source[static_cast<std::size_t>(i)].x, source[static_cast<std::size_t>(i)].y,
                      source[static_cast<std::size_t>(i)].z);
    const Fm3::Transformation t = MakeTransformation();
    const glm::mat3 rotate = ToGlm(t.GetRotate());
    const glm::vec3 scale(t.GetScale().x, t.GetScale().y, t.GetScale().z);
    const glm::vec3 translate(t.GetTranslate().x, t.GetTranslate().y, t.GetTranslate().z);
    for (auto _ : state)
    {
        // Scale comes first, then rotation, then translation. The point (2, 2, 2) is scaled to (3,
        // 1, 4), rotated, and then moved by (10, -3, 4).
        for (int i = 0; i < PointCount; ++i)
            out[static_cast<std::size_t>(i)] = rotate * (scale * in[static_cast<std::size_t>(i)]) + translate;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_Glm_ApplyForwardToPoints)->Unit(benchmark::kMillisecond);

// Parent with a uniform scale times a child with a non-uniform one, as the
// world update composes them.
void BM_Product(benchmark::State& state)
{
    Fm3::Transformation parent;
    parent.SetRotate(Fm3::Matrix3f(axis, angle));
    // The uniform scale is what lets the result be a rotation, a scale and a translation again: a
    // single factor can be moved past the child's rotation, three different ones in general
    // cannot.
    parent.SetUniformScale(2.0f);
    parent.SetTranslate(Fm3::Vector3f(1.0f, 2.0f, 3.0f));
    const Fm3::Transformation child = MakeTransformation();
    Fm3::Transformation world;
    for (auto _ : state)
    {
        // Handing out the address makes the compiler assume that parent may have changed, so the
        // product is not computed once and reused.
        benchmark::DoNotOptimize(&parent);
        world.Product(parent, child);
        benchmark::DoNotOptimize(&world);
    }
}
BENCHMARK(BM_Product);

void BM_Glm_Product(benchmark::State& state)
{
    // The parent's values repeat those of BM_Product and have to be changed together with them, or
    // the two timings no longer compare the same work.
    const glm::mat3 parentRotate = ToGlm(Fm3::Matrix3f(axis, angle));
    const float parentScale = 2.0f;
    const glm::vec3 parentTranslate(1.0f, 2.0f, 3.0f);
    const Fm3::Transformation child = MakeTransformation();
    const glm::mat3 childRotate = ToGlm(child.GetRotate());
    const glm::vec3 childScale(child.GetScale().x, child.GetScale().y, child.GetScale().z);
    const glm::vec3 childTranslate(child.GetTranslate().x, child.GetTranslate().y, child.GetTranslate().z);
    glm::mat3 rotate;
    glm::vec3 translate, scale;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&parentRotate);
        // The child's rotation stands on the right because it acts on a point first.
        rotate = parentRotate * childRotate;
        // The child's offset lies in the parent's space, so it is rotated and scaled by the parent
        // before the parent's own offset is added.
        translate = parentScale * (parentRotate * childTranslate) + parentTranslate;
        // With these values the scale becomes 2 * (1.5, 0.5, 2) = (3, 1, 4).
        scale = parentScale * childScale;
        benchmark::DoNotOptimize(&rotate);
        benchmark::DoNotOptimize(&translate);
        benchmark::DoNotOptimize(&scale);
    }
}
BENCHMARK(BM_Glm_Product);

void BM_Slerp(benchmark::State& state)
{
    Fm3::Quaternionf p, q, result;
    p.FromRotationMatrix(Fm3::Matrix3f(axis, 0.3f));
    // This axis has unit length too: 0.36 + 0.64 = 1.
    q.FromRotationMatrix(Fm3::Matrix3f(Fm3::Vector3f(0.0f, 0.6f, 0.8f), 2.1f));
    float t = 0.0f;
    for (auto _ : state)
    {
        // The parameter climbs in steps of 0.001 and returns to 0 once it passes 1, so about a
        // thousand iterations sweep the whole arc and no two neighbouring ones ask for the same
        // result.
        t += 0.001f;
        if (t > 1.0f)
            t = 0.0f;
        result.Slerp(t, p, q);
        benchmark::DoNotOptimize(&result);
    }
}
BENCHMARK(BM_Slerp);

void BM_Glm_Slerp(benchmark::State& state)
{
    // The same axes and angles as in BM_Slerp. The dot product of p and q is about 0.605: being
    // positive, it needs no sign change for the shorter arc, and it is far enough below 1 that
    // glm::slerp does not fall back to linear interpolation.
    const glm::quat p = glm::angleAxis(0.3f, glm::vec3(0.48f, 0.6f, 0.64f));
    const glm::quat q = glm::angleAxis(2.1f, glm::vec3(0.0f, 0.6f, 0.8f));
    glm::quat result;
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 0.001f;
        if (t > 1.0f)
            t = 0.0f;
        // GLM takes the parameter last: 0 gives p and 1 gives q.
        result = glm::slerp(p, q, t);
        benchmark::DoNotOptimize(&result);
    }
}
BENCHMARK(BM_Glm_Slerp);

} // namespace
