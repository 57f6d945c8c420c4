#pragma once
// The settings summary: a read-only sheet of every value of the tuning record, as the pages show
// them. Three rows (the Ackermann position and the two centre-of-mass rows) are kept current by
// the suspension and body pages rather than filled on opening.
#include <map>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "vehicle/GVehicleSetting.h"

namespace mirquenta {

class SettingUIAllList : public mq::Component {
 public:
  mq::Ref<mq::CanvasGroup> canvasGroup;
  // The row texts by row name ("engineText", "gear1stText", ...; see RowNames()).
  std::map<std::string, mq::Ref<mq::Text>> texts;
  mq::Ref<mq::Toggle> ackermanToggle;
  mq::Ref<mq::Toggle> absToggle;
  mq::Ref<mq::Toggle> tcsToggle;
  mq::Ref<mq::Image> wheelImage;

  void LoadSetting(const GVehicleSetting& setting, const std::string& vehicleName);
  void Show(const GVehicleSetting& setting, const std::string& vehicleName);
  void Hide();
  void SetAckerman(float value);
  void SetCenterOfMassBalance(float value);
  void SetCenterOfMassheight(float value);

  // The text of a row, or "" when the layout has no such row.
  std::string Text(const std::string& row) const;

  // The rows in sheet order: a heading (empty name) or a row name with its label.
  struct Entry {
    std::string name;
    std::string label;
  };
  static const std::vector<Entry>& RowNames();

 private:
  void Set(const std::string& row, const std::string& value);
};

}  // namespace mirquenta
