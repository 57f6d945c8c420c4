#pragma once
// GWheel: one wheel of a car as the player sees it. `tire` spins and steers with the wheel (the
// vehicle controller moves it), `caliper` steers without spinning; `tireScaleObject` and
// `caliperScaleObject` hold the meshes, which are modelled one unit wide and one unit in
// diameter and scaled to the tire's size. `diskRenderer` is the rim, painted with the rim colour.
//
// GWheelData: one rim model of the registry: the templates of its left and right wheel, its
// display name and its picture. A template builds a fresh wheel under the given parent.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/render/Components.h"
#include "platform/render/Texture.h"

namespace mirquenta {

class GWheel : public mq::Component {
 public:
  mq::Ref<mq::GameObject> tire;
  mq::Ref<mq::GameObject> caliper;
  mq::Ref<mq::MeshRenderer> diskRenderer;
  mq::Ref<mq::GameObject> tireScaleObject;
  mq::Ref<mq::GameObject> caliperScaleObject;
  // Optional; switched on when the car is set up to drive (local or remote).
  mq::Ref<mq::GameObject> caliperColliderObj;

  // Both scale objects get (width, 2 x radius, 2 x radius).
  void SetScale(float width, float radius, bool isInitializeClientMode);
  mq::GameObject* GetTire() const { return tire.Get(); }
  mq::GameObject* GetCaliper() const { return caliper.Get(); }
  mq::MeshRenderer* GetDiskRenderer() const { return diskRenderer.Get(); }
};

// Builds a new wheel as a child of `parent` at its origin; returns its GWheel.
using GWheelTemplate = std::function<GWheel*(mq::Transform* parent)>;

struct GWheelData {
  GWheelData() = default;
  GWheelData(GWheelTemplate left, GWheelTemplate right, std::string name, std::shared_ptr<mq::Texture2D> sprite)
      : Left(std::move(left)), Right(std::move(right)), Name(std::move(name)), Sprite(std::move(sprite)) {}

  GWheelTemplate Left;
  GWheelTemplate Right;
  std::string Name;
  std::shared_ptr<mq::Texture2D> Sprite;

  bool IsEmpty() const { return !Left || !Right; }
};

}  // namespace mirquenta
