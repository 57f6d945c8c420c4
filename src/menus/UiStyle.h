#pragma once
// The one visual language of the out-game screens, popups, garage and tuning screens: colours
// (from TovikColor's palette), text sizes, spacing, and builders for the recurring pieces (a
// screen frame with its title and close button, a card, primary and secondary buttons, a
// toggle, a slider row with minus and plus, list entries, scroll lists). Every control built
// here plays its user-interface sound: select for going forward, cancel for going back or
// closing, change for values.
#include <functional>
#include <string>

#include "platform/core/Color.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectable.h"

namespace mirquenta::ui_style {

// Colours.
mq::Color Ink();        // text on dark surfaces
mq::Color Muted();      // secondary text
mq::Color Night();      // deepest background
mq::Color Card();       // cards and panels
mq::Color Raised();     // a surface on a card (rows, entries)
mq::Color Accent();     // primary actions, the selection
mq::Color Hot();        // the orange highlight line
mq::Color Quiet();      // secondary actions
mq::Color Shade();      // the dimming behind a screen or popup
mq::Color WithAlpha(mq::Color color, float alpha);

// Text sizes (reference units of the 1920 x 1080 layout) and spacing.
inline constexpr float TitleSize = 60.0f;
inline constexpr float HeadingSize = 44.0f;
inline constexpr float BodySize = 36.0f;
inline constexpr float SmallSize = 28.0f;
inline constexpr float ButtonTextSize = 38.0f;
inline constexpr float Gap = 24.0f;
inline constexpr float Radius = 18.0f;
inline constexpr float ButtonHeight = 96.0f;

// A button's action: `operation` of `target`, doing nothing once the target is gone.
template <class T>
std::function<void()> Bind(T* target, void (T::*operation)()) {
  mq::Ref<T> ref(target);
  return [ref, operation] {
    if (T* t = ref.Get()) (t->*operation)();
  };
}

enum class Sound { None, Select, Change, Cancel };
// Plays the sound through the scene's UISound.
void Play(Sound sound);

enum class ButtonKind { Primary, Secondary, Ghost };

// Text.
mq::Text* Title(mq::GameObject* parent, const std::string& name, const std::string& text, mq::Vec2 size,
                mq::Vec2 position, mq::Vec2 anchor = mq::Vec2(0.5f));
mq::Text* Body(mq::GameObject* parent, const std::string& name, const std::string& text, mq::Vec2 size,
               mq::Vec2 position, mq::Vec2 anchor = mq::Vec2(0.5f), float fontSize = BodySize,
               mq::TextAnchor alignment = mq::TextAnchor::MiddleCenter);

// A rounded card with the accent line along its top edge.
mq::GameObject* Card(mq::GameObject* parent, const std::string& name, mq::Vec2 size, mq::Vec2 position,
                     mq::Vec2 anchor = mq::Vec2(0.5f));

// A button with a label; `onClick` runs after the sound.
mq::GameObject* Button(mq::GameObject* parent, const std::string& name, const std::string& label, mq::Vec2 size,
                       mq::Vec2 position, ButtonKind kind, Sound sound, std::function<void()> onClick,
                       mq::Vec2 anchor = mq::Vec2(0.5f));
// A square button showing one of the renderer's shapes ("Cross", "Chevron", ...), turned by degrees.
mq::GameObject* IconButton(mq::GameObject* parent, const std::string& name, const std::string& shape, float size,
                           mq::Vec2 position, ButtonKind kind, Sound sound, std::function<void()> onClick,
                           float degrees = 0.0f, mq::Vec2 anchor = mq::Vec2(0.5f));

// A full-screen panel: the dimming, a card of `cardSize` in the middle, the title at the
// card's top and, when onClose is set, a close button in its top-right corner.
struct ScreenFrame {
  mq::GameObject* card = nullptr;
  mq::Text* title = nullptr;
  mq::GameObject* closeButton = nullptr;
};
ScreenFrame Screen(mq::GameObject* panel, const std::string& title, mq::Vec2 cardSize, std::function<void()> onClose);

// A labelled on/off switch; the toggle's change plays the change sound.
mq::Toggle* Switch(mq::GameObject* parent, const std::string& name, const std::string& label, mq::Vec2 position,
                   float width);

// A labelled slider of whole numbers with its value text, a minus and a plus button.
struct SliderRow {
  mq::GameObject* row = nullptr;
  mq::Slider* slider = nullptr;
  mq::Text* valueText = nullptr;
  mq::GameObject* minusButton = nullptr;
  mq::GameObject* plusButton = nullptr;
};
SliderRow Slider(mq::GameObject* parent, const std::string& name, const std::string& label, mq::Vec2 position,
                 float width, float min, float max, std::function<void()> onMinus, std::function<void()> onPlus);

// A scroll view with a vertical stack as content, clipped to its rectangle.
struct ScrollList {
  mq::GameObject* view = nullptr;
  mq::ScrollRect* scroll = nullptr;
  mq::GameObject* content = nullptr;
  mq::VerticalLayoutGroup* stack = nullptr;
};
ScrollList List(mq::GameObject* parent, const std::string& name, mq::Vec2 size, mq::Vec2 position,
                float spacing = 12.0f, mq::Vec2 anchor = mq::Vec2(0.5f));

// A list entry of the given height with a left-aligned label; plays the change sound.
mq::Button* ListEntry(mq::GameObject* content, const std::string& name, const std::string& label, float height,
                      std::function<void()> onClick);
// Marks an entry as the chosen one of its list (accent) or not.
void SetEntryChosen(mq::Button* entry, bool chosen);

}  // namespace mirquenta::ui_style
