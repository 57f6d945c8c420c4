#pragma once
// ObservationCamera: the orbit rig of the garage view. It turns by itself until the player first
// drags; a drag turns it about the car (sideways always, up and down only within the two pitch
// bands), and the mouse wheel or a two-finger pinch moves the camera nearer or further within
// limits. The camera sits on the rig's arm, `zoomDistance` behind the rig's centre.
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"

namespace mirquenta {

class ObservationCamera : public mq::Component {
 public:
  bool isAutoRotate = true;
  float minCameraAngleX = 310.0f;  // lower end of the upper pitch band (looking down at most 50 degrees)
  float maxCameraAngleX = 20.0f;   // upper end of the lower pitch band
  float swipeTurnSpeed = 30.0f;    // degrees per 100 pixels of drag
  float autoRotateSpeed = 20.0f;   // degrees per second
  mq::Vec3 baseMousePos{0.0f};
  bool isMouseDown = false;

  // The camera moved by the zoom: it looks at the rig's centre from zoomDistance behind it.
  mq::Ref<mq::GameObject> zoomTarget;
  float zoomDistance = 7.2f;
  float minZoomDistance = 4.6f;
  float maxZoomDistance = 11.0f;
  float wheelZoomStep = 0.6f;       // metres per wheel notch
  float pinchZoomSpeed = 0.012f;    // metres per pixel of change in finger spread

  // The rig's angles after a drag of `delta` pixels from `current` (pitch, yaw, roll in degrees):
  // the yaw always follows; the pitch only while it stays in [-10, max] or [min, 370].
  static mq::Vec3 DraggedAngles(const mq::Vec3& current, const mq::Vec2& delta, float swipeTurnSpeed,
                                float minCameraAngleX, float maxCameraAngleX);

  // One step of the orbit by the frame's input, exposed for the drivers of the view.
  void Turn(float dt);
  void Zoom(float metres);
  void Update() override;

 private:
  void ApplyZoom();
  bool dragByTouch = false;
  float lastPinchSpread = -1.0f;
};

}  // namespace mirquenta
