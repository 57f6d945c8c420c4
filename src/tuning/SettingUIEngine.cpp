/*
 * Offers the engines found in the stock cars and puts the chosen one into the garage's current
 * record. Initialize builds the dropdown and gVehicleEngineList in the same order, and the change
 * handler uses the dropdown's index to look up the engine in that list, so the two must be rebuilt
 * together. Both paths end in ShowEngine, which updates the curve picture and the figures.
 */
#include "tuning/SettingUIEngine.h"

#include <algorithm>

#include "tuning/TuningGarage.h"
#include "vehicle/GVehicleAssets.h"
#include "vehicle/GVehicleContext.h"
#include "vehicle/GVehicleEnginePreset.h"
#include "vehicle/GVehicleSettingPreset.h"

namespace mirquenta {

// Several cars may share an engine, so each is added only once; cars without a stock setting are
// skipped. Sorting by enum value makes the result independent of the order of the cars.
std::vector<GVehicleEngine> SettingUIEngine::GetAvailableEngineList() {
  std::vector<GVehicleEngine> engines;
  for (const GVehicleData& data : GVehicleContext::gVehicleDataList())
    if (const auto stock = GVehicleSettingPreset::Get(data.GVehicleName))
      if (std::find(engines.begin(), engines.end(), stock->GVehicleEngine) == engines.end())
        engines.push_back(stock->GVehicleEngine);
  std::sort(engines.begin(), engines.end());
  return engines;
}

void SettingUIEngine::Initialize(ITuningGarage& garage) {
  gVehicleSetting = &garage.CurrentSetting();
  GVehicleEnginePreset* preset = GVehicleEnginePreset::Instance();
  if (!preset) return;
  struct Entry {
    GVehicleEngine engine;
    std::string name;
    std::int32_t horsePower;
  };
  std::vector<Entry> entries;
  for (GVehicleEngine engine : GetAvailableEngineList())
    if (const auto data = preset->GetEngineData(engine)) entries.push_back({engine, data->ShowName, data->HorsePower});
  // Weakest engine first. The sort is stable, so engines of equal power keep the enum order they
  // arrived in and the list looks the same each time.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.horsePower < b.horsePower; });
  gVehicleEngineList.clear();
  std::vector<std::string> labels;
  for (const Entry& e : entries) {
    gVehicleEngineList.push_back(e.engine);
    labels.push_back(e.name);
  }
  if (mq::Dropdown* dropdown = engineSwapDropdown.Get()) {
    dropdown->ClearOptions();
    dropdown->AddOptions(labels);
    const auto it = std::find(gVehicleEngineList.begin(), gVehicleEngineList.end(), gVehicleSetting->GVehicleEngine);
    // Selected without notification, since the record already holds this engine. If it is not
    // among the options, the selection is not set here, but ShowEngine below still gets the
    // record's engine.
    if (it != gVehicleEngineList.end()) dropdown->SetValueWithoutNotify(static_cast<int>(it - gVehicleEngineList.begin()));
    dropdown->RefreshShownValue();
  }
  ShowEngine(gVehicleSetting->GVehicleEngine);
}

void SettingUIEngine::OnChangedEngineSwapDropdown() {
  mq::Dropdown* dropdown = engineSwapDropdown.Get();
  if (!dropdown || !gVehicleSetting) return;
  const int index = dropdown->Value();
  // The index is checked against the list because an empty or not yet filled list has no engine to
  // give; the record then stays unchanged.
  if (index < 0 || index >= static_cast<int>(gVehicleEngineList.size())) return;
  gVehicleSetting->GVehicleEngine = gVehicleEngineList[index];
  ShowEngine(gVehicleSetting->GVehicleEngine);
}

void SettingUIEngine::ShowEngine(GVehicleEngine engine) {
  GVehicleEnginePreset* preset = GVehicleEnginePreset::Instance();
  const auto data = preset ? preset->GetEngineData(engine) : std::nullopt;
  // An engine without data leaves the previous picture and figures standing.
  if (!data) return;
  if (mq::Image* image = engineCurveImage.Get()) {
    // The picture itself, drawn once per engine, so it shows whether or not the named pictures
    // have been registered yet.
    image->sprite.name = data->EngineCurveSprite;
    image->sprite.texture = GVehicleAssets::EngineCurvePicture(engine);
  }
  if (mq::Text* text = engineSpecText.Get()) 
    text->text = std::to_string(data->HorsePower) + " hp  ·  " + std::to_string(data->PeakRpmTorque) + " N·m at " +
                 std::to_string(data->PeakRpm) + " rpm  ·  limit " + std::to_string(data->MaxRpm) + " rpm";
}

}  // namespace mirquenta
