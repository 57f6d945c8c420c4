#pragma once
// Materials: a shading model, a main colour, a main texture and named float and colour
// properties. The lit model reads "_Metallic", "_Glossiness" (smoothness) and "_ColOut"
// (the colour of the outer sheen at grazing angles; black means none).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Color.h"
#include "platform/core/Math.h"

namespace mq {

class Texture;

enum class ShadingModel {
  Standard,     // lit, physically based, opaque
  Translucent,  // lit, blended, rim-brightened: stand-by bodies and other see-through surfaces
  Unlit,        // colour x texture, opaque
  UnlitBlended, // colour x texture, blended (markers, overlays)
};

class Material {
 public:
  explicit Material(ShadingModel model = ShadingModel::Standard, Color mainColor = Color(1, 1, 1, 1));
  Material(const Material&) = default;
  Material& operator=(const Material&) = default;

  static std::shared_ptr<Material> Create(ShadingModel model = ShadingModel::Standard,
                                          Color mainColor = Color(1, 1, 1, 1));
  std::shared_ptr<Material> Clone() const { return std::make_shared<Material>(*this); }

  std::string name;
  ShadingModel model;
  std::shared_ptr<Texture> mainTexture;
  Vec2 mainTextureScale{1.0f};
  // Lower queues draw first; blended materials draw after all opaque ones, back to front.
  int renderQueue = 2000;
  bool doubleSided = false;

  // The main colour ("_Color").
  Color GetColor() const { return color; }
  void SetColor(const Color& value) { color = value; }

  void SetFloat(std::string_view property, float value);
  // 0 for a property never set.
  float GetFloat(std::string_view property) const;
  void SetColor(std::string_view property, const Color& value);
  Color GetColor(std::string_view property) const;
  bool HasProperty(std::string_view property) const;

  bool IsBlended() const { return model == ShadingModel::Translucent || model == ShadingModel::UnlitBlended; }

  // Values the shaders read, with the defaults of the lit model.
  float Metallic() const { return GetFloatOr("_Metallic", 0.0f); }
  float Glossiness() const { return GetFloatOr("_Glossiness", 0.5f); }
  Color ColOut() const { return GetColorOr("_ColOut", Color(0, 0, 0, 1)); }
  Color Emission() const { return GetColorOr("_EmissionColor", Color(0, 0, 0, 1)); }

 private:
  float GetFloatOr(std::string_view property, float fallback) const;
  Color GetColorOr(std::string_view property, const Color& fallback) const;
  Color color;
  std::map<std::string, float, std::less<>> floats;
  std::map<std::string, Color, std::less<>> colors;
};

}  // namespace mq
