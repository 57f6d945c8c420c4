/*
 * Keeps a material's named shader values in two maps, one for floats and one for colours, with the
 * main colour held apart in its own field. The named setters refuse NaN and infinity with a
 * warning, so the previous value stays. Reads go through fallback lookups that return a default
 * and never insert an entry.
 */
#include "platform/render/Material.h"

#include <cmath>

#include "platform/core/Log.h"

namespace mq {

namespace {
bool Finite(const Color& v) { return std::isfinite(v.r) && std::isfinite(v.g) && std::isfinite(v.b) && std::isfinite(v.a); }
}  // namespace

Material::Material(ShadingModel model, Color mainColor) : model(model), color(mainColor) {
  // Decided once from the model given here; changing model afterwards leaves renderQueue as it
  // was.
  if (IsBlended()) renderQueue = 3000;
  // These entries exist from the start, so HasProperty reports them before a caller has set
  // anything.
  floats["_Metallic"] = 0.0f;
  floats["_Glossiness"] = 0.5f;
  colors["_ColOut"] = Color(0, 0, 0, 1);
}

std::shared_ptr<Material> Material::Create(ShadingModel model, Color mainColor) {
  return std::make_shared<Material>(model, mainColor);
}

void Material::SetFloat(std::string_view property, float value) {
  if (!std::isfinite(value)) {
    Log::Warning("material property " + std::string(property) + " ignored: value is not finite");
    return;
  }
  // The map compares with std::less<>, so find takes the string_view as it is and a string is
  // built only for a new name.
  if (auto it = floats.find(property); it != floats.end()) it->second = value;
  else floats.emplace(std::string(property), value);
}

float Material::GetFloat(std::string_view property) const { return GetFloatOr(property, 0.0f); }

void Material::SetColor(std::string_view property, const Color& value) {
  if (!Finite(value)) {
    Log::Warning("material property " + std::string(property) + " ignored: value is not finite");
    return;
  }
  // Kept out of the map so that both SetColor overloads write the same field.
  if (property == "_Color") {
    color = value;
    return;
  }
  if (auto it = colors.find(property); it != colors.end()) it->second = value;
  else colors.emplace(std::string(property), value);
}

Color Material::GetColor(std::string_view property) const {
  if (property == "_Color") return color;
  return GetColorOr(property, Color());
}

bool Material::HasProperty(std::string_view property) const {
  return property == "_Color" || floats.count(property) || colors.count(property);
}

float Material::GetFloatOr(std::string_view property, float fallback) const {
  auto it = floats.find(property);
  return it == floats.end() ? fallback : it->second;
}

Color Material::GetColorOr(std::string_view property, const Color& fallback) const {
  auto it = colors.find(property);
  return it == colors.end() ? fallback : it->second;
}

}  // namespace mq
