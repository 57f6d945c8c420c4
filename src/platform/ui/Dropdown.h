#pragma once
// A dropdown: a caption showing the chosen option; a tap opens a list of the options below it
// (on top of everything, with a full-screen blocker behind it that closes the list when the
// player taps elsewhere); a tap on an entry chooses it and closes the list.
//
// The list is built when it opens, as objects under the dropdown:
//   <dropdown>/Dropdown List/Viewport/Content/Item <i>: <text>
// and the blocker under the root canvas ("Blocker"), so scripts and tests tap entries the way a
// player does.
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

namespace mq {

class ScrollRect;

struct OptionData {
  std::string text;
  Sprite image;
  OptionData() = default;
  OptionData(std::string t) : text(std::move(t)) {}
  OptionData(std::string t, Sprite s) : text(std::move(t)), image(std::move(s)) {}
};

class Dropdown : public Selectable, public IPointerClickHandler {
 public:
  // Shows the chosen option's text and picture (either may be empty).
  Ref<Text> captionText;
  Ref<Image> captionImage;
  Event<int> onValueChanged;

  // Look of the list.
  float itemHeight = 64.0f;
  float maxListHeight = 448.0f;
  float itemFontSize = 34.0f;
  Color listColor{0.12f, 0.12f, 0.14f, 0.97f};
  Color itemColor{1.0f, 1.0f, 1.0f, 0.0f};
  Color itemHighlightColor{1.0f, 1.0f, 1.0f, 0.12f};
  Color itemTextColor{1.0f, 1.0f, 1.0f, 1.0f};
  Color checkColor{0.45f, 0.8f, 1.0f, 1.0f};

  const std::vector<OptionData>& Options() const { return options; }
  // Replace, add or remove entries; the value is brought back into range without notifying.
  void SetOptions(std::vector<OptionData> value);
  void AddOptions(const std::vector<std::string>& texts);
  void AddOptions(const std::vector<OptionData>& entries);
  // Removes every entry; the value becomes 0 without notifying.
  void ClearOptions();

  int Value() const { return value; }
  // Clamped to the entries (0 with none); notifies when the value changes.
  void SetValue(int v);
  void SetValueWithoutNotify(int v);
  // The caption shows the entry at the value.
  void RefreshShownValue();

  // The list.
  void Show();
  void Hide();
  bool IsExpanded() const { return static_cast<bool>(list); }
  GameObject* ListObject() const { return list.Get(); }
  // The entry object of an index while the list is open, or nullptr.
  GameObject* ItemObject(int index) const;
  ScrollRect* ListScrollRect() const { return listScroll.Get(); }

  void OnPointerClick(PointerEventData& e) override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Set(int v, bool notify);
  void OnItemChosen(int index);
  std::vector<OptionData> options;
  int value = 0;
  Ref<GameObject> list;
  Ref<GameObject> blocker;
  Ref<ScrollRect> listScroll;
  std::vector<Ref<GameObject>> items;
};

}  // namespace mq
