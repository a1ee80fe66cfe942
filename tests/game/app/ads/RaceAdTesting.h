#pragma once

// Test support for the race ads: an owner with a camera of its own, meshes
// built from positions, texture coordinates and indices, and a capture of
// the log lines with their category.

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/LogWriter.h"
#include "engine/foundation/math/Matrix4f.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/texture/StaticImageDefinition.h"
#include "engine/scene/texture/Texture.h"
#include "game/app/ads/AdLogCategories.h"
#include "game/app/ads/RaceAdOwner.h"

#include <cstdint>
#include <string>
#include <vector>

namespace RaceAdTesting
{

// Looks from the origin down -z through a frustum a unit wide and high at
// distance 1, from 1 to 1000; an object at distance d covers (w h / d^2) of
// the screen.
class Owner : public RaceAdOwner
{
public:
    Owner() : camera(new Fm3::PerspectiveCamera)
    {
        camera->SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 1000.0f);
        Look(Fm3::Vector3f(0.0f, 0.0f, 0.0f), Fm3::Vector3f(0.0f, 0.0f, -1.0f));
    }

    // The camera at the location looking along the direction (not along y).
    void Look(const Fm3::Vector3f& location, Fm3::Vector3f direction)
    {
        direction.Normalize();
        Fm3::Vector3f right = direction.Cross(Fm3::Vector3f(0.0f, 1.0f, 0.0f));
        right.Normalize();
        const Fm3::Vector3f up = right.Cross(direction);
        camera->SetLocation(location);
        camera->SetAxes(right, up, direction);
        camera->UpdateTransformsAndBounds(0.0, true);
        float l, r, b, t, n, f;
        camera->GetFrustum(l, r, b, t, n, f);
        projection = Fm3::Matrix4f();
        projection(0, 0) = 2.0f * n / (r - l);
        projection(0, 2) = (r + l) / (r - l);
        projection(1, 1) = 2.0f * n / (t - b);
        projection(1, 2) = (t + b) / (t - b);
        projection(2, 2) = -(f + n) / (f - n);
        projection(2, 3) = -2.0f * f * n / (f - n);
        projection(3, 2) = -1.0f;
    }

    Fm3::Camera* GetAdCamera() const override { return camera; }
    const Fm3::Matrix4f& GetAdProjection() const override { return projection; }
    float GetMinimumAdSize() const override { return 0.001f; }
    float GetMaximumAdDistanceSquared() const override { return 90000.0f; }
    float GetMinimumAdPart() const override { return 0.8f; }
    bool IsAdDebugDisplayOn() const override { return debugDisplay; }
    Fm3::String GetAdGroupName(int group) const override
    {
        return group == 3 ? Fm3::String("bank") : Fm3::String();
    }

    Fm3::Pointer<Fm3::PerspectiveCamera> camera;
    Fm3::Matrix4f projection;
    bool debugDisplay = false;
};

inline Fm3::Vector3fArray* Positions(const std::vector<Fm3::Vector3f>& points)
{
    auto* block =
        static_cast<Fm3::Vector3f*>(Fm3::SystemCalls::Allocate(sizeof(Fm3::Vector3f) * points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        block[i] = points[i];
    return new Fm3::Vector3fArray(static_cast<int>(points.size()), block);
}

inline Fm3::Vector2fArray* Coordinates(const std::vector<Fm3::Vector2f>& points)
{
    auto* block =
        static_cast<Fm3::Vector2f*>(Fm3::SystemCalls::Allocate(sizeof(Fm3::Vector2f) * points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        block[i] = points[i];
    return new Fm3::Vector2fArray(static_cast<int>(points.size()), block);
}

inline Fm3::IntArray* Indices(const std::vector<std::int32_t>& values)
{
    auto* block =
        static_cast<std::int32_t*>(Fm3::SystemCalls::Allocate(sizeof(std::int32_t) * values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        block[i] = values[i];
    return new Fm3::IntArray(static_cast<int>(values.size()), block);
}

// An effect whose second texture shows the image (coordinate set 1), the
// first another one (set 0, all coordinates far off the ad).
inline Fm3::Effect* EffectShowing(Fm3::SceneObject* image, const std::vector<Fm3::Vector2f>& coordinates)
{
    auto* effect = new Fm3::Effect;
    effect->AppendTexture(new Fm3::Texture(new Fm3::StaticImageDefinition));
    effect->AppendTextureCoordinates(
        Coordinates(std::vector<Fm3::Vector2f>(coordinates.size(), Fm3::Vector2f(0.5f, 0.5f))));
    effect->AppendTexture(new Fm3::Texture(image));
    effect->AppendTextureCoordinates(Coordinates(coordinates));
    return effect;
}

// The lines written while it is installed, as "category|message" (the
// category empty for the default one), with the level of "adstatistics"
// raised so that its information lines pass.
class CategoryLines
{
    class Writer : public Fm3::LogWriter
    {
    public:
        explicit Writer(std::vector<std::string>& target) : target(target) {}
        void Write(const char16_t* line) override
        {
            std::string text;
            for (const char16_t* p = line; *p; ++p)
                text += *p < 0x80 ? static_cast<char>(*p) : '?';
            text.erase(0, text.find('|') + 1);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            target.push_back(text);
        }

    private:
        std::vector<std::string>& target;
    };

public:
    CategoryLines() : level(Fm3::AdStatisticsLogCategory.GetLevel()), writer(new Writer(lines))
    {
        Fm3::AdStatisticsLogCategory.SetLevel(3);
        Fm3::LogWriter::Install(writer);
    }
    // Removing the writer frees it.
    ~CategoryLines()
    {
        Fm3::LogWriter::Install(nullptr);
        Fm3::AdStatisticsLogCategory.SetLevel(level);
    }
    CategoryLines(const CategoryLines&) = delete;
    CategoryLines& operator=(const CategoryLines&) = delete;

    std::vector<std::string> lines;

private:
    int level;
    Writer* writer;
};

} // namespace RaceAdTesting
