#pragma once
// The wheel page: a grid of the rims that are the stock rim of some car model, each once, in
// rim order, with the rim's picture and name. A tap fits the rim to the showroom car at once and
// writes it into the record; the list does not mark the chosen rim.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Graphic.h"
#include "platform/render/Texture.h"
#include "tuning/SettingUIContent.h"
#include "tuning/SettingUIScrollButton.h"
#include "vehicle/GVehicleEnums.h"

namespace mirquenta {

// An entry of the rim list.
class SettingUIWheelNode : public mq::Component {
 public:
  std::function<void(GWheelName)> onClickAction;
  GWheelName gWheelName = GWheelName::Car_Wheel_1;
  mq::Ref<mq::RawImage> wheelImage;
  mq::Ref<mq::Text> nameText;

  void Initialize(std::function<void(GWheelName)> action, GWheelName wheel, std::shared_ptr<mq::Texture2D> sprite,
                  const std::string& name);
  // The entry's button: runs the action with the entry's rim and plays the change sound.
  void OnClickAction();
};

class SettingUIWheel : public ISettingUIContent {
 public:
  // The container of the entries inside the scroll view.
  mq::Ref<mq::GameObject> content;
  // Makes one entry under the given container (the entry's template).
  std::function<SettingUIWheelNode*(mq::GameObject& content)> nodeTemplate;
  // The arrows beside the heading that scroll the list by a row; each shows itself enabled while
  // the list can go its way.
  mq::Ref<SettingUIScrollButton> scrollUpButton, scrollDownButton;
  // How far one press of an arrow scrolls (one row of rims).
  float scrollStep = 262.0f;

  // Lays the page out in the tuning screen's card.
  static SettingUIWheel* Build(mq::GameObject* card);

  SettingUIContent GetContent() const override { return SettingUIContent::Wheel; }
  // Rebuilds the entries (the old ones are destroyed first).
  void Initialize(ITuningGarage& garageUI) override;
  // An entry's action: the rim into the record and onto the showroom car.
  void SelectWheel(GWheelName gWheelName);

  // The stock rims of the catalogue's models, each once, in ascending rim order.
  static std::vector<GWheelName> OfferedWheels();
  // The entries now under `content`, in order.
  std::vector<SettingUIWheelNode*> Nodes() const;
  // The arrows' colours for the list's vertical position (1 top, 0 bottom).
  void OnScrolled(float verticalPosition);

 private:
  ITuningGarage* garageUI = nullptr;
};

}  // namespace mirquenta
