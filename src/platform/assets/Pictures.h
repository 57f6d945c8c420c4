#pragma once
// Pictures made from the models and data: a rim's face for the wheel lists, drawn by a small
// software rasteriser (no window needed), and an engine's torque and power over rpm, drawn
// from the same full-load curve the vehicle dynamics use.
#include <array>
#include <string>

#include "platform/assets/CarBody.h"
#include "platform/assets/Rim.h"
#include "platform/core/Color.h"
#include "platform/render/Texture.h"
#include "platform/vehicle/Engine.h"

namespace mq::assets {

// The right-hand wheel seen from outside and a little from the front, on a transparent ground.
Bitmap RenderRimPicture(const RimModel& rim, int size = 256, Color rimColor = Color(0.62f, 0.63f, 0.66f, 1));

// A car from three-quarters front on a transparent ground: its body and cabin in `paint` and,
// when `rim` is given, that rim on each mount at the wheel's scale (width, diameter, diameter).
Bitmap RenderCarPicture(const CarModel& car, const RimModel* rim, const std::array<Vec3, 4>& wheelScales, int width,
                        int height, Color paint, Color rimColor);

struct EngineCurveFigures {
  float peakTorque = 0.0f;  // N·m
  float peakTorqueRpm = 0.0f;
  float peakPower = 0.0f;   // hp
  float peakPowerRpm = 0.0f;
};
// Scans the full-load curve every 10 rpm up to the rev limit.
EngineCurveFigures MeasureEngineCurve(const EngineSettings& engine);
// Torque and power against rpm with both peaks marked and labelled; `title` goes on top.
Bitmap DrawEngineCurve(const EngineSettings& engine, const std::string& title, int width = 512, int height = 288);

}  // namespace mq::assets
