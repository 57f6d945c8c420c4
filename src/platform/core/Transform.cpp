/*
 * Derives world poses on demand from local ones by walking up the parent chain; nothing is cached,
 * so a change to a parent shows in its descendants at the next read. The world setters convert
 * back through the parent and store a local value. SetParent keeps the child lists, the owning
 * scene and the active state in step. Transforms link to each other by raw pointers, while the
 * scenes own the game objects.
 */
#include "platform/core/Transform.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"

namespace mq {

Mat4 Transform::LocalMatrix() const {
  Mat4 m = glm::translate(Mat4(1.0f), localPosition);
  m *= glm::mat4_cast(localRotation);
  // Scale acts first, then rotation, then translation: with scale 2 and position (5,0,0), local
  // point (1,0,0) lands at (7,0,0).
  return glm::scale(m, localScale);
}

Mat4 Transform::LocalToWorldMatrix() const {
  return parent ? parent->LocalToWorldMatrix() * LocalMatrix() : LocalMatrix();
}

Vec3 Transform::Position() const {
  return parent ? Vec3(parent->LocalToWorldMatrix() * Vec4(localPosition, 1.0f)) : localPosition;
}

void Transform::SetPosition(const Vec3& world) {
  localPosition = parent ? parent->InverseTransformPoint(world) : world;
}

Quat Transform::Rotation() const {
  return parent ? glm::normalize(parent->Rotation() * localRotation) : localRotation;
}

void Transform::SetRotation(const Quat& world) {
  // Solves parent * local = world for local; normalizing stops rounding errors from building up.
  localRotation = parent ? glm::normalize(glm::inverse(parent->Rotation()) * world) : glm::normalize(world);
}

void Transform::SetPositionAndRotation(const Vec3& position, const Quat& rotation) {
  SetPosition(position);
  SetRotation(rotation);
}

Vec3 Transform::LossyScale() const {
  // A plain product per axis that ignores rotations between the levels.
  return parent ? parent->LossyScale() * localScale : localScale;
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
  return Vec3(LocalToWorldMatrix() * Vec4(local, 1.0f));
}

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
  return Vec3(WorldToLocalMatrix() * Vec4(world, 1.0f));
}

void Transform::Rotate(const Vec3& eulerDegrees, Space relativeTo) {
  const Quat delta = EulerToQuat(eulerDegrees);
  // Multiplying on the right turns about the object's own axes, on the left about the world's.
  if (relativeTo == Space::Self)
    localRotation = glm::normalize(localRotation * delta);
  else
    SetRotation(delta * Rotation());
}

void Transform::Translate(const Vec3& offset, Space relativeTo) {
  // TransformDirection applies rotation without scale, so the distance moved is the length of
  // offset in world units.
  SetPosition(Position() + (relativeTo == Space::Self ? TransformDirection(offset) : offset));
}

void Transform::LookAt(const Vec3& worldTarget, const Vec3& worldUp) {
  const Vec3 dir = worldTarget - Position();
  if (glm::length(dir) < 1e-6f) return;
  const Vec3 f = glm::normalize(dir);
  Vec3 r = glm::cross(worldUp, f);
  // Looking along worldUp leaves no sideways axis, so kForward stands in as the up hint.
  if (glm::length(r) < 1e-6f) r = glm::cross(kForward, f);
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  glm::mat3 basis(r, u, f);  // columns map local X, Y, Z to world
  SetRotation(glm::quat_cast(basis));
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent || newParent == this) return;
  if (newParent && newParent->IsChildOf(*this)) return;  // would make a cycle
  // Read before the link changes, because all of these depend on the current parent chain.
  const Vec3 worldPos = Position();
  const Quat worldRot = Rotation();
  const Vec3 worldScale = LossyScale();
  const bool wasActive = owner->ActiveInHierarchy();

  Scene* oldScene = owner->GetScene();
  if (parent) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent = newParent;
  if (parent) parent->children.push_back(this);

  Scene* newScene = parent ? parent->owner->GetScene() : oldScene;
  if (newScene != oldScene && oldScene && newScene) {
    // Ownership follows the root's scene.
    auto& from = oldScene->objects;
    std::vector<std::unique_ptr<GameObject>> moving;
    for (auto it = from.begin(); it != from.end();) {
      // IsChildOf also holds for the object itself. The whole subtree moves, keeping its relative
      // creation order.
      if (&(*it)->GetTransform() == this || (*it)->GetTransform().IsChildOf(*this)) {
        moving.push_back(std::move(*it));
        it = from.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& object : moving) newScene->objects.push_back(std::move(object));
    owner->SetSceneRecursively(newScene);
  }

  if (worldPositionStays) {
    // These convert through the new parent, so they must follow the relinking.
    SetPosition(worldPos);
    SetRotation(worldRot);
    // Dividing per axis restores the world scale: world 3 under parent scale 2 gives local 1.5. An
    // axis the parent flattens to about zero cannot be divided and takes the world value.
    const Vec3 parentScale = parent ? parent->LossyScale() : Vec3(1.0f);
    for (int i = 0; i < 3; ++i)
      localScale[i] = std::abs(parentScale[i]) > 1e-9f ? worldScale[i] / parentScale[i] : worldScale[i];
  }
  // Moving under a parent with a different active state can flip this object's own; only a real
  // change is passed on.
  if (wasActive != owner->ActiveInHierarchy()) owner->PropagateActivation(!wasActive);
}

Transform* Transform::GetChild(int index) const {
  return index >= 0 && index < ChildCount() ? children[static_cast<std::size_t>(index)] : nullptr;
}

// Goes down one name at a time, taking the first living child that matches. An empty path returns
// this transform.
Transform* Transform::Find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* child : current->children)
      if (child->owner->Name() == part && child->owner->IsAlive()) {
        next = child;
        break;
      }
    if (!next) return nullptr;
    current = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<Transform*>(current);
}

int Transform::GetSiblingIndex() const {
  if (!parent) {
    Scene* scene = owner->GetScene();
    if (!scene) return 0;
    const auto roots = scene->GetRootGameObjects();
    for (std::size_t i = 0; i < roots.size(); ++i)
      if (roots[i] == owner) return static_cast<int>(i);
    return 0;
  }
  const auto& s = parent->children;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent) return;  // root order is creation order
  auto& s = parent->children;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  // Clamped after removal, so the upper bound is the last place: with three children, index 3
  // becomes 2. SetAsLastSibling relies on this.
  index = std::clamp(index, 0, static_cast<int>(s.size()));
  s.insert(s.begin() + index, this);
}

void Transform::SetAsLastSibling() {
  if (parent) SetSiblingIndex(parent->ChildCount());
}

Transform* Transform::Root() {
  Transform* t = this;
  while (t->parent) t = t->parent;
  return t;
}

// Counts a transform as its own child, which SetParent uses when it collects a subtree.
bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent)
    if (t == &other) return true;
  return false;
}

std::string Transform::Path() const {
  std::string path = owner->Name();
  for (const Transform* t = parent; t; t = t->parent) path = t->owner->Name() + "/" + path;
  return path;
}

}  // namespace mq
