/*
 * Turns the rig and moves the camera from one frame's input. Update passes the frame time to Turn,
 * which applies the automatic rotation, then starts, ends or continues a drag, then handles wheel
 * and pinch. A drag works on differences from baseMousePos, a pinch on differences from
 * lastPinchSpread, so both have to be renewed as the gesture goes on.
 */
#include "menus/ObservationCamera.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/EventSystem.h"

namespace mirquenta {

namespace {

// Whether a drag starting now would start on a control of the screen (the lists, the buttons):
// those take the pointer, the orbit does not.
bool PointerOnScreenControl() {
  const mq::EventSystem* events = mq::EventSystem::Current();
  // Without an event system nothing counts as a control, and the drag may start.
  if (!events) return false;
  for (const mq::PointerEventData* pointer : events->ActivePointers())
    if (pointer && events->IsPointerOverGameObject(pointer->pointerId)) return true;
  return false;
}

mq::Vec2 PrimaryPointer() {
  if (mq::Input::TouchCount() > 0) return mq::Input::GetTouch(0).position;
  return mq::Input::MousePosition();
}

}  // namespace

// With the default limits and speed, a pitch of 15 and a delta.y of -40 give 15 + 12 = 27, which
// lies in neither band: the pitch stays 15 while the yaw still turns. The bands reach past zero to
// -10 and 370, so a step may cross it: 5 with a delta.y of 40 gives -7 and is accepted.
mq::Vec3 ObservationCamera::DraggedAngles(const mq::Vec3& current, const mq::Vec2& delta, float swipeTurnSpeed,
                                          float minCameraAngleX, float maxCameraAngleX) {
  const float pitch = current.x + delta.y * swipeTurnSpeed * -0.01f;
  const float yaw = current.y + delta.x * swipeTurnSpeed * 0.01f;
  const bool lowerBand = pitch >= -10.0f && pitch <= maxCameraAngleX;
  const bool upperBand = pitch >= minCameraAngleX && pitch <= 370.0f;
  return mq::Vec3(lowerBand || upperBand ? pitch : current.x, yaw, 0.0f);
}

void ObservationCamera::Turn(float dt) {
  mq::Transform& rig = GetTransform();
  if (isAutoRotate) {
    const mq::Vec3 angles = rig.LocalEulerAngles();
    rig.SetLocalEulerAngles(mq::Vec3(angles.x, angles.y - autoRotateSpeed * dt, 0.0f));
  }

  const int touches = mq::Input::TouchCount();
  const bool pressed = mq::Input::GetMouseButtonDown(mq::MouseButton::Left);
  // The touch count ends a drag begun by touch; a mouse drag has no touches at all and must wait
  // for the button.
  const bool released = mq::Input::GetMouseButtonUp(mq::MouseButton::Left) || (dragByTouch && touches == 0);
  // A finger held down starts a drag once, because isMouseDown then blocks this branch. The
  // starting frame records the base position and does not turn the rig yet.
  if (((touches == 1 && !isMouseDown) || pressed) && !PointerOnScreenControl()) {
    const mq::Vec2 p = PrimaryPointer();
    baseMousePos = mq::Vec3(p, 0.0f);
    isMouseDown = true;
    dragByTouch = !pressed;
    isAutoRotate = false;
  } else if (released) {
    isMouseDown = false;
    dragByTouch = false;
  } else if (isMouseDown && touches < 2) {
    const mq::Vec2 p = PrimaryPointer();
    const mq::Vec2 d = p - mq::Vec2(baseMousePos);
    rig.SetLocalEulerAngles(DraggedAngles(rig.LocalEulerAngles(), d, swipeTurnSpeed, minCameraAngleX, maxCameraAngleX));
    // The base follows the pointer, so the next frame adds just its own movement.
    baseMousePos = mq::Vec3(p, 0.0f);
  }

  // Zoom: the wheel, or the change in spread of two fingers.
  const float scroll = mq::Input::MouseScrollDelta();
  if (scroll != 0.0f && std::isfinite(scroll)) Zoom(-scroll * wheelZoomStep);
  if (touches == 2) {
    const float spread = glm::length(mq::Input::GetTouch(0).position - mq::Input::GetTouch(1).position);
    // A negative spread means no pinch was under way, so the first two-finger frame only records.
    // Later, fingers going from 200 to 250 pixels apart give -50 * 0.012 = -0.6 metres, which is
    // nearer.
    if (lastPinchSpread >= 0.0f) Zoom(-(spread - lastPinchSpread) * pinchZoomSpeed);
    lastPinchSpread = spread;
    // Ends the drag, so a finger left down after the pinch starts again from its own position and
    // the view does not jump.
    isMouseDown = false;
  } else {
    lastPinchSpread = -1.0f;
  }
  ApplyZoom();
}

void ObservationCamera::Zoom(float metres) {
  // A NaN would pass through the clamp and stay in zoomDistance for good.
  if (!std::isfinite(metres)) return;
  zoomDistance = std::clamp(zoomDistance + metres, minZoomDistance, maxZoomDistance);
  ApplyZoom();
}

void ObservationCamera::ApplyZoom() {
  if (mq::GameObject* camera = zoomTarget.Get()) {
    mq::Transform& t = camera->GetTransform();
    t.localPosition = mq::Vec3(t.localPosition.x, t.localPosition.y, -zoomDistance);
  }
}

void ObservationCamera::Update() { Turn(mq::Time::DeltaTime()); }

}  // namespace mirquenta
