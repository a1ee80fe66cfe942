/*
 * Drives a debug camera with simulated keys, mouse buttons and mouse movement, and checks its
 * frustum, velocity, position and orientation. The fixture starts a test system whose input the
 * tests control; each test sets the held input, calls Update in steps of 0.01 seconds and reads
 * the camera back. Keys change a velocity that in turn moves the position, while mouse movement
 * acts directly on orientation or position, depending on the button.
 */
#include "engine/runtime/SystemDoubles.h"

#include "engine/runtime/debug/DebugCamera.h"
#include "engine/runtime/startup/CommandLine.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace Fm3;
using namespace SystemDoubles;

namespace
{

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Keys are held by character (the scan code of a character is its code);
// the mouse buttons are the pointer device's keys 0, 1 and 2.
class InputSystem : public TestSystem
{
public:
    using TestSystem::TestSystem;

    std::set<int> heldKeys;
    std::set<int> heldButtons;

    int ScanCodeFromChar(char16_t character) override { return character; }
    bool IsKeyDown(int keyId) override { return heldKeys.count(keyId) > 0; }
    // Key ids 19, 20 and 21 of device 1 become the codes 0, 1 and 2 kept in heldButtons; other
    // devices get -1.
    int GetScanCode(int device, int keyId) override { return device == 1 ? keyId - 19 : -1; }
    bool IsDeviceKeyDown(int device, int scanCode) override
    {
        return device == 1 && heldButtons.count(scanCode) > 0;
    }
};

// Lets a test write the inherited mouseDelta directly, with x at index 0 and y at index 1.
class MouseApplication : public TestApplication
{
public:
    using TestApplication::TestApplication;
    void SetMouse(float x, float y)
    {
        mouseDelta[0] = x;
        mouseDelta[1] = y;
    }
};

class DebugCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system = std::make_unique<InputSystem>(&journal);
        ASSERT_TRUE(system->Startup(new MemoryFileIO, commandLine, nullptr, nullptr, &application));
        camera = std::make_unique<DebugCamera>(1.0f, 500.0f);
    }
    void TearDown() override
    {
        // Reverses the order of SetUp, so the camera does not outlive the system it was built
        // under.
        camera.reset();
        system.reset();
    }

    void Run(int updates)
    {
        for (int i = 0; i < updates; ++i)
            camera->Update(0.01);
    }

    Journal journal;
    CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    MouseApplication application{&journal};
    std::unique_ptr<InputSystem> system;
    std::unique_ptr<DebugCamera> camera;
};

} // namespace

TEST_F(DebugCameraTest, BuildsItsFrustumAndKeepsItOnFarChanges)
{
    float rMin, rMax, uMin, uMax, dMin, dMax;
    camera->GetCamera()->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    // The half width 0.55 and half height 0.4125 stand in the ratio 4:3.
    EXPECT_EQ(rMin, -0.55f);
    EXPECT_EQ(rMax, 0.55f);
    EXPECT_EQ(uMin, -0.4125f);
    EXPECT_EQ(uMax, 0.4125f);
    EXPECT_EQ(dMin, 1.0f);
    EXPECT_EQ(dMax, 500.0f);
    // Only the far distance may change. The side bounds are compared exactly, so even a small
    // rounding difference in them would fail.
    camera->SetFarDistance(2000.0f);
    float r2Min, r2Max, u2Min, u2Max, d2Min, d2Max;
    camera->GetCamera()->GetFrustum(r2Min, r2Max, u2Min, u2Max, d2Min, d2Max);
    EXPECT_EQ(r2Min, rMin);
    EXPECT_EQ(r2Max, rMax);
    EXPECT_EQ(u2Min, uMin);
    EXPECT_EQ(u2Max, uMax);
    EXPECT_EQ(d2Min, dMin);
    EXPECT_EQ(d2Max, 2000.0f);
}

TEST_F(DebugCameraTest, KeysAccelerateInCameraAxesAndReleaseDamps)
{
    // W for one second at 100 updates per second: 50 units per second
    // forward, along the view direction.
    system->heldKeys = {'W'};
    Run(100);
    // Each update adds 0.5 to the speed, which is 50 * 0.01, so 100 updates reach 50. Forward is
    // the negative z axis.
    ExpectNear(camera->GetVelocity(), Vector3f(0, 0, -50), 1e-3f);
    EXPECT_TRUE(camera->GetKeyState(3));
    const float travelled = -camera->GetPosition().z;
    // The speed grows before the position moves, so the first update already travels 0.5 * 0.01
    // and the total is 25.25. Moving first would give 24.75.
    EXPECT_NEAR(travelled, 0.5f * 0.01f * 50.0f * 101.0f, 1e-2f); // 0.5 + 1.0 + ... + 50.0, times dt
    ExpectNear(camera->GetCamera()->GetLocation(), camera->GetPosition());

    // Released: each update takes 5 * dt of the speed away.
    system->heldKeys.clear();
    Run(1);
    EXPECT_NEAR(camera->GetVelocity().z, -50.0f * 0.95f, 1e-3f);

    struct Case
    {
        std::set<int> keys;
        Vector3f direction;
    };
    // Opposite keys do not cancel out: the one read later replaces the direction of the earlier
    // one.
    const Case cases[] = {
        {{'A', 'D'}, Vector3f(1, 0, 0)},                                   // D is read after A
        {{'W', 'S'}, Vector3f(0, 0, -1)},                                  // W after S
        {{'C', 'V'}, Vector3f(0, -1, 0)},                                  // V after C
        {{'C'}, Vector3f(0, 1, 0)},       {{'Q', 'E'}, Vector3f(0, 0, 0)}, // only recorded
    };
    for (const Case& c : cases)
    {
        // A new camera starts at rest, so a single update leaves one step of 0.5 along the
        // expected direction.
        DebugCamera fresh(1.0f, 100.0f);
        system->heldKeys = c.keys;
        fresh.Update(0.01);
        ExpectNear(fresh.GetVelocity(), 0.5f * c.direction);
    }
}

TEST_F(DebugCameraTest, MouseTurnsOnlyWithTheLeftButton)
{
    const Matrix3f start = camera->GetOrientation();
    application.SetMouse(0.2f, -0.1f);
    // W keeps the camera moving during these updates, which must still leave the orientation
    // alone.
    system->heldKeys = {'W'};
    Run(20);
    EXPECT_EQ(camera->GetOrientation(), start) << "no button held";

    // The button read at one poll acts at the next one.
    system->heldButtons = {0};
    Run(1);
    EXPECT_EQ(camera->GetOrientation(), start);
    Run(1);
    // Just one of the two updates turns the camera, so the angles are those of a single step: -6 *
    // 0.2 = -1.2 about Y and -6 * -0.1 = 0.6 about X. The order of the product matters, with the
    // turn about Y on the left. The time step does not enter into it.
    const Matrix3f expected =
        Matrix3f(Vector3f::UNIT_Y, -6.0f * 0.2f) * Matrix3f(Vector3f::UNIT_X, 6.0f * 0.1f);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(camera->GetOrientation().entry[i], expected.entry[i], 1e-5f) << i;
    // The third column is the backward axis, so the view direction is its negative.
    ExpectNear(camera->GetCamera()->GetDirection(), Vector3f(0, 0, 0) - expected.GetColumn(2));
}

TEST_F(DebugCameraTest, RightButtonPansAndMiddleButtonDollies)
{
    struct Case
    {
        int button;
        Vector3f shift;
    };
    // The shifts come to (-2, 1, 0) and (0, 0, 3) and are not scaled by the time step.
    const Case cases[] = {
        {1, Vector3f(-20.0f * 0.1f, 20.0f * 0.05f, 0)}, // right: up by my, left by mx
        {2, Vector3f(0, 0, 30.0f * 0.1f)},              // middle: backward axis by mx
    };
    for (const Case& c : cases)
    {
        DebugCamera fresh(1.0f, 100.0f);
        application.SetMouse(0.1f, 0.05f);
        system->heldButtons = {c.button};
        fresh.Update(0.01);
        // The first update only picks up the button, so the position is still the origin; the
        // second one applies the shift.
        ExpectNear(fresh.GetPosition(), Vector3f::ZERO);
        fresh.Update(0.01);
        ExpectNear(fresh.GetPosition(), c.shift);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(fresh.GetOrientation().entry[i], Matrix3f::IDENTITY.entry[i]) << i;
        system->heldButtons.clear();
    }
}
