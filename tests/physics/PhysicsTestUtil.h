/*
 * Gives each physics test its own engine and world, plus shorthands for building a scene and a
 * component that turns trigger callbacks into strings. A test sets up objects with the static
 * helpers, advances time with Steps, then compares positions, query hits or the recorded log.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace mq::test {

// Records the trigger calls its object receives, as "<object>:<kind>:<other object>".
class TriggerLog : public Component {
 public:
  explicit TriggerLog(std::vector<std::string>* out) : out(out) {}
  void OnTriggerEnter(Collider& other) override { Add("enter", other); }
  void OnTriggerStay(Collider& other) override { Add("stay", other); }
  void OnTriggerExit(Collider& other) override { Add("exit", other); }

 private:
  void Add(const char* kind, Collider& other) {
    out->push_back(GetGameObject().Name() + ":" + kind + ":" + other.GetGameObject().Name());
  }
  // Not owned: the vector has to outlive every callback this component can still receive.
  std::vector<std::string>* out;
};

class PhysicsTest : public ::testing::Test {
 protected:
  // Must stay declared before world, which takes its address: members are built in this order and
  // destroyed in reverse.
  Engine engine;
  PhysicsWorld world{&engine};

  // One frame of one fixed step.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(0.02f);
  }
  static GameObject* Box(const std::string& name, const Vec3& position, const Vec3& size,
                         Transform* parent = nullptr) {
    GameObject* go = parent ? GameObject::Create(name, parent) : GameObject::Create(name);
    // Sets a world position even under a parent, so callers don't subtract the parent's own.
    go->GetTransform().SetPosition(position);
    go->AddComponent<BoxCollider>()->SetSize(size);
    return go;
  }
  static Rigidbody* Body(GameObject* go, float mass = 1.0f, bool kinematic = false) {
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetMass(mass);
    rb->SetKinematic(kinematic);
    return rb;
  }
  // A flat grid of triangles at height y (cells of `cell` metres, centred on the origin).
  static std::shared_ptr<TriangleMesh> Grid(int cells, float cell, float y = 0.0f) {
    auto mesh = std::make_shared<TriangleMesh>();
    const float half = 0.5f * cells * cell;
    for (int j = 0; j <= cells; ++j)
      for (int i = 0; i <= cells; ++i) mesh->vertices.push_back({i * cell - half, y, j * cell - half});
    for (int j = 0; j < cells; ++j)
      for (int i = 0; i < cells; ++i) {
        // Vertices lie in rows of cells + 1, so with cells = 2 the cell i = 0, j = 1 gets a = 3, b
        // = 4, c = 6, d = 7. The order a, c, b makes the face normal point up.
        const std::uint32_t a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
        mesh->indices.insert(mesh->indices.end(), {a, c, b, b, c, d});
      }
    return mesh;
  }
};

}  // namespace mq::test
