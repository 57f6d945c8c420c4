#pragma once
// The body figures of the 42 car models: the shape each model's body is built from (style,
// wheelbase, overhangs, heights, glass, lights, extras), with the wheel positions, tire sizes,
// travel and steering lock taken from the model's stock record so that the arches fit the
// wheels the physics uses. The drift builds share their stock model's figures and add their
// wing, splitter and flares.
#include <optional>

#include "platform/assets/CarBody.h"
#include "platform/assets/Rim.h"
#include "vehicle/GVehicleEnums.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

// Share of the suspension travel below the rest position (the wheels sit half-way).
inline constexpr float kWheelTargetPosition = 0.5f;

// Figures of one model; nothing for a value outside the enumeration.
std::optional<mq::assets::BodyFigures> GVehicleBodyFigures(GVehicleName name);

// The rim designs: display name and figures of each GWheelName; nothing for 0, 33 or a value
// outside 1 to 44.
std::optional<mq::assets::RimFigures> GWheelFigures(GWheelName name);
// Every rim in GWheelName order.
const std::vector<GWheelName>& AllGWheelNames();

}  // namespace mirquenta
