/*
 * Keeps an index into a vector of options and builds the open list from scratch as UI objects each
 * time it is shown. Show creates the blocker, the scrolling list and one button per option; their
 * listeners lead back to Hide or OnItemChosen. Hide destroys all of it and is also the cleanup for
 * disabling and destruction. The rows are a snapshot of the options at opening, while a chosen
 * index is checked again in Set, the one place that notifies listeners.
 */
#include "platform/ui/Dropdown.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ScrollRect.h"

namespace mq {

namespace {
// Above every screen of the game, the blocker just under the list.
constexpr int kListSortOrder = 30000;

// The RectTransform is added here because callers use the result of RectOf without a null check.
GameObject* MakeRect(const std::string& name, GameObject& parent) {
  GameObject* go = GameObject::Create(name, &parent.GetTransform());
  go->AddComponent<RectTransform>();
  go->layer = parent.layer;
  return go;
}

// The raycaster goes with the canvas because a canvas without an enabled one takes no touches.
void MakeSortingCanvas(GameObject& go, int order) {
  auto* canvas = go.AddComponent<Canvas>();
  canvas->overrideSorting = true;
  canvas->sortOrder = order;
  go.AddComponent<GraphicRaycaster>();
}
}  // namespace

// A value past the new end moves to the last entry: value 5 with three new options becomes 2. The
// empty case is split off because std::clamp must not get an upper bound of -1.
void Dropdown::SetOptions(std::vector<OptionData> value_) {
  options = std::move(value_);
  value = options.empty() ? 0 : std::clamp(value, 0, static_cast<int>(options.size()) - 1);
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) options.emplace_back(t);
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& entries) {
  options.insert(options.end(), entries.begin(), entries.end());
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options.clear();
  value = 0;
  RefreshShownValue();
}

// The comparison uses the clamped index, so with three options and value 2, Set(9) only refreshes
// the caption and notifies nobody.
void Dropdown::Set(int v, bool notify) {
  if (options.empty()) return;  // nothing to choose: the value stays
  const int n = std::clamp(v, 0, static_cast<int>(options.size()) - 1);
  if (n == value) {
    RefreshShownValue();
    return;
  }
  // Value and caption are updated before the event, so listeners read the new state. Nothing
  // touches the members after Invoke, since a listener may destroy the dropdown.
  value = n;
  RefreshShownValue();
  if (notify) onValueChanged.Invoke(value);
}

void Dropdown::SetValue(int v) { Set(v, true); }
void Dropdown::SetValueWithoutNotify(int v) { Set(v, false); }

void Dropdown::RefreshShownValue() {
  const OptionData* shown =
      value >= 0 && value < static_cast<int>(options.size()) ? &options[static_cast<std::size_t>(value)] : nullptr;
  if (Text* t = captionText.Get()) t->text = shown ? shown->text : std::string();
  if (Image* img = captionImage.Get()) {
    img->sprite = shown ? shown->image : Sprite{};
    img->SetEnabled(!img->sprite.Empty());
  }
}

// Hide empties the items, so the range check also covers a closed list.
GameObject* Dropdown::ItemObject(int index) const {
  if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
  return items[static_cast<std::size_t>(index)].Get();
}

void Dropdown::Show() {
  // Building a second list would overwrite the references to the first list and blocker, and Hide
  // could no longer destroy them.
  if (IsExpanded() || !IsActiveAndEnabled() || !IsInteractable()) return;
  RectTransform* self = RectOf(GetGameObject());
  if (!self) return;
  // The listeners hold this reference instead of a raw pointer, and check it before each use.
  Ref<Dropdown> me(this);

  // The blocker: a clear full-screen layer under the list that takes every other tap.
  if (Canvas* root = self->RootCanvas()) {
    // The parent is the root canvas, not the dropdown, so that stretching covers the whole canvas.
    GameObject* b = MakeRect("Blocker", root->GetGameObject());
    RectOf(*b)->Stretch();
    MakeSortingCanvas(*b, kListSortOrder - 1);
    auto* img = b->AddComponent<Image>();
    img->color = Color(0.0f, 0.0f, 0.0f, 0.0f);
    auto* button = b->AddComponent<Button>();
    button->transition = SelectableTransition::None;
    button->onClick.AddListener([me] {
      if (Dropdown* d = me.Get()) d->Hide();
    });
    blocker = b;
  }

  const int count = static_cast<int>(options.size());
  const float contentHeight = static_cast<float>(count) * itemHeight;
  // With the default sizes, 3 options give a list 192 high, 10 options need 640 and are capped at
  // 448, and no options still leave one row of 64.
  const float listHeight = std::max(itemHeight, std::min(contentHeight, maxListHeight));

  GameObject* l = MakeRect("Dropdown List", GetGameObject());
  RectOf(*l)->Set(Vec2(0.0f, 0.0f), Vec2(1.0f, 0.0f), Vec2(0.5f, 1.0f), Vec2(0.0f, listHeight), Vec2(0.0f, -4.0f));
  MakeSortingCanvas(*l, kListSortOrder);
  auto* background = l->AddComponent<Image>();
  background->color = listColor;
  background->cornerRadius = 8.0f;
  auto* scroll = l->AddComponent<ScrollRect>();
  scroll->horizontal = false;
  scroll->vertical = true;
  scroll->inertia = false;

  GameObject* viewport = MakeRect("Viewport", *l);
  RectOf(*viewport)->Stretch();
  viewport->AddComponent<RectMask2D>();
  GameObject* contentObj = MakeRect("Content", *viewport);
  RectTransform* contentRect = RectOf(*contentObj);
  contentRect->Set(Vec2(0.0f, 1.0f), Vec2(1.0f, 1.0f), Vec2(0.5f, 1.0f), Vec2(0.0f, contentHeight));
  scroll->viewport = RectOf(*viewport);
  scroll->content = contentRect;

  items.clear();
  for (int i = 0; i < count; ++i) {
    const OptionData& option = options[static_cast<std::size_t>(i)];
    GameObject* item = MakeRect("Item " + std::to_string(i) + ": " + option.text, *contentObj);
    // Rows hang from the top of the content: with the default height, entry 2 sits at -128.
    RectOf(*item)->Set(Vec2(0.0f, 1.0f), Vec2(1.0f, 1.0f), Vec2(0.5f, 1.0f), Vec2(0.0f, itemHeight),
                       Vec2(0.0f, -static_cast<float>(i) * itemHeight));
    auto* bg = item->AddComponent<Image>();
    bg->color = Color(1.0f, 1.0f, 1.0f, 1.0f);
    auto* button = item->AddComponent<Button>();
    button->targetGraphic = bg;
    ColorBlock block;
    block.normalColor = itemColor;
    block.highlightedColor = itemHighlightColor;
    // Pressed doubles the highlight's opacity, capped at 1: the default 0.12 becomes 0.24.
    block.pressedColor = Color(itemHighlightColor.r, itemHighlightColor.g, itemHighlightColor.b,
                               std::min(1.0f, itemHighlightColor.a * 2.0f));
    block.disabledColor = itemColor;
    button->SetColors(block);
    button->onClick.AddListener([me, i] {
      if (Dropdown* d = me.Get()) d->OnItemChosen(i);
    });

    GameObject* check = MakeRect("Item Checkmark", *item);
    RectOf(*check)->Set(Vec2(0.0f, 0.5f), Vec2(0.0f, 0.5f), Vec2(0.5f), Vec2(itemHeight * 0.3f),
                        Vec2(itemHeight * 0.45f, 0.0f));
    auto* mark = check->AddComponent<Image>();
    mark->color = checkColor;
    // Half of the mark's side (0.3 of the row height), which rounds the square into a circle.
    mark->cornerRadius = itemHeight * 0.15f;
    mark->raycastTarget = false;
    check->SetActive(i == value);

    GameObject* label = MakeRect("Item Label", *item);
    RectOf(*label)->Stretch(Vec2(itemHeight * 0.9f, 0.0f), Vec2(16.0f, 0.0f));
    auto* text = label->AddComponent<Text>();
    text->text = option.text;
    text->fontSize = itemFontSize;
    text->color = itemTextColor;
    text->alignment = TextAnchor::MiddleLeft;
    text->horizontalOverflow = WrapMode::Overflow;
    text->raycastTarget = false;
    items.emplace_back(item);
  }

  // Open upward when the list would reach below the screen and there is more room above.
  if (const Canvas* root = self->RootCanvas(); root && root->renderMode == RenderMode::ScreenSpaceOverlay) {
    // Measured only now because the list must already have its downward placement.
    const Rect listBounds = RectOf(*l)->ScreenBounds();
    const Rect selfBounds = self->ScreenBounds();
    const float screenTop = UiScreen::Size().y;
    // Example at scale 1 on a screen 1080 high: a dropdown from y 200 to 264 puts a 448 list's
    // bottom at -252, and the 816 above exceeds the 200 below, so it flips.
    if (listBounds.y < 0.0f && screenTop - selfBounds.Max().y > selfBounds.y)
      RectOf(*l)->Set(Vec2(0.0f, 1.0f), Vec2(1.0f, 1.0f), Vec2(0.5f, 0.0f), Vec2(0.0f, listHeight), Vec2(0.0f, 4.0f));
  }

  list = l;
  listScroll = scroll;
  // Open with the chosen entry in view.
  const float hidden = contentHeight - listHeight;
  if (hidden > 0.0f) {
    // Centres the chosen row, then clamps to the scroll range. With 10 default rows and value 5:
    // 320 - 192 = 128 of 192 hidden, so the normalized position is about 0.33, where 1 is the top.
    const float top = std::clamp(static_cast<float>(value) * itemHeight - (listHeight - itemHeight) * 0.5f, 0.0f, hidden);
    scroll->SetVerticalNormalizedPosition(1.0f - top / hidden);
  }
}

// The blocker needs its own Destroy because it does not live under the dropdown. Resetting the
// references makes a repeated call do nothing.
void Dropdown::Hide() {
  if (GameObject* l = list.Get()) Destroy(l);
  if (GameObject* b = blocker.Get()) Destroy(b);
  list.Reset();
  blocker.Reset();
  listScroll.Reset();
  items.clear();
}

// Closes first, so value listeners find the list gone and may open it again.
void Dropdown::OnItemChosen(int index) {
  Hide();
  SetValue(index);
}

// The list is a child of the dropdown, so a click that nothing inside it handles can bubble up to
// here; Show ignores it while the list is open.
void Dropdown::OnPointerClick(PointerEventData&) {
  if (!IsActiveAndEnabled() || !IsInteractable()) return;
  Show();
}

// Without this, the blocker would stay under the root canvas and keep taking taps after the
// dropdown is disabled.
void Dropdown::OnDisable() {
  Selectable::OnDisable();
  Hide();
}

void Dropdown::OnDestroy() { Hide(); }

}  // namespace mq
