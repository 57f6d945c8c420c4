#pragma once
// The pieces the tuning screen's pages are laid out with: the page panel (heading, scroll list,
// explanation card), rows, headings, slider rows with their step buttons, dropdown rows and
// number fields. Every page's layout uses them, so the pages look alike.
#include <functional>
#include <string>
#include <vector>

#include "menus/UiStyle.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "tuning/SettingUIContent.h"

namespace mirquenta::tuning_build {

inline constexpr float kCardWidth = 1250.0f;
inline constexpr float kCardHeight = 1040.0f;
inline constexpr float kPageX = 300.0f;  // left edge of the page area inside the card
inline constexpr float kPageWidth = kCardWidth - kPageX - 30.0f;
inline constexpr float kPageHeight = 860.0f;
inline constexpr float kRowWidth = kPageWidth - 24.0f;

// An action on `target` that does nothing once the target is gone.
template <class T>
std::function<void()> Call(T* target, std::function<void(T&)> action) {
  mq::Ref<T> ref(target);
  return [ref, action] {
    if (T* t = ref.Get()) action(*t);
  };
}

mq::Text* LeftLabel(mq::GameObject* parent, const std::string& text, mq::Vec2 size, mq::Vec2 position,
                    float fontSize = ui_style::BodySize, mq::Color color = ui_style::Ink());

// A row of the list with its own height.
mq::GameObject* Row(mq::GameObject* content, const std::string& name, float height);

// A section heading between rows.
void Heading(mq::GameObject* content, const std::string& text);

mq::Dropdown* DropdownRow(mq::GameObject* content, const std::string& name, const std::string& label,
                          const std::vector<std::string>& options);

struct FieldParts {
  mq::InputField* field = nullptr;
  mq::Image* mark = nullptr;
};
FieldParts NumberField(mq::GameObject* parent, const std::string& name, mq::Vec2 size, mq::Vec2 position,
                       mq::Vec2 anchor, mq::InputContentType type);

mq::GameObject* Spacer(mq::GameObject* content, float height);

// A page: its panel in the page area with a heading, the explanation button, the scroll list
// and the explanation card over the list.
struct PageParts {
  mq::GameObject* panel = nullptr;
  ui_style::ScrollList list;
};
PageParts Page(mq::GameObject* card, ISettingUIContent* page, const std::string& title, const std::string& explain,
               bool withExplain = true);

// The object of a page in the card's page area.
mq::GameObject* PageArea(mq::GameObject* card, const std::string& name);
template <class P>
P* PageObject(mq::GameObject* card, const std::string& name) {
  return PageArea(card, name)->AddComponent<P>();
}

// A slider row whose step buttons move its slider by `stepSize` units and whose change runs
// `onChange`.
ui_style::SliderRow SliderIn(mq::GameObject* content, const std::string& name, const std::string& label,
                             std::function<void(float)> onChange, float stepSize = 1.0f);

}  // namespace mirquenta::tuning_build
