/*
 * Draws two small pictures in code and builds the driving screen from them: steering, pedals,
 * buttons, readouts, minimap and the menu for editing the layout. BuildInGameUI creates each
 * control as a movable element inside a fixed slot, stores its parts in InGameUI and sends presses
 * back to InGameUI's methods. Steering and pedals are built in several forms stacked on one place,
 * all starting at 0, so InGameUI decides which one shows. The controls are also gathered in an
 * array of twelve, whose order ties them to their drag handles and labels. Those handles are added
 * last, since they have to cover finished controls.
 */
#include "app/InGameBuild.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/TovikColor.h"
#include "common/UiBuild.h"
#include "driving/InGameUI.h"
#include "driving/MinimapCamera.h"
#include "driving/PressRelay.h"
#include "driving/RectTransformDrag.h"
#include "menus/UiStyle.h"
#include "platform/core/GameObject.h"
#include "platform/render/Components.h"
#include "platform/render/Texture.h"
#include "platform/render/UiRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/vehicle/VehicleBehaviours.h"

namespace mirquenta {

using namespace ui_build;
namespace style = ui_style;

namespace {

using mq::Vec2;

// Images refer to the drawn picture by this name, so registering and using it share the one
// constant.
constexpr const char* kWheelPicture = "CockpitSteeringWheel";

// The steering wheel seen from the driver: rim, three spokes, hub and the orange top mark.
void RegisterSteeringWheel() {
  // The registry outlives a single build of the screen, so a second build finds the picture and
  // does not draw it again.
  if (mq::UiPictures::Find(kWheelPicture)) return;
  const int n = 256;
  mq::Bitmap bitmap(n, n, mq::Color(0, 0, 0, 0));
  // The centre is 127.5, between pixels 127 and 128, which keeps the wheel symmetrical in an
  // even-sized bitmap.
  const float c = (n - 1) * 0.5f;
  // Takes a signed distance to a shape's edge, negative inside: -0.5 or less gives 1, 0 gives 0.5,
  // and 0.5 or more gives 0. The edge is thus blended over one pixel.
  auto cover = [](float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); };  // 1 inside, soft edge
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // dy is turned round so that up is positive, while the bitmap's rows count downwards.
      const float dx = x - c, dy = c - y;
      const float r = std::sqrt(dx * dx + dy * dy);
      // A ring 14 to each side of radius 108, so from 94 to 122. The hub on the next line is a
      // filled disc of radius 34.
      float rim = cover(std::abs(r - 108.0f) - 14.0f);
      float hub = cover(r - 34.0f);
      // Spokes to the left, right and down.
      float spoke = 0.0f;
      // The spokes run on to radius 100, past the rim's inner edge at 94, so no gap opens where
      // they meet.
      if (r < 100.0f) {
        // The left and right spokes are one level bar, 9 pixels to each side of the centre line.
        // The lower spoke is a bar 11 to each side, drawn where dy is negative, which is why no
        // spoke points up.
        spoke = std::max(spoke, cover(std::abs(dy) - 9.0f) * (std::abs(dx) > 0.0f ? 1.0f : 0.0f) * (dy > -30.0f ? 1.0f : 0.0f));
        if (dy < 0.0f) spoke = std::max(spoke, cover(std::abs(dx) - 11.0f));
      }
      // The mark has hard edges and spans radius 92 to 124, a little wider than the rim, so it
      // covers the rim's soft borders. It is tested first below, and so replaces the rim there.
      const float mark = (dy > 88.0f && std::abs(dx) < 10.0f && r > 92.0f && r < 124.0f) ? 1.0f : 0.0f;
      // The largest cover wins where shapes overlap, which joins them without a seam. It becomes
      // the pixel's alpha, and pixels no shape touches stay transparent.
      const float a = std::max({rim, hub, spoke});
      if (mark > 0.0f) {
        bitmap.SetPixel(x, y, mq::Color(1.0f, 0.55f, 0.12f, 1.0f));
      } else if (a > 0.0f) {
        // The hub is dark, the rim and spokes light. The switch comes at half cover, in the middle
        // of the hub's soft edge.
        const float shade = hub > 0.5f ? 0.28f : 0.9f;
        bitmap.SetPixel(x, y, mq::Color(shade, shade, shade + 0.03f, a));
      }
    }
  mq::UiPictures::Register(kWheelPicture, mq::Texture2D::FromBitmap(std::move(bitmap)));
}

constexpr const char* kArrowPicture = "CockpitArrow";

// A rounded arrow head pointing right; turned for the other directions.
void RegisterArrow() {
  if (mq::UiPictures::Find(kArrowPicture)) return;
  const int n = 128;
  // The bitmap starts fully transparent; the loop writes just the pixels the arrow touches.
  mq::Bitmap bitmap(n, n, mq::Color(0, 0, 0, 0));
  // Triangle (28, 16), (28, 112), (108, 64), softened at the edges by distance.
  const mq::Vec2 a(30.0f, 18.0f), b(30.0f, 110.0f), c(106.0f, 64.0f);
  // Gives the distance in pixels of p from the line through u and v, with a sign for the side. For
  // the side from a to b and p = (50, 64), it is (20 * 92 - 46 * 0) / 92 = 20: p is 20 pixels
  // inside. Swapping two corners would turn all the signs round and leave the picture empty.
  auto edge = [](mq::Vec2 p, mq::Vec2 u, mq::Vec2 v) {
    const mq::Vec2 d = v - u;
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    return ((p.x - u.x) * d.y - (p.y - u.y) * d.x) / len;  // positive inside for this winding
  };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Pixels are measured at their centres, hence the half.
      const mq::Vec2 p(x + 0.5f, y + 0.5f);
      // A point is inside the triangle when it is inside all three sides, so the smallest distance
      // decides. Adding 0.5 and clamping then fades the border over one pixel.
      const float inside = std::min({edge(p, a, b), edge(p, b, c), edge(p, c, a)});
      const float alpha = std::clamp(inside + 0.5f, 0.0f, 1.0f);
      if (alpha > 0.0f) bitmap.SetPixel(x, y, mq::Color(1.0f, 1.0f, 1.0f, alpha));
    }
  mq::UiPictures::Register(kArrowPicture, mq::Texture2D::FromBitmap(std::move(bitmap)));
}

// An arrow image turned by `degrees` from pointing right.
void Arrow(mq::GameObject* parent, Vec2 size, Vec2 position, float degrees, mq::Color color) {
  // Turning is anticlockwise in degrees: 0 points right, 90 up, 180 left and -90 down. The picture
  // itself is white, so `color` comes through unchanged as its tint.
  mq::GameObject* arrow = Element("Arrow", parent, size, position);
  arrow->GetTransform().SetLocalEulerAngles(mq::Vec3(0.0f, 0.0f, degrees));
  mq::Image* image = Panel(arrow, color);
  image->sprite.name = kArrowPicture;
  image->raycastTarget = false;
}

// Shared translucent colours: a dark one for the faces of controls and a faint white one for their
// borders. The road stays visible through both.
mq::Color Glass() { return mq::Color(0.05f, 0.06f, 0.09f, 0.55f); }
mq::Color Rim() { return mq::Color(1.0f, 1.0f, 1.0f, 0.18f); }

mq::RectTransform* RectOfObject(mq::GameObject* o) { return o->GetComponent<mq::RectTransform>(); }

// A text on an element of its own, placed from the parent's centre. Bold is the default, so plain
// units such as "km/h" have to ask for it to be off.
mq::Text* Caption(mq::GameObject* parent, const std::string& name, const std::string& text, Vec2 size, Vec2 position,
                  float fontSize, mq::Color color, bool bold = true) {
  mq::Text* label = Label(Element(name, parent, size, position), text, fontSize, color);
  if (bold) label->fontStyle = mq::FontStyle::Bold;
  return label;
}

// A held control: a glassy rounded panel with a thin rim that calls down and up.
mq::GameObject* HoldPad(mq::GameObject* parent, const std::string& name, Vec2 size, Vec2 position, mq::Color tint,
                        std::function<void()> down, std::function<void()> up, float radius = 28.0f) {
  // The pad is two panels: the outer one shows as the rim and takes the touch, and the face lies
  // on top of it. The face is 6 smaller in each direction, which leaves a rim of 3 all round, and
  // its corner radius is 3 smaller to match.
  mq::GameObject* pad = Element(name, parent, size, position);
  Panel(pad, Rim(), radius + 3.0f);
  mq::Image* face = Panel(Element("Face", pad, size - Vec2(6.0f), Vec2(0.0f)), tint, radius);
  // The face must not catch touches, as the relay sits on the outer object. Children added later
  // by the caller are drawn above the face.
  face->raycastTarget = false;
  auto* relay = pad->AddComponent<PressRelay>();
  relay->onDown = std::move(down);
  relay->onUp = std::move(up);
  return pad;
}

// A slider whose whole rectangle takes the finger, with a track, a fill and a handle.
mq::Slider* CockpitSlider(mq::GameObject* parent, const std::string& name, Vec2 size, Vec2 position, bool vertical,
                          float min, float max, mq::Color fillColor, bool withFill) {
  // The outer panel stays open to touches, so a finger may land anywhere in the rectangle and not
  // just on the narrow track.
  mq::GameObject* object = Element(name, parent, size, position);
  Panel(object, Glass(), 24.0f);
  // The track stops 30 short of either end. A throttle slider of 220 by 380 gets a track 320 long,
  // the steering slider of 600 by 110 one of 540.
  const Vec2 track = vertical ? Vec2(18.0f, size.y - 60.0f) : Vec2(size.x - 60.0f, 18.0f);
  Panel(Element("Track", object, track, Vec2(0.0f)), mq::Color(1, 1, 1, 0.2f), 9.0f)->raycastTarget = false;
  auto* slider = object->AddComponent<mq::Slider>();
  // The fill grows from one end, which suits a pedal's 0 to 1. Steering runs from -1 to 1 and
  // rests in the middle, so it is built without one.
  if (withFill) {
    mq::GameObject* fillArea = Element("FillArea", object, track, Vec2(0.0f));
    mq::GameObject* fill = Stretched("Fill", fillArea);
    Panel(fill, fillColor, 9.0f)->raycastTarget = false;
    slider->fillRect = RectOfObject(fill);
  }
  // The handle's area has the size of the track, so the handle follows it from end to end. Upright
  // handles are wide bars, 180 by 70 for the throttle; level ones are round, 90 across for
  // steering.
  mq::GameObject* handleArea = Element("HandleArea", object, track, Vec2(0.0f));
  const float handleSize = vertical ? size.x - 40.0f : size.y - 20.0f;
  mq::GameObject* handle = Element("Handle", handleArea, vertical ? Vec2(handleSize, 70.0f) : Vec2(handleSize), Vec2(0.0f));
  mq::Image* knob = Panel(handle, style::Ink(), vertical ? 20.0f : handleSize * 0.5f);
  slider->handleRect = RectOfObject(handle);
  slider->targetGraphic = knob;
  slider->direction = vertical ? mq::SliderDirection::BottomToTop : mq::SliderDirection::LeftToRight;
  // The range is set before the value. The starting 0 is valid for both uses, a released pedal and
  // a centred wheel, and it is set without calling listeners.
  slider->SetRange(min, max);
  slider->SetValueWithoutNotify(0.0f);
  return slider;
}

// A display bar (no touches): a track with a fill.
mq::Slider* Bar(mq::GameObject* parent, const std::string& name, Vec2 size, Vec2 position, float min, float max,
                mq::Color color, mq::Image** fillImage = nullptr) {
  // The fill is stretched over the whole bar, and the slider drives its rectangle. Pass
  // `fillImage` to get the fill's image back, for instance to recolour it later; null is allowed.
  mq::GameObject* object = Element(name, parent, size, position);
  Panel(object, mq::Color(1, 1, 1, 0.14f), size.y * 0.5f)->raycastTarget = false;
  mq::GameObject* fill = Stretched("Fill", object);
  mq::Image* image = Panel(fill, color, size.y * 0.5f);
  image->raycastTarget = false;
  if (fillImage) *fillImage = image;
  auto* slider = object->AddComponent<mq::Slider>();
  slider->fillRect = RectOfObject(fill);
  slider->SetRange(min, max);
  // Code sets the value and the player cannot. The transition is switched off so that the disabled
  // state does not change the bar's colours.
  slider->SetInteractable(false);
  slider->transition = mq::SelectableTransition::None;
  return slider;
}

// A display bar of -1..1 that shows its value as a marker, with the centre marked.
mq::Slider* CentreBar(mq::GameObject* parent, const std::string& name, Vec2 size, Vec2 position, mq::Color color) {
  // A value with a sign needs a marker and not a fill. The centre line is added before the handle,
  // so the handle passes over it.
  mq::GameObject* object = Element(name, parent, size, position);
  Panel(object, mq::Color(1, 1, 1, 0.14f), size.y * 0.5f)->raycastTarget = false;
  Panel(Element("Centre", object, Vec2(3.0f, size.y + 6.0f), Vec2(0.0f)), mq::Color(1, 1, 1, 0.45f))->raycastTarget = false;
  // The marker's travel is shorter than the bar by the bar's height. For 170 by 14 its centre
  // moves within 156, from -78 at full left to 78 at full right.
  mq::GameObject* handleArea = Element("HandleArea", object, Vec2(size.x - size.y, size.y), Vec2(0.0f));
  mq::GameObject* handle = Element("Handle", handleArea, Vec2(size.y + 4.0f), Vec2(0.0f));
  Panel(handle, color, (size.y + 4.0f) * 0.5f)->raycastTarget = false;
  auto* slider = object->AddComponent<mq::Slider>();
  slider->handleRect = RectOfObject(handle);
  slider->SetRange(-1.0f, 1.0f);
  slider->SetInteractable(false);
  slider->transition = mq::SelectableTransition::None;
  return slider;
}

// Two views of one control: `element` is what moves and holds the widgets, `slot` is the fixed
// point it is measured from. Neither pointer owns its object.
struct MovableSlot {
  mq::GameObject* element = nullptr;
  mq::RectTransform* slot = nullptr;
};

// A movable control: a slot at the designed place (anchored to its screen edge) and the control
// inside it at the stored offset.
MovableSlot Movable(mq::GameObject* root, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size) {
  // The slot has no size of its own and is just a point tied to a screen edge. The control starts
  // at offset (0, 0) within it, so its position is exactly how far the player has moved it, and
  // zero means the designed place whatever the screen's shape.
  mq::GameObject* slot = Element(name + "Slot", root, Vec2(0.0f), position, anchor);
  mq::GameObject* element = Element(name, slot, size, Vec2(0.0f));
  return {element, RectOfObject(slot)};
}

// The drag handle laid over a movable control while the layout is edited, with its name.
RectTransformDrag* Draggable(const MovableSlot& m, const std::string& label) {
  // Call this once the control is complete: the area is stretched over it as the last child, and
  // widgets added afterwards would lie on top and take the drag's touches.
  mq::GameObject* area = Stretched("DragArea", m.element);
  mq::Image* frame = Panel(area, style::WithAlpha(style::Accent(), 0.28f), 18.0f);
  mq::Text* text = Label(Element("DragLabel", area, Vec2(400.0f, 44.0f), Vec2(0.0f)), label, 30.0f, style::Ink());
  text->fontStyle = mq::FontStyle::Bold;
  auto* drag = m.element->AddComponent<RectTransformDrag>();
  drag->dragArea = frame;
  drag->text = text;
  // Offsets are measured against the slot, matching the way Movable places the control.
  drag->canvasRect = m.slot;
  // Image and text start disabled, so in normal driving the handle is neither seen nor in the way
  // of a finger.
  frame->SetEnabled(false);
  text->SetEnabled(false);
  // The kind button stays tappable over the handle.
  for (mq::Transform* child : m.element->GetTransform().Children())
    if (child->GetGameObject().Name() == "ChangeKindButton") {
      // Moving the child changes the very list the loop walks through, so the loop has to end at
      // once.
      child->SetAsLastSibling();
      break;
    }
  return drag;
}

// The kind button shown while editing: names the control's kind and goes to the next one.
mq::CanvasGroup* KindButton(mq::GameObject* parent, Vec2 position, float width, std::function<void()> next,
                            mq::Text** kindText) {
  // The button starts hidden. `kindText` is written without a test, so unlike Bar's optional
  // output it must not be null. The text is left blank for InGameUI to fill in.
  mq::GameObject* button = Element("ChangeKindButton", parent, Vec2(width, 66.0f), position);
  ButtonOn(button, style::Accent(), 33.0f, [next = std::move(next)] {
    style::Play(style::Sound::Change);
    // An empty callback is allowed; the tap then just makes its sound.
    if (next) next();
  });
  mq::Text* text = Label(Element("Kind", button, Vec2(width - 10.0f, 56.0f), Vec2(0.0f)), "", 30.0f, style::Ink());
  text->fontStyle = mq::FontStyle::Bold;
  *kindText = text;
  return Group(button, 0.0f);
}

// A small label that starts blank and disabled, so it takes up no visible room until InGameUI
// enables it.
mq::Text* BindingText(mq::GameObject* parent, Vec2 position) {
  mq::GameObject* chip = Element("Binding", parent, Vec2(240.0f, 44.0f), position);
  mq::Text* text = Label(chip, "", 28.0f, style::Hot());
  text->fontStyle = mq::FontStyle::Bold;
  text->SetEnabled(false);
  return text;
}


}  // namespace

// Fills `root` with the controls and `ui` with references to them; both must exist. `minimap` may
// be null, which leaves the map's frame without a picture. The order of the sections is the
// drawing order: dimming at the back, controls over it, the editing menu in front.
void BuildInGameUI(mq::GameObject* root, InGameUI* ui, MinimapCamera* minimap, mq::VehicleCameraController* cameraController) {
  // The pictures come first, so the names given to images further down already have something
  // behind them.
  RegisterSteeringWheel();
  RegisterArrow();
  mq::Ref<InGameUI> ref(ui);
  // Turns a method of InGameUI into a callback. It holds a checked handle, so a press that arrives
  // after the screen has gone does nothing.
  auto call = [ref](void (InGameUI::*op)()) {
    return std::function<void()>([ref, op] {
      if (InGameUI* u = ref.Get()) (u->*op)();
    });
  };
  ui->vPCameraController = cameraController;

  // Layout editing: the dimming behind the controls (touches pass through to the controls).
  mq::GameObject* background = Stretched("EditBackground", root);
  // As the first child of the root it lies behind all controls. It has to ignore touches, or it
  // would catch presses that miss a control while driving.
  Panel(background, mq::Color(0.0f, 0.0f, 0.0f, 0.42f))->raycastTarget = false;
  ui->editBackground = Group(background, 0.0f);

  // Each section below stores its control under a fixed index, and the loop near the end reads all
  // twelve. An index left out would reach that loop as a null element.
  std::array<MovableSlot, 12> slots{};

  // ----- steering, bottom-left -----
  {
    const Vec2 size(620.0f, 300.0f);
    MovableSlot m = Movable(root, "Steer", Vec2(0.0f, 0.0f), Vec2(350.0f, 200.0f), size);
    slots[0] = m;
    mq::GameObject* e = m.element;
    // Buttons, slider, tilt and press areas share this one rectangle as four groups, each starting
    // at 0. Until InGameUI raises one of them, no steering is visible.
    mq::GameObject* buttons = Stretched("ButtonPanel", e);
    ui->steerButtonPanel = Group(buttons, 0.0f);
    for (int side = 0; side < 2; ++side) {
      const bool right = side == 1;
      // Both sides share one release action: letting go of either button centres the wheel.
      mq::GameObject* pad = HoldPad(buttons, right ? "RightButton" : "LeftButton", Vec2(270.0f, 250.0f),
                                    Vec2(right ? 160.0f : -160.0f, -10.0f), Glass(),
                                    call(right ? &InGameUI::RightSteer : &InGameUI::LeftSteer), call(&InGameUI::CenterSteer));
      Arrow(pad, Vec2(110.0f), Vec2(0.0f), right ? 0.0f : 180.0f, style::WithAlpha(style::Ink(), 0.9f));
    }
    mq::GameObject* sliderPanel = Stretched("SliderPanel", e);
    ui->steerSliderPanel = Group(sliderPanel, 0.0f);
    mq::Slider* slider = CockpitSlider(sliderPanel, "Slider", Vec2(600.0f, 110.0f), Vec2(0.0f, -85.0f), false, -1.0f, 1.0f,
                                       style::Accent(), false);
    // The relay sits beside the slider on the same object and reports the release alone. No
    // listener for the slider's value is attached here.
    auto* relay = slider->GetGameObject().AddComponent<PressRelay>();
    relay->onUp = call(&InGameUI::CenterSteer);
    ui->steerSlider = slider;
    mq::GameObject* wheel = Element("SteeringWheel", sliderPanel, Vec2(170.0f), Vec2(0.0f, 65.0f));
    // White leaves the drawn wheel in its own colours. The ui keeps the rectangle, which is what
    // has to be turned.
    mq::Image* wheelImage = Panel(wheel, mq::Color(1, 1, 1, 1));
    wheelImage->sprite.name = kWheelPicture;
    wheelImage->raycastTarget = false;
    ui->steerWheelImage = RectOfObject(wheel);

    mq::GameObject* tilt = Stretched("TiltPanel", e);
    ui->steerTiltPanel = Group(tilt, 0.0f);
    // The plate and the indicator both ignore touches, as this form is steered by tilting and just
    // shows the result.
    Panel(Element("Plate", tilt, Vec2(420.0f, 280.0f), Vec2(0.0f)), Glass(), 28.0f)->raycastTarget = false;
    mq::GameObject* indicator = Element("TiltIndicator", tilt, Vec2(180.0f), Vec2(0.0f, 30.0f));
    mq::Image* indicatorImage = Panel(indicator, mq::Color(1, 1, 1, 1));
    indicatorImage->sprite.name = kWheelPicture;
    indicatorImage->raycastTarget = false;
    ui->tiltIndicator = RectOfObject(indicator);
    mq::Text* tiltText = Label(Element("TiltText", tilt, Vec2(400.0f, 40.0f), Vec2(0.0f, -110.0f)), "", 24.0f, style::Muted());
    ui->tiltText = tiltText;

    mq::GameObject* press = Stretched("PressPanel", e);
    ui->steerPressPanel = Group(press, 0.0f);
    for (int side = 0; side < 2; ++side) {
      const bool right = side == 1;
      // Here each side has a release action of its own, unlike the buttons above, so one side can
      // be let go while the other is still held.
      mq::GameObject* area = HoldPad(press, right ? "RightArea" : "LeftArea", Vec2(290.0f, 270.0f),
                                     Vec2(right ? 160.0f : -160.0f, -10.0f), Glass(),
                                     call(right ? &InGameUI::OnSteerRight3DPressButton : &InGameUI::OnSteerLeft3DPressButton),
                                     call(right ? &InGameUI::OffSteerRight3DPressButton : &InGameUI::OffSteerLeft3DPressButton));
      // 6 smaller than the area, like the pad's face, so it covers the face and leaves the rim
      // visible. The arrow is added after it and stays on top.
      mq::Image* overlay = Panel(Element("Overlay", area, Vec2(284.0f, 264.0f), Vec2(0.0f)), style::Accent(), 28.0f);
      // The field counts from 0 to 255 and colours from 0 to 1, hence the division. The tint
      // itself is left alone.
      overlay->color.a = ui->press3DMaxAplha / 255.0f;
      overlay->raycastTarget = false;
      Arrow(area, Vec2(110.0f), Vec2(0.0f), right ? 0.0f : 180.0f, style::WithAlpha(style::Ink(), 0.9f));
      (right ? ui->steerRightArea : ui->steerLeftArea) = RectOfObject(area);
      (right ? ui->steerRightOverlay : ui->steerLeftOverlay) = overlay;
    }
    mq::Text* kind = nullptr;
    // Measured from the control's upper edge: half of 300 less 40 puts the button at 110, inside
    // the control, while the binding label at 154 sits across the edge.
    ui->steerChangeKindButton = KindButton(e, Vec2(0.0f, size.y * 0.5f - 40.0f), 250.0f, call(&InGameUI::ChangeSteer), &kind);
    ui->steerKindText = kind;
    ui->steerBindingText = BindingText(e, Vec2(0.0f, size.y * 0.5f + 4.0f));
  }

  // ----- pedals, bottom-right -----
  struct PedalPlace {
    // One row per pedal, so a single loop can build all three. Positions are offsets from the
    // screen's bottom right corner, which makes x negative.
    const char* name;
    const char* title;
    Vec2 position, size;
    mq::Color tint;
    // Pointers to members pick the pedal's record and handlers inside InGameUI, so a new row needs
    // no new code in the loop.
    PedalControls InGameUI::*controls;
    void (InGameUI::*on)();
    void (InGameUI::*off)();
    void (InGameUI::*next)();
    // The pedal's place in the slots array, which is not its place in this table: the brake comes
    // second here but is number 7 there.
    int index;
  };
  const PedalPlace pedals[] = {
      {"Throttle", "GAS", Vec2(-150.0f, 250.0f), Vec2(220.0f, 380.0f), TovikColor::Green(), &InGameUI::throttleControls,
       &InGameUI::OnThrottle, &InGameUI::OffThrottle, &InGameUI::ChangeThrottle, 1},
      {"Brake", "BRAKE", Vec2(-400.0f, 200.0f), Vec2(220.0f, 280.0f), TovikColor::Red(), &InGameUI::brakeControls,
       &InGameUI::OnBrake, &InGameUI::OffBrake, &InGameUI::ChangeBrake, 7},
      {"Clutch", "CLUTCH", Vec2(-640.0f, 185.0f), Vec2(200.0f, 250.0f), style::Accent(), &InGameUI::clutchControls,
       &InGameUI::OnClutch, &InGameUI::OffClutch, &InGameUI::ChangeClutch, 2},
  };
  for (const PedalPlace& p : pedals) {
    MovableSlot m = Movable(root, p.name, Vec2(1.0f, 0.0f), p.position, p.size);
    slots[static_cast<std::size_t>(p.index)] = m;
    // A reference into the ui, so what is stored in c lands in InGameUI itself and not in a copy.
    PedalControls& c = ui->*p.controls;
    mq::GameObject* e = m.element;
    mq::GameObject* buttonPanel = Stretched("ButtonPanel", e);
    c.buttonPanel = Group(buttonPanel, 0.0f);
    // The button, the slider and the press area all report to the same pair of methods. The
    // callbacks do not say which form was touched, so the receiver has to know the pedal's current
    // kind.
    mq::GameObject* pad = HoldPad(buttonPanel, "Button", p.size, Vec2(0.0f), style::WithAlpha(p.tint, 0.45f), call(p.on), call(p.off));
    // The ribs are decoration, laid out from the pedal's height: on the throttle, 380 high, they
    // sit at 68.4, 40.4, 12.4 and -15.6.
    for (int i = 0; i < 4; ++i)
      Panel(Element("Rib", pad, Vec2(p.size.x * 0.56f, 8.0f), Vec2(0.0f, p.size.y * 0.18f - i * 28.0f)),
            mq::Color(1, 1, 1, 0.28f), 4.0f)
          ->raycastTarget = false;
    mq::GameObject* sliderPanel = Stretched("SliderPanel", e);
    c.sliderPanel = Group(sliderPanel, 0.0f);
    // Runs upwards from 0 to 1 with a fill in the pedal's colour. Its relay reports the press as
    // well as the release, where the steering slider reports just the release.
    c.slider = CockpitSlider(sliderPanel, "Slider", p.size, Vec2(0.0f), true, 0.0f, 1.0f, p.tint, true);
    auto* sliderRelay = c.slider->GetGameObject().AddComponent<PressRelay>();
    sliderRelay->onDown = call(p.on);
    sliderRelay->onUp = call(p.off);
    mq::GameObject* pressPanel = Stretched("PressPanel", e);
    c.pressPanel = Group(pressPanel, 0.0f);
    mq::GameObject* area = HoldPad(pressPanel, "PressArea", p.size, Vec2(0.0f), Glass(), call(p.on), call(p.off));
    c.pressArea = RectOfObject(area);
    mq::Image* overlay = Panel(Element("Overlay", area, p.size - Vec2(6.0f), Vec2(0.0f)), p.tint, 28.0f);
    overlay->color.a = ui->press3DMaxAplha / 255.0f;
    overlay->raycastTarget = false;
    c.pressOverlay = overlay;
    // Belongs to the pedal itself and not to one of its three panels, so it stays whichever form
    // is shown.
    Caption(e, "Title", p.title, Vec2(p.size.x, 40.0f), Vec2(0.0f, p.size.y * 0.5f - 34.0f), 30.0f, style::Ink());
    mq::Text* kind = nullptr;
    c.changeKindButton = KindButton(e, Vec2(0.0f, p.size.y * 0.5f - 44.0f), p.size.x - 24.0f, call(p.next), &kind);
    c.kindText = kind;
    c.bindingText = BindingText(e, Vec2(0.0f, p.size.y * 0.5f - 30.0f));
    // The clutch alone gets a group round the entire control, so one value can hide it with all
    // its forms. It starts at 0, so it has to be raised as well as the panel inside it.
    if (p.index == 2) ui->clutchPanel = Group(e, 0.0f);
  }

  // ----- handbrake and shift buttons -----
  {
    MovableSlot m = Movable(root, "HandBrake", Vec2(1.0f, 0.0f), Vec2(-400.0f, 430.0f), Vec2(220.0f, 120.0f));
    slots[5] = m;
    mq::GameObject* pad = HoldPad(m.element, "Button", Vec2(220.0f, 120.0f), Vec2(0.0f), Glass(), call(&InGameUI::OnHandBrake),
                                  call(&InGameUI::OffHandBrake));
    Caption(pad, "Label", "HANDBRAKE", Vec2(210.0f, 40.0f), Vec2(0.0f, 8.0f), 28.0f, style::Ink());
    Caption(pad, "Icon", "(P)", Vec2(200.0f, 30.0f), Vec2(0.0f, -28.0f), 24.0f, style::Hot());
    // These labels are appended in a fixed order: handbrake, shift up, shift down, camera. Moving
    // a section would change which label an index means.
    ui->bindingTexts.emplace_back(BindingText(m.element, Vec2(0.0f, 84.0f)));
  }
  // Counts down so that shift up is built first and its label comes before that of shift down.
  for (int up = 1; up >= 0; --up) {
    MovableSlot m = Movable(root, up ? "ShiftUp" : "ShiftDown", Vec2(1.0f, 0.0f), Vec2(-150.0f, up ? 675.0f : 520.0f),
                            Vec2(200.0f, 130.0f));
    slots[up ? 3 : 4] = m;
    mq::CanvasGroup* panel = Group(m.element, 0.0f);
    mq::GameObject* buttonObject = Element("Button", m.element, Vec2(200.0f, 130.0f), Vec2(0.0f));
    // The button has no click action. It supplies the look and the enabled state, while the relay
    // below shifts as the finger goes down, without waiting for it to lift.
    mq::Button* button = ButtonOn(buttonObject, Glass(), 28.0f, nullptr);
    mq::Ref<mq::Button> buttonRef(button);
    auto* relay = buttonObject->AddComponent<PressRelay>();
    relay->onDown = [ref, buttonRef, up] {
      InGameUI* u = ref.Get();
      mq::Button* b = buttonRef.Get();
      // The relay does not pass through the button, so the enabled state is checked by hand;
      // otherwise a disabled shifter would still change gear.
      if (!u || (b && !b->IsInteractable())) return;
      up ? u->ShiftUp() : u->ShiftDown();
    };
    Arrow(buttonObject, Vec2(64.0f), Vec2(0.0f, 16.0f), up ? 90.0f : -90.0f, style::Ink());
    Caption(buttonObject, "Label", up ? "SHIFT UP" : "SHIFT DOWN", Vec2(190.0f, 34.0f), Vec2(0.0f, -38.0f), 24.0f,
            style::Muted());
    if (up) {
      ui->shiftUpPanel = panel;
      ui->shiftUpButton = button;
    } else {
      ui->shiftDownPanel = panel;
      ui->shiftDownButton = button;
    }
    ui->bindingTexts.emplace_back(BindingText(m.element, Vec2(-170.0f, 0.0f)));
  }

  // ----- readout, bottom-centre -----
  {
    MovableSlot m = Movable(root, "HUD", Vec2(0.5f, 0.0f), Vec2(-40.0f, 118.0f), Vec2(500.0f, 200.0f));
    slots[6] = m;
    mq::GameObject* e = m.element;
    Panel(e, Glass(), 30.0f)->raycastTarget = false;
    mq::GameObject* gearBox = Element("GearBox", e, Vec2(130.0f, 150.0f), Vec2(-170.0f, 0.0f));
    Panel(gearBox, style::WithAlpha(style::Accent(), 0.85f), 22.0f)->raycastTarget = false;
    // The "N" and the zeros are placeholders that stand until InGameUI writes the first real
    // values.
    ui->gearText = Caption(gearBox, "GearText", "N", Vec2(130.0f, 120.0f), Vec2(0.0f, 8.0f), 104.0f, style::Ink());
    Caption(gearBox, "GearLabel", "GEAR", Vec2(130.0f, 30.0f), Vec2(0.0f, -56.0f), 22.0f, style::WithAlpha(style::Ink(), 0.8f));
    ui->speedText = Caption(e, "SpeedText", "0", Vec2(230.0f, 110.0f), Vec2(50.0f, 30.0f), 108.0f, style::Ink());
    ui->speedText->alignment = mq::TextAnchor::MiddleRight;
    Caption(e, "SpeedUnit", "km/h", Vec2(90.0f, 40.0f), Vec2(205.0f, 8.0f), 30.0f, style::Muted(), false);
    mq::Image* fill = nullptr;
    // The scale starts as 0 to 8000. The fill's image is fetched through the optional output so
    // that InGameUI can reach it directly.
    ui->engineSpeedBar = Bar(e, "EngineSpeedBar", Vec2(320.0f, 18.0f), Vec2(70.0f, -40.0f), 0.0f, 8000.0f, style::Ink(), &fill);
    ui->engineSpeedFill = fill;
    // The red zone: the top fifth of the range.
    Panel(Element("RedZone", e, Vec2(64.0f, 6.0f), Vec2(70.0f + 128.0f, -56.0f)), mq::Color(1.0f, 0.23f, 0.2f, 1.0f), 3.0f)
        ->raycastTarget = false;
    ui->engineSpeedText = Caption(e, "EngineSpeedText", "0", Vec2(150.0f, 40.0f), Vec2(-15.0f, -78.0f), 30.0f, style::Ink());
    ui->engineSpeedText->alignment = mq::TextAnchor::MiddleRight;
    Caption(e, "EngineSpeedUnit", "rpm  /", Vec2(100.0f, 40.0f), Vec2(110.0f, -78.0f), 24.0f, style::Muted(), false);
    ui->maxEngineSpeedText = Caption(e, "MaxEngineSpeedText", "", Vec2(110.0f, 40.0f), Vec2(200.0f, -78.0f), 24.0f,
                                     style::Muted(), false);
  }

  // ----- top-left: minimap, camera button, small chat window -----
  {
    MovableSlot m = Movable(root, "Minimap", Vec2(0.0f, 1.0f), Vec2(190.0f, -390.0f), Vec2(300.0f));
    slots[9] = m;
    // The minimap, camera button and chat groups start at 1, so unlike the steering and pedal
    // forms they are visible straight away.
    ui->minimapPanel = Group(m.element, 1.0f);
    Panel(m.element, mq::Color(1, 1, 1, 0.35f), 26.0f)->raycastTarget = false;
    // 12 smaller than the panel behind it, which leaves a border of 6 on each side.
    mq::GameObject* map = Element("Map", m.element, Vec2(288.0f), Vec2(0.0f));
    auto* image = map->AddComponent<mq::RawImage>();
    image->raycastTarget = false;
    // Heading up: the player's car sits at the centre.
    Panel(Element("North", m.element, Vec2(70.0f, 26.0f), Vec2(0.0f, 132.0f)), Glass(), 13.0f)->raycastTarget = false;
    Caption(m.element, "Heading", "\xE2\x96\xB2", Vec2(60.0f, 26.0f), Vec2(0.0f, 132.0f), 20.0f, style::Hot());
    if (minimap) {
      // One texture links the two ends: the minimap camera draws into it and the image on the
      // screen shows it. It is square like the map, so the picture is not stretched.
      auto texture = mq::RenderTexture::Create(384, 384, 1);
      image->texture = texture;
      mq::GameObject& cameraObject = minimap->GetGameObject();
      auto* camera = cameraObject.GetComponent<mq::Camera>();
      // A camera already on the object is reused and set up afresh, so building the screen again
      // does not add a second one.
      if (!camera) camera = cameraObject.AddComponent<mq::Camera>();
      camera->orthographic = true;
      camera->orthographicSize = 70.0f;
      camera->nearClipPlane = 1.0f;
      camera->farClipPlane = 600.0f;
      camera->clearFlags = mq::CameraClear::SolidColor;
      camera->backgroundColor = mq::Color(0.08f, 0.1f, 0.13f, 1.0f);
      camera->targetTexture = texture;
      camera->depth = -10.0f;
      // Shadows and fog are left out of the map; fog would otherwise dim the ground when seen from
      // high above.
      camera->renderShadows = false;
      camera->useFog = false;
    }
  }
  {
    MovableSlot m = Movable(root, "Camera", Vec2(1.0f, 1.0f), Vec2(-420.0f, -230.0f), Vec2(120.0f));
    slots[8] = m;
    ui->cameraPanel = Group(m.element, 1.0f);
    mq::GameObject* buttonObject = Element("Button", m.element, Vec2(120.0f), Vec2(0.0f));
    ButtonOn(buttonObject, Glass(), 60.0f, call(&InGameUI::ChangeCamera));
    mq::Image* ring = Panel(Element("Ring", buttonObject, Vec2(64.0f), Vec2(0.0f, 8.0f)), style::Ink());
    // These two shapes are used by name, and this code does not draw them as it does the wheel and
    // the arrow.
    ring->sprite.name = "Ring";
    ring->raycastTarget = false;
    mq::Image* dot = Panel(Element("Lens", buttonObject, Vec2(24.0f), Vec2(0.0f, 8.0f)), style::Hot());
    dot->sprite.name = "Circle";
    dot->raycastTarget = false;
    Caption(buttonObject, "Label", "VIEW", Vec2(110.0f, 28.0f), Vec2(0.0f, -38.0f), 22.0f, style::Muted());
    ui->bindingTexts.emplace_back(BindingText(m.element, Vec2(0.0f, -84.0f)));
  }
  {
    MovableSlot m = Movable(root, "ChatMini", Vec2(0.0f, 1.0f), Vec2(270.0f, -640.0f), Vec2(460.0f, 150.0f));
    slots[10] = m;
    // Just the place and its group are made here; the window has no contents of its own yet.
    ui->chatMiniPanel = Group(m.element, 1.0f);
  }

  // ----- input bars, top-right -----
  {
    MovableSlot m = Movable(root, "InputsHUD", Vec2(1.0f, 1.0f), Vec2(-180.0f, -235.0f), Vec2(280.0f, 170.0f));
    slots[11] = m;
    Panel(m.element, Glass(), 22.0f)->raycastTarget = false;
    const char* names[] = {"GAS", "BRK", "CLU", "STR"};
    const mq::Color colors[] = {TovikColor::Green(), TovikColor::Red(), style::Accent(), style::Ink()};
    for (int i = 0; i < 4; ++i) {
      // Rows are 36 apart and centred on the panel: 54, 18, -18 and -54.
      const float y = 54.0f - i * 36.0f;
      mq::Text* label = Label(Element(std::string("Label") + names[i], m.element, Vec2(70.0f, 30.0f), Vec2(-95.0f, y)),
                              names[i], 22.0f, style::Muted(), mq::TextAnchor::MiddleLeft);
      label->fontStyle = mq::FontStyle::Bold;
      // The index follows the names above: gas, brake, clutch, steering. Steering is the one with
      // a sign, so it gets the centred bar from -1 to 1, and the others fill from 0 to 1.
      ui->inputBars[static_cast<std::size_t>(i)] =
          i == 3 ? CentreBar(m.element, std::string("Bar") + names[i], Vec2(170.0f, 14.0f), Vec2(35.0f, y), colors[i])
                 : Bar(m.element, std::string("Bar") + names[i], Vec2(170.0f, 14.0f), Vec2(35.0f, y), 0.0f, 1.0f, colors[i]);
    }
  }

  // ----- the drag handles, in the record's order -----
  const char* labels[] = {"Steering", "Throttle", "Clutch", "Shift up", "Shift down", "Handbrake",
                          "Speed / gear", "Brake", "Camera", "Minimap", "Chat", "Inputs"};
  // Index i has to mean the same control in slots, labels, movable and drags. It runs after all
  // sections because each handle must cover its finished control; the labels therefore follow the
  // indices used above, not the order of building.
  for (std::size_t i = 0; i < slots.size(); ++i) {
    ui->movable[i] = RectOfObject(slots[i].element);
    ui->drags[i] = Draggable(slots[i], labels[i]);
  }

  // ----- layout editing menu, centre -----
  {
    // Built after the controls, so it lies over them, and hidden until the layout is edited.
    mq::GameObject* menu = Element("EditMenu", root, Vec2(940.0f, 720.0f), Vec2(0.0f, 140.0f));
    ui->editMenu = Group(menu, 0.0f);
    mq::GameObject* card = style::Card(menu, "Card", Vec2(940.0f, 720.0f), Vec2(0.0f));
    style::Title(card, "Title", "Driving controls", Vec2(480.0f, 70.0f), Vec2(0.0f, -56.0f), Vec2(0.5f, 1.0f))->fontSize =
        style::HeadingSize;
    style::Body(card, "Hint", "Drag a control to move it. Tap its kind to change it.", Vec2(840.0f, 40.0f),
                Vec2(0.0f, -112.0f), Vec2(0.5f, 1.0f), style::SmallSize, mq::TextAnchor::MiddleCenter)
        ->color = style::Muted();
    struct ToggleRow {
      // Ties a switch to the field that keeps it and the method that hears of its changes, so that
      // all four are made by one loop.
      const char* name;
      const char* label;
      mq::Ref<mq::Toggle> InGameUI::*toggle;
      void (InGameUI::*handler)(bool);
      Vec2 position;
    };
    const ToggleRow toggles[] = {
        {"ClutchToggle", "Clutch pedal", &InGameUI::clutchToggle, &InGameUI::ClutchToggle, Vec2(-222.0f, 180.0f)},
        {"MinimapToggle", "Minimap", &InGameUI::minimapToggle, &InGameUI::MinimapToggle, Vec2(222.0f, 180.0f)},
        {"ChatToggle", "Chat window", &InGameUI::chatToggle, &InGameUI::ChatToggle, Vec2(-222.0f, 78.0f)},
        {"CameraToggle", "Camera button", &InGameUI::cameraToggle, &InGameUI::CameraToggle, Vec2(222.0f, 78.0f)},
    };
    for (const ToggleRow& t : toggles) {
      mq::Toggle* toggle = style::Switch(card, t.name, t.label, t.position, 424.0f);
      // Copied out of the row because the table is local and gone when the switch is used;
      // capturing the row by reference would leave the callback dangling.
      auto handler = t.handler;
      toggle->onValueChanged.AddListener([ref, handler](bool on) {
        if (InGameUI* u = ref.Get()) (u->*handler)(on);
      });
      ui->*t.toggle = toggle;
    }
    struct SpeedRow {
      // The same scheme for the input speeds: one text field and two methods, for less and for
      // more, in each row.
      const char* name;
      const char* label;
      mq::Ref<mq::Text> InGameUI::*text;
      void (InGameUI::*minus)();
      void (InGameUI::*plus)();
      Vec2 position;
    };
    const SpeedRow speeds[] = {
        {"ThrottleSpeed", "Gas speed", &InGameUI::throttleInputSpeedText, &InGameUI::ThrottleInputSpeedMinusBtn,
         &InGameUI::ThrottleInputSpeedPlusBtn, Vec2(-222.0f, -16.0f)},
        {"BrakeSpeed", "Brake speed", &InGameUI::brakeInputSpeedText, &InGameUI::BrakeInputSpeedMinusBtn,
         &InGameUI::BrakeInputSpeedPlusBtn, Vec2(222.0f, -16.0f)},
        {"ClutchSpeed", "Clutch speed", &InGameUI::clutchInputSpeedText, &InGameUI::ClutchInputSpeedMinusBtn,
         &InGameUI::ClutchInputSpeedPlusBtn, Vec2(-222.0f, -98.0f)},
        {"SteerSpeed", "Steer speed", &InGameUI::steerInputSpeedText, &InGameUI::SteerInputSpeedMinusBtn,
         &InGameUI::SteerInputSpeedPlusBtn, Vec2(222.0f, -98.0f)},
    };
    for (const SpeedRow& s : speeds) {
      mq::GameObject* row = Element(s.name, card, Vec2(424.0f, 76.0f), s.position);
      Panel(row, style::Raised(), 14.0f)->raycastTarget = false;
      mq::Text* label = Label(Element("Label", row, Vec2(190.0f, 60.0f), Vec2(22.0f, 0.0f), Vec2(0.0f, 0.5f)), s.label,
                              style::SmallSize, style::Ink(), mq::TextAnchor::MiddleLeft);
      // With its pivot at the left, x = 22 is the label's left margin. It ends at 212 in a row of
      // 424, and the minus button begins at 228.
      label->GetRectTransform()->pivot = Vec2(0.0f, 0.5f);
      // Both buttons use the same chevron; the minus one is turned by 180 degrees.
      style::IconButton(row, "MinusButton", "Chevron", 60.0f, Vec2(-166.0f, 0.0f), style::ButtonKind::Secondary,
                        style::Sound::Change, call(s.minus), 180.0f, Vec2(1.0f, 0.5f));
      mq::Text* value = Label(Element("Value", row, Vec2(96.0f, 50.0f), Vec2(-101.0f, 0.0f), Vec2(1.0f, 0.5f)), "",
                              32.0f, style::Ink());
      value->fontStyle = mq::FontStyle::Bold;
      ui->*s.text = value;
      style::IconButton(row, "PlusButton", "Chevron", 60.0f, Vec2(-36.0f, 0.0f), style::ButtonKind::Secondary,
                        style::Sound::Change, call(s.plus), 0.0f, Vec2(1.0f, 0.5f));
    }
    // The scale runs from 50 to 150. No callbacks are passed here; the listeners are attached
    // below, once there is a slider for them to refer to.
    style::SliderRow scale = style::Slider(card, "Scale", "Size of the controls", Vec2(0.0f, -232.0f), 848.0f, 50.0f, 150.0f,
                                           nullptr, nullptr);
    ui->scaleSlider = scale.slider;
    ui->scaleText = scale.valueText;
    mq::Ref<mq::Slider> sliderRef(scale.slider);
    auto step = [sliderRef](float by) {
      return std::function<void()>([sliderRef, by] {
        // Goes through SetValue and not the silent setter, so a tap reaches ScaleSlider by the
        // same path as a drag. From 100, plus gives 105 and minus gives 95.
        if (mq::Slider* s = sliderRef.Get()) s->SetValue(s->Value() + by);
      });
    };
    if (auto* minus = scale.minusButton->GetComponent<mq::Button>()) minus->onClick.AddListener(step(-5.0f));
    if (auto* plus = scale.plusButton->GetComponent<mq::Button>()) plus->onClick.AddListener(step(5.0f));
    // Attached after the slider has been created, so setting it up does not call ScaleSlider.
    scale.slider->onValueChanged.AddListener([ref](float v) {
      if (InGameUI* u = ref.Get()) u->ScaleSlider(v);
    });
    style::Button(card, "ResetButton", "Reset", Vec2(180.0f, 80.0f), Vec2(-360.0f, -60.0f), style::ButtonKind::Secondary,
                  style::Sound::Change, call(&InGameUI::ResetButton), Vec2(0.5f, 1.0f));
    style::Button(card, "OkButton", "OK", Vec2(180.0f, 80.0f), Vec2(360.0f, -60.0f), style::ButtonKind::Primary,
                  style::Sound::Select, call(&InGameUI::OkButotn), Vec2(0.5f, 1.0f));
  }
}

}  // namespace mirquenta
