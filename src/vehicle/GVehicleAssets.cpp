/*
 * Builds the catalogue's car and rim models and draws the list pictures on demand, keeping each
 * successful result in a map local to its function. One mutex guards all those maps. The model
 * functions hold it while they build, whereas the picture functions release it before they ask for
 * a model, because those calls take the same lock. They then lock again to store the picture.
 * Registration runs through the picture functions, so it fills the same caches that later lookups
 * read.
 */
#include "vehicle/GVehicleAssets.h"

#include <array>
#include <map>
#include <mutex>

#include "platform/assets/Pictures.h"
#include "platform/render/UiRenderer.h"
#include "vehicle/GVehicleBodyTable.h"
#include "vehicle/GVehicleSettingPreset.h"

namespace mirquenta {

namespace {
constexpr int kRimPictureSize = 192;
constexpr int kCarPictureWidth = 256;
constexpr int kCarPictureHeight = 144;

// The mutex is created on the first call, so no initialisation order between files matters. It is
// not recursive: calling Car or Rim while holding it would lock up the thread.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
}  // namespace

mq::EngineSettings EngineSettingsOf(const GVehicleEngineData& d) {
  mq::EngineSettings s;
  s.idleRpm = d.IdleRpm;
  s.idleRpmTorque = d.IdleRpmTorque;
  s.idleRpmCurveBias = d.IdleRpmCurveBias;
  s.peakRpm = d.PeakRpm;
  s.peakRpmTorque = d.PeakRpmTorque;
  s.peakRpmCurveBias = d.PeakRpmCurveBias;
  s.maxRpm = d.MaxRpm;
  s.inertia = d.Inertia;
  s.frictionTorque = d.FrictionTorque;
  s.rotationalFriction = d.RotationalFriction;
  s.viscousFriction = d.ViscousFriction;
  return s;
}

const mq::assets::CarModel* GVehicleAssets::Car(GVehicleName name) {
  // The map owns each model through a unique_ptr and entries are not erased, so a returned pointer
  // stays valid when later models are added.
  static std::map<GVehicleName, std::unique_ptr<mq::assets::CarModel>> cache;
  std::lock_guard<std::mutex> lock(Lock());
  auto it = cache.find(name);
  if (it != cache.end()) return it->second.get();
  const auto figures = GVehicleBodyFigures(name);
  const auto preset = GVehicleSettingPreset::Get(name);
  // A failure is not cached, so an unknown name goes through both lookups again on each call.
  if (!figures || !preset) return nullptr;
  auto model = std::make_unique<mq::assets::CarModel>(mq::assets::BuildCarModel(*figures, preset->BodyColor));
  return cache.emplace(name, std::move(model)).first->second.get();
}

const mq::assets::RimModel* GVehicleAssets::Rim(GWheelName name) {
  static std::map<GWheelName, std::unique_ptr<mq::assets::RimModel>> cache;
  std::lock_guard<std::mutex> lock(Lock());
  auto it = cache.find(name);
  if (it != cache.end()) return it->second.get();
  const auto figures = GWheelFigures(name);
  if (!figures) return nullptr;
  auto model = std::make_unique<mq::assets::RimModel>(mq::assets::BuildRim(*figures));
  return cache.emplace(name, std::move(model)).first->second.get();
}

std::string GVehicleAssets::RimPictureName(GWheelName name) {
  // The enum's number is part of the name, so value 12 gives "Wheel_12", and renumbering the enum
  // renames the pictures.
  return "Wheel_" + std::to_string(static_cast<int>(name));
}

std::shared_ptr<mq::Texture2D> GVehicleAssets::RimPicture(GWheelName name) {
  static std::map<GWheelName, std::shared_ptr<mq::Texture2D>> cache;
  {
    std::lock_guard<std::mutex> lock(Lock());
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
  }
  // Rim takes the lock itself, which is why the cache lookup above sits in its own block.
  const mq::assets::RimModel* rim = Rim(name);
  if (!rim) return nullptr;
  auto tex = mq::Texture2D::FromBitmap(mq::assets::RenderRimPicture(*rim, kRimPictureSize));
  tex->name = RimPictureName(name);
  std::lock_guard<std::mutex> lock(Lock());
  // Two threads may both draw the same rim. emplace keeps the first one stored, and both callers
  // get that one.
  return cache.emplace(name, tex).first->second;
}

std::shared_ptr<mq::Texture2D> GVehicleAssets::CarPicture(GVehicleName name) {
  static std::map<GVehicleName, std::shared_ptr<mq::Texture2D>> cache;
  {
    std::lock_guard<std::mutex> lock(Lock());
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
  }
  const mq::assets::CarModel* car = Car(name);
  const auto stock = GVehicleSettingPreset::Get(name);
  if (!car || !stock) return nullptr;
  const mq::assets::RimModel* rim = Rim(stock->GWheelName);
  // A stock rim without a model is replaced by Car_Wheel_1.
  if (!rim) rim = Rim(GWheelName::Car_Wheel_1);
  std::array<mq::Vec3, 4> scales{};
  for (std::size_t j = 0; j < 4; ++j) {
    // Wheels 0 and 1 are the front pair, 2 and 3 the rear pair.
    const bool front = j < 2;
    const float width = front ? stock->TireWidthFront : stock->TireWidthRear;
    const float radius = front ? stock->TireRadiusFront : stock->TireRadiusRear;
    // Width goes on x and the diameter on y and z: a tire 0.2 wide with a radius of 0.3 gives
    // (0.2, 0.6, 0.6).
    scales[j] = mq::Vec3(width, 2.0f * radius, 2.0f * radius);
  }
  auto tex = mq::Texture2D::FromBitmap(mq::assets::RenderCarPicture(*car, rim, scales, kCarPictureWidth, kCarPictureHeight,
                                                                    stock->BodyColor, stock->WheelColor));
  tex->name = "Car_" + std::to_string(static_cast<int>(name));
  std::lock_guard<std::mutex> lock(Lock());
  return cache.emplace(name, tex).first->second;
}

std::shared_ptr<mq::Texture2D> GVehicleAssets::EngineCurvePicture(GVehicleEngine engine) {
  static std::map<GVehicleEngine, std::shared_ptr<mq::Texture2D>> cache;
  {
    std::lock_guard<std::mutex> lock(Lock());
    auto it = cache.find(engine);
    if (it != cache.end()) return it->second;
  }
  const auto data = BuildEngineData(engine);
  if (!data) return nullptr;
  // The drawing uses the same conversion that EngineSettingsOf offers the dynamics, so a change
  // there also changes the picture.
  auto tex = mq::Texture2D::FromBitmap(mq::assets::DrawEngineCurve(EngineSettingsOf(*data), data->ShowName));
  tex->name = data->EngineCurveSprite;
  std::lock_guard<std::mutex> lock(Lock());
  return cache.emplace(engine, tex).first->second;
}

void GVehicleAssets::RegisterPictures() {
  static std::once_flag once;
  // Threads that call during the first run wait here until it has finished. No lock is held around
  // the loops, since the picture functions take it themselves.
  std::call_once(once, [] {
    for (GWheelName w : AllGWheelNames())
      if (auto tex = RimPicture(w)) mq::UiPictures::Register(RimPictureName(w), tex);
    for (GVehicleEngine e : kAll<GVehicleEngine>) {
      const auto data = BuildEngineData(e);
      // The row is fetched again for the name to register under; an engine without a row or
      // picture is skipped.
      if (auto tex = EngineCurvePicture(e); tex && data) mq::UiPictures::Register(data->EngineCurveSprite, tex);
    }
  });
}

}  // namespace mirquenta
