#pragma once
// Position, rotation and scale of a game object relative to its parent, and the hierarchy itself.
#include <string_view>
#include <vector>

#include "platform/core/Math.h"

namespace mq {

class GameObject;

enum class Space { Self, World };

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& GetGameObject() const { return *owner; }

  // Local pose, relative to the parent (or the world for a root object).
  Vec3 localPosition{0.0f};
  Quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 localScale{1.0f};

  Vec3 LocalEulerAngles() const { return QuatToEuler(localRotation); }
  void SetLocalEulerAngles(const Vec3& degrees) { localRotation = EulerToQuat(degrees); }

  // World pose.
  Vec3 Position() const;
  void SetPosition(const Vec3& world);
  Quat Rotation() const;
  void SetRotation(const Quat& world);
  void SetPositionAndRotation(const Vec3& position, const Quat& rotation);
  Vec3 EulerAngles() const { return QuatToEuler(Rotation()); }
  void SetEulerAngles(const Vec3& degrees) { SetRotation(EulerToQuat(degrees)); }
  Vec3 LossyScale() const;

  Vec3 Forward() const { return Rotation() * kForward; }
  Vec3 Right() const { return Rotation() * kRight; }
  Vec3 Up() const { return Rotation() * kUp; }

  Mat4 LocalMatrix() const;
  Mat4 LocalToWorldMatrix() const;
  Mat4 WorldToLocalMatrix() const { return glm::inverse(LocalToWorldMatrix()); }
  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;
  Vec3 TransformDirection(const Vec3& local) const { return Rotation() * local; }
  Vec3 InverseTransformDirection(const Vec3& world) const { return glm::inverse(Rotation()) * world; }

  void Rotate(const Vec3& eulerDegrees, Space relativeTo = Space::Self);
  void Translate(const Vec3& offset, Space relativeTo = Space::Self);
  void LookAt(const Vec3& worldTarget, const Vec3& worldUp = kUp);

  // Hierarchy. A child's scene is its root's scene.
  Transform* Parent() const { return parent; }
  // Moves this object under newParent (nullptr: to the root of its scene). With
  // worldPositionStays the world pose is kept, otherwise the local pose is.
  void SetParent(Transform* newParent, bool worldPositionStays = true);
  int ChildCount() const { return static_cast<int>(children.size()); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& Children() const { return children; }
  // Finds a descendant by a path of child names separated by '/' (inactive ones included).
  Transform* Find(std::string_view path) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  Transform* Root();
  bool IsChildOf(const Transform& other) const;
  // Path of names from the scene root, e.g. "Canvas/Garage/TakeButton".
  std::string Path() const;

 private:
  friend class GameObject;
  friend class Engine;
  GameObject* owner;
  Transform* parent = nullptr;
  std::vector<Transform*> children;
};

}  // namespace mq
