#pragma once

#include "engine/scene/animation/Controller.h"

namespace Fm3
{
class SegmentedCurvef;
}

// Flies its camera along the track curve while no racer is followed: 2.5 m
// above the curve, looking ahead along the course and down onto it, with a
// 100-degree field of view, starting again at the top after the end. Its own
// members are not saved; a scene that carries it gets the defaults.
class PanoramaCameraController : public Fm3::Controller
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // The stream factory's form: no curve, aspect 0.75, near 1, far 1000,
    // speed 25 m/s.
    PanoramaCameraController();
    // The curve is not owned and must outlive the controller.
    PanoramaCameraController(Fm3::SegmentedCurvef* curve, float aspect, float nearValue, float farValue,
                             float speed);

    // Moves on by speed x the time since the previous update and puts the
    // frustum, the position and the axes on the camera; false while the
    // controller is inactive.
    bool Update(double applicationTime) override;

    int GetMemorySize() const override;

    // The running distance along the curve, in metres.
    float distance = 0.0f;
    // The time of the previous update; 0 = none yet.
    double previousTime = 0.0;
    float nearPlane;
    float farPlane;
    float aspect;
    Fm3::SegmentedCurvef* curve;
    // Metres a second.
    float speed;
};

FM3_REGISTER_FACTORY(::PanoramaCameraController)
