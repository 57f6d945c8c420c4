/*
 * Builds a scrolling grid of rim entries and turns a tap on one into a changed record and a
 * refitted car. Build lays the page out and leaves nodeTemplate behind; Initialize has to follow
 * it, because it fills the container through that template and stores the garage that SelectWheel
 * works on. A tap travels from the entry's button through OnClickAction and the stored action to
 * SelectWheel. The callbacks hold mq::Ref handles instead of raw pointers and test them at each
 * call, because they can outlast the objects they refer to.
 */
#include "tuning/SettingUIWheel.h"

#include <algorithm>

#include "audio/UISound.h"
#include "common/UiBuild.h"
#include "menus/UiStyle.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "tuning/SettingUIBuildParts.h"
#include "tuning/TuningGarage.h"
#include "vehicle/GVehicle.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleSettingPreset.h"
#include "vehicle/GWheelTemplates.h"

namespace mirquenta {

void SettingUIWheelNode::Initialize(std::function<void(GWheelName)> action, GWheelName wheel,
                                    std::shared_ptr<mq::Texture2D> sprite, const std::string& name) {
  onClickAction = std::move(action);
  gWheelName = wheel;
  if (mq::RawImage* image = wheelImage.Get()) {
    image->texture = std::move(sprite);
    // Alpha 0 hides the image when the rim has no picture. The test reads image->texture because
    // sprite has already been moved from.
    image->color = mq::Color(1.0f, 1.0f, 1.0f, image->texture ? 1.0f : 0.0f);
  }
  if (mq::Text* text = nameText.Get()) text->text = name;
}

void SettingUIWheelNode::OnClickAction() {
  if (onClickAction) onClickAction(gWheelName);
  if (UISound* sound = UISound::Instance()) sound->PlayChangeClip();
}

std::vector<GWheelName> SettingUIWheel::OfferedWheels() {
  std::vector<GWheelName> wheels;
  // Models without a stock record add nothing, and a rim shared by several models is added once:
  // stock rims 5, 2, 5 are collected as 5, 2 and sorted to 2, 5.
  for (const GVehicleData& data : GVehicleContext::gVehicleDataList())
    if (const auto stock = GVehicleSettingPreset::Get(data.GVehicleName))
      if (std::find(wheels.begin(), wheels.end(), stock->GWheelName) == wheels.end()) wheels.push_back(stock->GWheelName);
  std::sort(wheels.begin(), wheels.end(),
            [](GWheelName a, GWheelName b) { return static_cast<int>(a) < static_cast<int>(b); });
  return wheels;
}

std::vector<SettingUIWheelNode*> SettingUIWheel::Nodes() const {
  std::vector<SettingUIWheelNode*> nodes;
  if (mq::GameObject* container = content.Get())
    for (mq::Transform* child : container->GetTransform().Children()) {
      mq::GameObject& object = child->GetGameObject();
      // Entries that Initialize has just given to Destroy can still hang under the container, so
      // they are left out here.
      if (object.IsDestroyPending()) continue;
      if (auto* node = object.GetComponent<SettingUIWheelNode>()) nodes.push_back(node);
    }
  return nodes;
}

void SettingUIWheel::Initialize(ITuningGarage& garage) {
  garageUI = &garage;
  mq::GameObject* container = content.Get();
  if (!container) return;
  // The entries of an earlier load go first; hidden at once, so they take no room meanwhile.
  const std::vector<mq::Transform*> old = container->GetTransform().Children();
  // Walks a copy of the child list, so the loop does not depend on the container's own list while
  // its children are being destroyed.
  for (mq::Transform* child : old) {
    child->GetGameObject().SetActive(false);
    mq::Destroy(&child->GetGameObject());
  }
  if (!nodeTemplate) return;
  const GWheelTemplates* templates = GWheelTemplates::Instance();
  mq::Ref<SettingUIWheel> ref(this);
  for (GWheelName wheel : OfferedWheels()) {
    // Without installed templates each entry is still made, from a default GWheelData, and still
    // selects its rim.
    const GWheelData data = templates ? templates->GetWheelData(wheel) : GWheelData{};
    SettingUIWheelNode* node = nodeTemplate(*container);
    if (!node) continue;
    node->GetGameObject().SetName("Rim " + std::to_string(static_cast<int>(wheel)));
    mq::Transform& t = node->GetTransform();
    t.localPosition = mq::Vec3(0.0f);
    t.localScale = mq::Vec3(1.0f);
    node->Initialize(
        [ref](GWheelName chosen) {
          if (SettingUIWheel* page = ref.Get()) page->SelectWheel(chosen);
        },
        wheel, data.Sprite, data.Name);
  }
}

void SettingUIWheel::OnScrolled(float verticalPosition) {
  if (SettingUIScrollButton* up = scrollUpButton.Get()) up->SetColorByPosY(verticalPosition);
  if (SettingUIScrollButton* down = scrollDownButton.Get()) down->SetColorByPosY(verticalPosition);
}

void SettingUIWheel::SelectWheel(GWheelName gWheelName) {
  if (!garageUI) return;
  // CurrentSetting returns a reference, so the rim lands in the garage's own record even while no
  // car is shown.
  GVehicleSetting& record = garageUI->CurrentSetting();
  record.GWheelName = gWheelName;
  // The whole record is applied, so an edit that had so far gone only into the record, such as a
  // tire compound, reaches the car here too.
  if (GVehicle* car = garageUI->ShownVehicle()) car->SetGVehicleSettings(record, false);
}

SettingUIWheel* SettingUIWheel::Build(mq::GameObject* card) {
  using namespace tuning_build;
  using namespace ui_build;
  namespace style = ui_style;
  auto* page = PageObject<SettingUIWheel>(card, "SettingUIWheel");
  PageParts parts = Page(card, page, "Wheel", "", /*withExplain=*/false);
  mq::GameObject* list = parts.list.content;
  // Four rims a row.
  if (parts.list.stack) parts.list.stack->SetEnabled(false);
  auto* grid = list->AddComponent<mq::GridLayoutGroup>();
  grid->columns = 4;
  grid->spacing = mq::Vec2(12.0f, 12.0f);
  grid->paddingLeft = grid->paddingRight = grid->paddingTop = grid->paddingBottom = 12.0f;
  // The cell width is the page width less 24 of side padding and three gaps of 12, split four
  // ways. The height of 250 plus the 12 spacing makes 262, the value of scrollStep; change them
  // together or an arrow press no longer moves exactly one row.
  grid->cellSize = mq::Vec2((kPageWidth - 24.0f - 3 * 12.0f) / 4.0f, 250.0f);
  page->content = list;
  // The scroll arrows: up while the list is below its top, down while it is above its bottom.
  struct Arrow {
    const char* name;
    float x, degrees, minPos, maxPos, direction;
    mq::Ref<SettingUIScrollButton>* field;
  };
  // Position 1 is the top and 0 the bottom. The up range ends at 0.999 and the down range starts
  // at 0.001, so each arrow leaves its range just at the end it points to; the outer limits -1 and
  // 2 lie beyond the scroll range and cut nothing off.
  const Arrow arrows[] = {{"ScrollUpButton", -140.0f, 90.0f, -1.0f, 0.999f, -1.0f, &page->scrollUpButton},
                          {"ScrollDownButton", -50.0f, -90.0f, 0.001f, 2.0f, 1.0f, &page->scrollDownButton}};
  mq::Ref<SettingUIWheel> pageRef(page);
  mq::Ref<mq::ScrollRect> scroll(parts.list.scroll);
  for (const Arrow& a : arrows) {
    mq::GameObject* object = style::IconButton(
        parts.panel, a.name, "Chevron", 70.0f, mq::Vec2(a.x, kPageHeight / 2 - 40.0f), style::ButtonKind::Secondary,
        style::Sound::Select,
        [pageRef, scroll, direction = a.direction] {
          // Page and scroll view are both looked up at press time, and scrollStep is read then
          // too, so a later change to it takes effect.
          SettingUIWheel* p = pageRef.Get();
          if (mq::ScrollRect* s = scroll.Get(); p && s) s->ScrollBy(mq::Vec2(0.0f, direction * p->scrollStep));
        },
        a.degrees, mq::Vec2(1.0f, 0.5f));
    auto* arrow = object->AddComponent<SettingUIScrollButton>();
    arrow->button = object->GetComponent<mq::Button>();
    arrow->MinPosY = a.minPos;
    arrow->MaxPosY = a.maxPos;
    arrow->Initialize(a.direction > 0.0f);  // the list starts at its top
    *a.field = arrow;
  }
  parts.list.scroll->onValueChanged.AddListener([pageRef](mq::Vec2 position) {
    if (SettingUIWheel* p = pageRef.Get()) p->OnScrolled(position.y);
  });
  // Copied by value into the template below, which runs from Initialize, after Build has returned.
  const mq::Vec2 cell = grid->cellSize;
  page->nodeTemplate = [cell](mq::GameObject& container) -> SettingUIWheelNode* {
    mq::GameObject* entry = Element("Wheel", &container, cell, mq::Vec2(0.0f));
    auto* node = entry->AddComponent<SettingUIWheelNode>();
    mq::Ref<SettingUIWheelNode> ref(node);
    ButtonOn(entry, style::Raised(), 14.0f, [ref] {
      if (SettingUIWheelNode* n = ref.Get()) n->OnClickAction();
    });
    mq::GameObject* picture = Element("WheelImage", entry, mq::Vec2(172.0f, 172.0f), mq::Vec2(0.0f, 26.0f));
    auto* image = picture->AddComponent<mq::RawImage>();
    // Picture and name ignore raycasts, so a tap on them reaches the button on the entry itself.
    image->raycastTarget = false;
    // Transparent until the node's Initialize supplies a picture.
    image->color = mq::Color(1.0f, 1.0f, 1.0f, 0.0f);
    node->wheelImage = image;
    mq::Text* name = Label(Element("NameText", entry, mq::Vec2(cell.x - 20.0f, 44.0f), mq::Vec2(0.0f, -96.0f)), "",
                           style::SmallSize, style::Ink());
    name->bestFit = true;
    name->raycastTarget = false;
    node->nameText = name;
    return node;
  };
  return page;
}

}  // namespace mirquenta
