#pragma once
// Builds the driving cockpit on its canvas: the twelve movable controls in their places at the
// screen edges (steering bottom-left; throttle, brake, clutch, handbrake and the shift buttons
// bottom-right; minimap, camera button and the small chat window top-left; the input bars
// top-right; the speed, gear and rpm readout bottom-centre), every kind panel of each control,
// the layout-editing background and menu, and the minimap's render target on its camera.
namespace mq {
class GameObject;
class VehicleCameraController;
}  // namespace mq

namespace mirquenta {

class InGameUI;
class MinimapCamera;

// Fills `inGame` (a component on `canvas`) with its screen elements.
void BuildInGameUI(mq::GameObject* canvas, InGameUI* inGame, MinimapCamera* minimap,
                   mq::VehicleCameraController* cameraController);

}  // namespace mirquenta
