#include <algorithm>

#include "PhysicsTestUtil.h"
#include "platform/core/Layers.h"

namespace mq::test {
namespace {

int Layer(const char* name) { return Layers::NameToLayer(name); }

// The car layers as the game sets them up: stealth cars pass through every car, not the world.
void SetUpCarLayers(PhysicsWorld& world) {
  world.SetLayerCollision("Vehicle_Stealth", "Vehicle", false);
  world.SetLayerCollision("Vehicle_Stealth", "Vehicle_Stealth", false);
}

// A car-like body: the rigid body on the root, its box collider on a child object whose layer
// is the car's state layer, and optionally a larger trigger on another child (Default layer).
struct Car {
  GameObject* root;
  GameObject* body;
  GameObject* trigger = nullptr;
  Rigidbody* rb;
};
Car MakeCar(const std::string& name, const Vec3& position, const char* layer, bool kinematic, bool withTrigger = false) {
  Car car;
  car.root = GameObject::Create(name);
  car.root->GetTransform().SetPosition(position);
  car.rb = car.root->AddComponent<Rigidbody>();
  car.rb->SetMass(1000.0f);
  car.rb->SetKinematic(kinematic);
  car.body = GameObject::Create(name + "Body", &car.root->GetTransform());
  car.body->AddComponent<BoxCollider>()->SetSize({2.0f, 1.0f, 4.0f});
  car.body->layer = Layers::NameToLayer(layer);
  if (withTrigger) {
    car.trigger = GameObject::Create(name + "Trigger", &car.root->GetTransform());
    auto* t = car.trigger->AddComponent<BoxCollider>();
    t->SetSize({2.4f, 1.4f, 4.4f});
    t->SetTrigger(true);
    car.trigger->tag = "GVehicleCollider";
  }
  return car;
}

using LayerMatrixTest = PhysicsTest;

TEST_F(LayerMatrixTest, CarLayersCollideAsTheMatrixSays) {
  SetUpCarLayers(world);
  struct Case {
    const char* lower;
    const char* upper;
    bool collide;
  } cases[] = {
      {"Vehicle", "Vehicle", true},
      {"Vehicle", "Vehicle_Stealth", false},
      {"Vehicle_Stealth", "Vehicle", false},
      {"Vehicle_Stealth", "Vehicle_Stealth", false},
      {"Default", "Vehicle_Stealth", true},  // the world stops stealth cars
      {"Default", "Vehicle", true},
  };
  EXPECT_TRUE(world.GetLayerCollision(Layer("Vehicle"), Layer("Vehicle")));
  EXPECT_FALSE(world.GetLayerCollision(Layer("Vehicle"), Layer("Vehicle_Stealth")));
  EXPECT_EQ(world.LayerCollisionMask(Layer("Vehicle_Stealth")) & Layers::Mask(Layer("Vehicle")), 0u);
  float x = 0;
  std::vector<std::pair<Case, Car>> drops;
  for (const Case& c : cases) {
    // A kinematic car at y = 0 and a simulated one dropped onto it from 1.5 m.
    MakeCar("Lower", {x, 0.0f, 0.0f}, c.lower, true);
    drops.push_back({c, MakeCar("Upper", {x, 1.5f, 0.0f}, c.upper, false)});
    x += 10.0f;
  }
  Steps(60);
  for (auto& [c, car] : drops) {
    const float y = car.root->GetTransform().Position().y;
    SCOPED_TRACE(std::string(c.lower) + " / " + c.upper);
    if (c.collide)
      EXPECT_NEAR(y, 1.0f, 0.05f);
    else
      EXPECT_LT(y, -1.0f);
  }
}

TEST_F(LayerMatrixTest, ChangingLayerWhileTouchingTakesEffectAtTheNextStep) {
  SetUpCarLayers(world);
  MakeCar("Lower", {0, 0, 0}, "Vehicle", true);
  Car upper = MakeCar("Upper", {0, 1.5f, 0}, "Vehicle", false);
  Steps(40);
  ASSERT_NEAR(upper.root->GetTransform().Position().y, 1.0f, 0.05f);
  upper.body->layer = Layer("Vehicle_Stealth");  // the car becomes a ghost while resting on the other
  Steps(40);
  EXPECT_LT(upper.root->GetTransform().Position().y, -0.5f);
}

TEST_F(LayerMatrixTest, SolidCarInsideAnotherIsPushedOutOnceBothAreVehicle) {
  SetUpCarLayers(world);
  world.SetGravity({0, 0, 0});
  Car a = MakeCar("A", {0, 0, 0}, "Vehicle_Stealth", false);
  Car b = MakeCar("B", {0.5f, 0, 0}, "Vehicle", false);
  Steps(10);
  EXPECT_NEAR(b.root->GetTransform().Position().x - a.root->GetTransform().Position().x, 0.5f, 1e-3f);
  a.body->layer = Layer("Vehicle");
  Steps(30);
  // The shallowest way out of this overlap is vertical (1 m against 1.5 m sideways).
  const Vec3 apart = b.root->GetTransform().Position() - a.root->GetTransform().Position();
  EXPECT_GT(glm::length(apart), 1.05f);
}

using TriggerTest = PhysicsTest;

TEST_F(TriggerTest, EnterStayExitFollowTheSteps) {
  std::vector<std::string> log;
  GameObject* zone = Box("Zone", {0, 0, 0}, {2, 2, 2});
  zone->GetComponent<BoxCollider>()->SetTrigger(true);
  zone->AddComponent<TriggerLog>(&log);
  GameObject* mover = Box("Mover", {-3, 0, 0}, {1, 1, 1});
  Rigidbody* rb = Body(mover, 1.0f, true);
  mover->AddComponent<TriggerLog>(&log);

  std::vector<std::vector<std::string>> perStep;
  for (int i = 0; i < 8; ++i) {
    // Kinematic move: x = -3, -2, -1, 0, 1, 2, 3, 4 at the end of each step.
    rb->MovePosition({-3.0f + static_cast<float>(i), 0, 0});
    Steps(1);
    perStep.push_back(log);
    log.clear();
  }
  EXPECT_TRUE(perStep[0].empty());
  EXPECT_TRUE(perStep[1].empty());  // x = -2: still 0.5 m apart
  EXPECT_EQ(perStep[2], (std::vector<std::string>{"Zone:enter:Mover", "Mover:enter:Zone"}));
  EXPECT_EQ(perStep[3], (std::vector<std::string>{"Zone:stay:Mover", "Mover:stay:Zone"}));
  EXPECT_EQ(perStep[4], (std::vector<std::string>{"Zone:stay:Mover", "Mover:stay:Zone"}));
  EXPECT_EQ(perStep[5], (std::vector<std::string>{"Zone:exit:Mover", "Mover:exit:Zone"}));
  EXPECT_TRUE(perStep[6].empty());
  EXPECT_NEAR(mover->GetTransform().Position().x, 4.0f, 1e-5f);
}

TEST_F(TriggerTest, DeactivationAndDestructionEndPairsAtOnce) {
  std::vector<std::string> log;
  GameObject* zone = Box("Zone", {0, 0, 0}, {4, 4, 4});
  zone->GetComponent<BoxCollider>()->SetTrigger(true);
  zone->AddComponent<TriggerLog>(&log);
  GameObject* a = Box("A", {0, 0, 0}, {1, 1, 1});
  Body(a, 1.0f, true);
  GameObject* b = Box("B", {1, 0, 0}, {1, 1, 1});
  Body(b, 1.0f, true);
  b->AddComponent<TriggerLog>(&log);
  Steps(1);
  EXPECT_EQ(log, (std::vector<std::string>{"Zone:enter:A", "Zone:enter:B", "B:enter:Zone"}));
  log.clear();

  a->SetActive(false);  // the zone hears of it at once; A itself is inactive and hears nothing
  EXPECT_EQ(log, (std::vector<std::string>{"Zone:exit:A"}));
  log.clear();
  Steps(1);
  EXPECT_EQ(log, (std::vector<std::string>{"Zone:stay:B", "B:stay:Zone"}));
  log.clear();

  a->SetActive(true);
  Steps(1);
  EXPECT_EQ(log, (std::vector<std::string>{"Zone:enter:A", "Zone:stay:B", "B:stay:Zone"}));
  log.clear();

  // B is destroyed at the end of the frame, after this frame's step; from the call on it hears
  // nothing. A came back as a new collider, so its pair now sorts after B's.
  Destroy(b);
  Steps(1);
  EXPECT_EQ(log, (std::vector<std::string>{"Zone:stay:B", "Zone:stay:A", "Zone:exit:B"}));
  log.clear();
  Steps(2);
  EXPECT_EQ(log, (std::vector<std::string>{"Zone:stay:A", "Zone:stay:A"}));
  log.clear();

  // Disabling only the trigger collider: its object stays active and hears the exit.
  zone->GetComponent<BoxCollider>()->SetEnabled(false);
  EXPECT_EQ(log, (std::vector<std::string>{"Zone:exit:A"}));
  log.clear();
  Steps(1);
  EXPECT_TRUE(log.empty());
}

TEST_F(TriggerTest, CarTriggerReportsOtherCarsOnBothLayersButNeverItself) {
  SetUpCarLayers(world);
  world.SetGravity({0, 0, 0});
  std::vector<std::string> log;
  Car a = MakeCar("A", {0, 0, 0}, "Vehicle_Stealth", false, true);
  a.root->AddComponent<TriggerLog>(&log);  // the car's component sits on the body's object
  Car b = MakeCar("B", {0, 0, 2.0f}, "Vehicle", true);
  Car c = MakeCar("C", {0, 0, -2.0f}, "Vehicle_Stealth", true);
  MakeCar("Far", {0, 0, 30.0f}, "Vehicle", true);
  Steps(1);
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"A:enter:BBody", "A:enter:CBody"}))
      << "the car's object hears its trigger; the car's own body never shows up";
  log.clear();
  Steps(1);
  for (const std::string& line : log) EXPECT_EQ(line.find("ABody"), std::string::npos) << line;
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.find(":stay:") != std::string::npos; }), 2);
  // A stealth car passes through B without a push: the solid pair is filtered, the trigger pair is not.
  EXPECT_NEAR(a.root->GetTransform().Position().z, 0.0f, 1e-4f);
  (void)b;
  (void)c;
}

TEST_F(TriggerTest, CarTriggerEnteringAStaticZoneIsSeenWithItsTag) {
  std::vector<std::string> tags;
  struct ZoneWatcher : Component {
    std::vector<std::string>* tags;
    explicit ZoneWatcher(std::vector<std::string>* t) : tags(t) {}
    void OnTriggerEnter(Collider& other) override { tags->push_back("enter:" + other.GetGameObject().tag); }
    void OnTriggerExit(Collider& other) override { tags->push_back("exit:" + other.GetGameObject().tag); }
  };
  GameObject* zone = Box("Garage", {0, 0, 10}, {6, 4, 6});
  zone->GetComponent<BoxCollider>()->SetTrigger(true);
  zone->AddComponent<ZoneWatcher>(&tags);
  Car car = MakeCar("Car", {0, 0, 0}, "Vehicle", true, true);
  car.body->SetActive(false);  // only the car's trigger (tagged) is left
  Steps(1);
  EXPECT_TRUE(tags.empty());
  car.rb->MovePosition({0, 0, 10});
  Steps(1);
  EXPECT_EQ(tags, (std::vector<std::string>{"enter:GVehicleCollider"}));
  car.rb->MovePosition({0, 0, 20});
  Steps(1);
  EXPECT_EQ(tags, (std::vector<std::string>{"enter:GVehicleCollider", "exit:GVehicleCollider"}));
}

TEST_F(TriggerTest, StaticTriggersIgnoreStaticColliders) {
  std::vector<std::string> log;
  GameObject* zone = Box("Zone", {0, 0, 0}, {4, 4, 4});
  zone->GetComponent<BoxCollider>()->SetTrigger(true);
  zone->AddComponent<TriggerLog>(&log);
  Box("Wall", {0, 0, 0}, {1, 1, 1});
  Steps(3);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace mq::test
