/*
 * Turns a track definition into a drivable scene, or into meshes alone for BuildTrackLook.
 * Builder::Stages plans the garage's pad first, shapes the terrain grid round the road and the
 * pads, and then adds the road, barriers, buildings, gates and scenery, several of which read that
 * grid for their height. Drawn pieces gather in Buckets and become renderers after the last stage,
 * while collision triangles gather in SurfaceMeshes and boxes become colliders as they are made.
 * Noise and random placement start from the definition's seed, so the order of the draws is part
 * of the result.
 */
#include "tracks/TrackBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/core/GameObject.h"
#include "platform/core/Layers.h"
#include "platform/physics/Collider.h"
#include "platform/render/Components.h"
#include "platform/render/Environment.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/StaticBatching.h"
#include "tracks/FallCollider.h"
#include "tracks/TimeChacker.h"
#include "tracks/TrackScene.h"
#include "tracks/TrackScenery.h"

namespace mirquenta {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kKerbWidth = 1.0f;
constexpr float kUnderRoad = 0.4f;     // terrain under the road's edges lies this far below it
constexpr float kUnderMiddle = 1.6f;   // and this far under its middle
constexpr float kShoulderDrop = 0.15f; // the shoulder's outer edge lies this far below the road plane
constexpr float kSkirt = 1.5f;         // the road's edge skirt reaches this far down
constexpr float kPieceWidth = 4.0f;    // widest piece of the road's collider across
// The strides PlainStride can return (4, 2 and 1) must divide this number, or a coarse tile would
// not end on the samples it shares with its neighbour. At stride 4 a tile has 32 / 4 + 1 = 9
// samples along a side.
constexpr int kTile = 32;              // terrain samples along a tile's side (less one)
constexpr float kWaterDepth = 4.0f;    // open water's ground lies this far below its surface
constexpr float kSubmerged = 1.2f;     // a car's body this far under the surface is in the water

// ---- noise ---------------------------------------------------------------------------------

float Hash(std::uint32_t n) {
  n = (n ^ 61u) ^ (n >> 16);
  n *= 9u;
  n ^= n >> 4;
  n *= 0x27d4eb2du;
  n ^= n >> 15;
  // Both ends can occur: 0xffff gives exactly 1. Code that scales the result to an index has to
  // guard against that top value, as the colour pick in Piece does with its remainder.
  return static_cast<float>(n & 0xffffu) / 65535.0f;
}

// Converting to unsigned makes negative coordinates wrap in a defined way, so the noise carries on
// across the origin.
float Lattice(int x, int z, std::uint32_t seed) {
  return Hash(static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(z) * 19349663u ^ seed * 83492791u);
}

float ValueNoise(float x, float z, std::uint32_t seed) {
  // Rounding down, not towards zero, keeps cells the same size on both sides of the origin: x =
  // -0.25 gives cell -1 with fx = 0.75.
  const int xi = static_cast<int>(std::floor(x)), zi = static_cast<int>(std::floor(z));
  const float fx = x - xi, fz = z - zi;
  // These weights have no slope at 0 and 1, so neighbouring cells join without a crease. The
  // result is a blend of four values in 0..1 and stays in that range.
  const float ux = fx * fx * (3 - 2 * fx), uz = fz * fz * (3 - 2 * fz);
  const float a = Lattice(xi, zi, seed), b = Lattice(xi + 1, zi, seed);
  const float c = Lattice(xi, zi + 1, seed), d = Lattice(xi + 1, zi + 1, seed);
  return (a + (b - a) * ux) + ((c + (d - c) * ux) - (a + (b - a) * ux)) * uz;
}

// -1..1, three octaves.
float Fbm(float x, float z, std::uint32_t seed) {
  // The weights add up to 1 (0.57 + 0.29 + 0.14), so the sum lies in 0..1 before it is stretched
  // to -1..1. PlainStride derives the shortest hill from the factor 4.3 of the last octave; change
  // the two together.
  return (ValueNoise(x, z, seed) * 0.57f + ValueNoise(x * 2.1f, z * 2.1f, seed + 1) * 0.29f +
          ValueNoise(x * 4.3f, z * 4.3f, seed + 2) * 0.14f) * 2.0f - 1.0f;
}

class Random {
 public:
  explicit Random(std::uint32_t seed) : state(seed * 2654435761u + 1u) {}
  float Next() {
    // Each draw moves the state one step, wrapping modulo 2^32, so one draw more or less changes
    // every number that follows it. Hash scrambles what is handed out and leaves the state alone.
    state = state * 1664525u + 1013904223u;
    return Hash(state);
  }
  float Range(float a, float b) { return a + (b - a) * Next(); }

 private:
  std::uint32_t state;
};

// Eases from 0 to 1 with no slope at either end: 0.25 gives 0.15625 and 0.5 gives 0.5. The clamp
// lets callers pass distances outside the blend.
float Smooth(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

mq::Vec4 V4(const mq::Color& c) { return mq::Vec4(c.r, c.g, c.b, 1.0f); }

// ---- render buckets: one mesh per reach, material and grid cell ----------------------------------

enum Mat { kMatte = 0, kRoad, kGloss, kLight, kMatCount };
// Each material's glossiness and metallic value; the terrain's own material is matte.
constexpr TrackLook::Finish kFinishes[kMatCount] = {{0.08f, 0.0f}, {0.32f, 0.0f}, {0.55f, 0.4f}, {0.9f, 0.0f}};
constexpr TrackLook::Finish kTerrainFinish{0.05f, 0.0f};

// What is added goes to the reach set last (see TrackScenery): the scenery's own cull distance
// and cell size, far-reaching for everything else.
class Buckets {
 public:
  // Sets the reach of what is added while it lives, and puts the one before back afterwards.
  class Reach {
   public:
    Reach(Buckets& b, SceneryReach r) : buckets(b), before(b.reach) { b.reach = r; }
    // Restoring in the destructor covers the early returns in Piece. It also lets a nested call,
    // such as a tree that becomes a cactus, use its own reach and hand the outer one back.
    ~Reach() { buckets.reach = before; }
    // A copy would put the old reach back a second time, perhaps after another one had been set.
    Reach(const Reach&) = delete;
    Reach& operator=(const Reach&) = delete;

   private:
    Buckets& buckets;
    SceneryReach before;
  };

  // The position picks the bucket and the whole piece goes there, even where it hangs over the
  // cell's edge. Rounding down puts x = -5 in cell -1 and not together with x = 5 in cell 0. The
  // returned reference stays good while more buckets are added, since a std::map does not move its
  // entries.
  std::shared_ptr<mq::Mesh>& At(int mat, const mq::Vec3& where) {
    const float cell = ReachInfo(reach).cellSize;
    const auto key = std::make_tuple(static_cast<int>(reach), mat, static_cast<int>(std::floor(where.x / cell)),
                                     static_cast<int>(std::floor(where.z / cell)));
    auto& mesh = meshes[key];
    if (!mesh) {
      mesh = std::make_shared<mq::Mesh>("Track");
      // Quad and Shape write to submeshes[0] without a check, so it has to exist from the start.
      mesh->submeshes.resize(1);
    }
    return mesh;
  }
  // Every quad brings its own four vertices, which keeps the edges between faces hard. Corners
  // given as near left, near right, far right, far left face up: with a = (0,0,0), b = (1,0,0) and
  // d = (0,0,1) the cross product below is (0,1,0). The opposite order faces down.
  void Quad(int mat, const mq::Vec3& where, const mq::Vec3& a, const mq::Vec3& b, const mq::Vec3& c, const mq::Vec3& d,
            const mq::Vec4& color) {
    mq::Mesh& m = *At(mat, where);
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    const mq::Vec3 n0 = glm::cross(d - a, b - a);
    // If a coincides with b or d the cross product is zero and normalising it would give NaN, so
    // such a quad gets an upward normal.
    const mq::Vec3 n = glm::length(n0) > 1e-8f ? glm::normalize(n0) : mq::Vec3(0, 1, 0);
    for (const mq::Vec3& p : {a, b, c, d}) {
      m.positions.push_back(p);
      m.normals.push_back(n);
      m.colors.push_back(color);
    }
    // a-b-c-d counter-clockwise seen from the front (the side the normal points to).
    for (std::uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) m.submeshes[0].push_back(base + i);
  }
  void Shape(int mat, const mq::Mesh& shape, const mq::Mat4& transform, const mq::Vec4& tint) {
    // The transform's translation, which for the shapes made here is the middle of the piece,
    // chooses the bucket.
    const mq::Vec3 where(transform[3]);
    mq::Mesh& m = *At(mat, where);
    // Appended here rather than with Mesh::Append, which measures the whole mesh's bounds again
    // on every call: a bucket takes thousands of pieces, and Emit measures it once at the end.
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    // Under uneven scaling the plain transform would tilt normals off their surface. The inverse
    // transpose keeps them square to it: a scale of (2,1,1) turns the direction (1,1,0) into
    // (0.5,1,0) before normalising. The transform must be invertible, so no scale may be zero.
    const mq::Mat4 normalMatrix = glm::transpose(glm::inverse(transform));
    for (std::size_t i = 0; i < shape.positions.size(); ++i) {
      m.positions.emplace_back(transform * mq::Vec4(shape.positions[i], 1.0f));
      // A shape without normals gets upward ones, and below a shape without colours counts as
      // white, which leaves the tint alone to colour it.
      const mq::Vec3 n(normalMatrix * mq::Vec4(shape.normals.empty() ? mq::Vec3(0, 1, 0) : shape.normals[i], 0.0f));
      const float length = glm::length(n);
      m.normals.push_back(length > 1e-12f ? n / length : mq::Vec3(0, 1, 0));
      m.colors.push_back((shape.colors.empty() ? mq::Vec4(1) : shape.colors[i]) * tint);
    }
    // A bucket has one material, so the shape's submeshes all run together into one.
    for (const auto& submesh : shape.submeshes)
      for (std::uint32_t i : submesh) m.submeshes[0].push_back(base + i);
  }
  // Finishes the meshes; `each(reach, material, mesh)` gets every one that is not empty.
  template <class Each>
  void Finish(const Each& each) {
    // The map is sorted by reach, material and cell, so the meshes come out in the same order on
    // each run with the same track.
    for (auto& [key, mesh] : meshes) {
      if (mesh->positions.empty()) continue;
      // Quad and Shape write no texture coordinates; zeros bring the list up to one per vertex.
      if (mesh->uvs.size() < mesh->positions.size()) mesh->uvs.resize(mesh->positions.size(), mq::Vec2(0));
      mesh->RecalculateBounds();
      mesh->MarkChanged();
      each(static_cast<SceneryReach>(std::get<0>(key)), std::get<1>(key), mesh);
    }
  }
  // One renderer per mesh, on its reach's layer, under a group per reach (in `groups`), which
  // the static batching combines at the reach's cell size.
  int Emit(mq::Transform* parent, const std::shared_ptr<mq::Material> (&materials)[kMatCount],
           std::map<SceneryReach, mq::GameObject*>& groups) {
    int count = 0;
    Finish([&](SceneryReach r, int mat, const std::shared_ptr<mq::Mesh>& mesh) {
      // A negative layer number is replaced by layer 0, so it never reaches the objects.
      const int layer = std::max(0, mq::Layers::NameToLayer(ReachInfo(r).layer));
      mq::GameObject*& group = groups[r];
      // The group is made when the first mesh of its reach turns up, so a reach with nothing in it
      // leaves no empty object behind. Because this is a reference into the map, the caller gets
      // the new group too.
      if (!group) {
        group = mq::GameObject::Create(ReachInfo(r).layer, parent);
        group->layer = layer;
      }
      mq::GameObject* object = mq::GameObject::Create("TrackMesh", &group->GetTransform());
      object->layer = layer;
      object->AddComponent<mq::MeshRenderer>(mesh, materials[mat]);
      ++count;
    });
    return count;
  }

 private:
  // The key is the reach, the material and the cell's x and z numbers, in that order; Finish takes
  // the first two back out of it.
  std::map<std::tuple<int, int, int, int>, std::shared_ptr<mq::Mesh>> meshes;
  SceneryReach reach = SceneryReach::Far;
};

// ---- physics gathering ------------------------------------------------------------------------

class SurfaceMeshes {
 public:
  // Triangles are sorted into one mesh per surface, and each one carries its surface number as
  // well. The list of surfaces has to stay as long as the list of triangles, so both grow here and
  // nowhere else.
  void Triangle(TrackSurface s, const mq::Vec3& a, const mq::Vec3& b, const mq::Vec3& c) {
    auto& m = meshes[static_cast<int>(s)];
    if (!m) m = std::make_shared<mq::TriangleMesh>();
    const auto base = static_cast<std::uint32_t>(m->vertices.size());
    m->vertices.insert(m->vertices.end(), {a, b, c});
    m->indices.insert(m->indices.end(), {base, base + 1, base + 2});
    m->triangleSurface.push_back(static_cast<int>(s));
  }
  void Quad(TrackSurface s, const mq::Vec3& a, const mq::Vec3& b, const mq::Vec3& c, const mq::Vec3& d) {
    // The same corner order and winding as Buckets::Quad, so one list of corners serves the drawn
    // face and the collider.
    Triangle(s, a, c, b);
    Triangle(s, a, d, c);
  }
  // Creates one object with one collider per surface in use and returns how many. The triangle
  // count is added to what the caller passes in, so the caller sets its starting value.
  int Emit(mq::Transform* parent, const char* name, int& triangles) {
    int count = 0;
    for (auto& [surface, mesh] : meshes) {
      mq::GameObject* object = mq::GameObject::Create(name, parent);
      auto* collider = object->AddComponent<mq::MeshCollider>();
      const TrackSurfaceInfo& info = SurfaceInfo(static_cast<TrackSurface>(surface));
      mq::PhysicsMaterial material;
      material.friction = info.friction;
      material.surfaceId = surface;
      material.name = info.name;
      collider->SetMaterial(material);
      triangles += mesh->TriangleCount();
      collider->SetMesh(mesh);
      ++count;
    }
    return count;
  }

 private:
  std::map<int, std::shared_ptr<mq::TriangleMesh>> meshes;
};

// ---- the build ----------------------------------------------------------------------------------

struct Palette {
  std::vector<mq::Color> crowns;
  mq::Color trunk{0.33f, 0.23f, 0.15f, 1};
  mq::Color groundTint{1, 1, 1, 1};
};

// Each branch leaves at least one crown colour, which the pick in Piece depends on because it
// takes a remainder by the list's size. A season without a branch of its own gets the green crowns
// at the end.
Palette PaletteOf(const std::string& season) {
  Palette p;
  if (season == "autumn") {
    p.crowns = {{0.80f, 0.38f, 0.08f, 1}, {0.70f, 0.18f, 0.08f, 1}, {0.86f, 0.62f, 0.12f, 1}, {0.55f, 0.45f, 0.15f, 1},
                {0.35f, 0.38f, 0.14f, 1}};
    // A factor on the ground's colour and not a colour itself, so it may exceed 1. EmitTerrain
    // looks at the red part to see whether there is a tint, so a new tint has to differ from 1
    // there.
    p.groundTint = {1.25f, 0.95f, 0.70f, 1};
  } else if (season == "pine") {
    p.crowns = {{0.10f, 0.26f, 0.14f, 1}, {0.13f, 0.30f, 0.16f, 1}};
  } else if (season == "desert") {
    p.crowns = {{0.42f, 0.46f, 0.22f, 1}};
  } else {
    p.crowns = {{0.16f, 0.38f, 0.14f, 1}, {0.22f, 0.45f, 0.16f, 1}, {0.12f, 0.32f, 0.12f, 1}};
  }
  return p;
}

// The clear-day values come first and a named sky overrides what differs: dusk, for example, keeps
// the fog from 150 to 1500. A name without a branch keeps the clear day.
mq::Environment SkyOf(const std::string& sky) {
  mq::Environment env;
  env.skyZenith = mq::Color(0.17f, 0.38f, 0.78f, 1.0f);
  env.skyHorizon = mq::Color(0.74f, 0.84f, 0.95f, 1.0f);
  env.fogStart = 150.0f;
  env.fogEnd = 1500.0f;
  if (sky == "autumn") {
    env.skyZenith = mq::Color(0.30f, 0.45f, 0.72f, 1);
    env.skyHorizon = mq::Color(0.88f, 0.80f, 0.66f, 1);
    env.fogStart = 90;
    env.fogEnd = 900;
  } else if (sky == "dusk") {
    env.skyZenith = mq::Color(0.20f, 0.22f, 0.48f, 1);
    env.skyHorizon = mq::Color(0.95f, 0.60f, 0.38f, 1);
    env.exposure = 0.9f;
  } else if (sky == "desert") {
    env.skyZenith = mq::Color(0.25f, 0.50f, 0.85f, 1);
    env.skyHorizon = mq::Color(0.93f, 0.86f, 0.72f, 1);
    env.fogStart = 300;
    env.fogEnd = 2200;
  } else if (sky == "overcast") {
    env.skyZenith = mq::Color(0.55f, 0.58f, 0.62f, 1);
    env.skyHorizon = mq::Color(0.78f, 0.80f, 0.82f, 1);
    env.fogStart = 80;
    env.fogEnd = 1000;
  } else if (sky == "city") {
    env.skyZenith = mq::Color(0.28f, 0.40f, 0.62f, 1);
    env.skyHorizon = mq::Color(0.80f, 0.78f, 0.74f, 1);
    env.fogStart = 120;
    env.fogEnd = 1300;
  }
  // Set after the branches, so the fog takes the final horizon colour and distant ground fades
  // into the sky behind it.
  env.fogColor = env.skyHorizon;
  return env;
}

class Builder {
 public:
  // Without `objects` the builder only makes the render meshes and touches no engine state.
  Builder(const TrackDefinition& d, Track t, const AddTrackGarageArea& a, bool withObjects)
      : def(d), track(t), addGarageArea(a), objects(withObjects) {}

  TrackBuildResult Run() {
    // The stages keep adding to the buckets up to the end, so renderers can be made only after
    // they have finished.
    Stages();
    if (!objects) return std::move(result);

    auto material = [](const TrackLook::Finish& finish) {
      auto m = mq::Material::Create(mq::ShadingModel::Standard, mq::Color(1, 1, 1, 1));
      m->SetFloat("_Glossiness", finish.glossiness);
      m->SetFloat("_Metallic", finish.metallic);
      return m;
    };
    // Emit indexes this array with the bucket's material number, so the entries must stay in the
    // order of Mat.
    const std::shared_ptr<mq::Material> materials[kMatCount] = {material(kFinishes[kMatte]), material(kFinishes[kRoad]),
                                                                material(kFinishes[kGloss]), material(kFinishes[kLight])};
    mq::GameObject* meshes = mq::GameObject::Create("Meshes", &root->GetTransform());
    std::map<SceneryReach, mq::GameObject*> groups;
    result.renderers = buckets.Emit(&meshes->GetTransform(), materials, groups);
    for (const auto& [reach, group] : groups) {
      mq::StaticBatchOptions options;
      // Batching at the cell size the buckets were split by keeps the combined meshes from growing
      // larger than a cull cell.
      options.cellSize = ReachInfo(reach).cellSize;
      mq::CombineStaticMeshes(*group, options);
    }
    return std::move(result);
  }

  TrackLook Look() {
    Stages();
    TrackLook look;
    look.sky = SkyOf(def.sky);
    for (const std::shared_ptr<mq::Mesh>& mesh : terrainMeshes) look.parts.push_back({mesh, kTerrainFinish});
    buckets.Finish([&](SceneryReach, int mat, const std::shared_ptr<mq::Mesh>& mesh) { look.parts.push_back({mesh, kFinishes[mat]}); });
    // The course and terrain are moved out, as Run moves out its whole result, so a Builder is
    // good for one call of either.
    look.course = std::move(result.course);
    look.terrain = std::move(result.terrain);
    return look;
  }

 private:
  void Stages() {
    result.course = TrackCourse(def, 2.0f);
    palette = PaletteOf(def.season);
    if (objects) {
      // The current environment is replaced whole, so fog or exposure left by an earlier track
      // does not carry over.
      mq::Environment::Current() = SkyOf(def.sky);
      root = mq::GameObject::Create("TrackScene");
      result.scene = root->AddComponent<TrackScene>();
      result.scene->track = track;
    }
    cube = mq::Mesh::Cube();
    sphere = mq::Mesh::Sphere(9, 7);
    cylinder = mq::Mesh::Cylinder(10);

    // The order matters. The garage's pad must be in the list before the terrain is flattened for
    // it. Bridges, gates and scenery read the finished height grid, and the fall volume is placed
    // from the lowest height.
    PlanGarage();
    BuildTerrain();
    BuildRoad();
    BuildPads();
    BuildWater();
    BuildBarriers();
    BuildBridges();
    BuildGarage();
    BuildGates();
    BuildScenery();
    BuildFall();
  }

  // A reference, like addGarageArea below, so both must outlive the builder. BuildTrack and
  // BuildTrackLook use the builder within a single expression, which also keeps a temporary passed
  // to it alive.
  const TrackDefinition& def;
  Track track;
  const AddTrackGarageArea& addGarageArea;
  const bool objects;
  TrackBuildResult result;
  Palette palette;
  mq::GameObject* root = nullptr;
  mq::GameObject* colliders = nullptr;
  Buckets buckets;
  SurfaceMeshes roadSurfaces;
  std::shared_ptr<mq::Mesh> cube, sphere, cylinder;
  // The definition's pads plus the garage's own, which PlanGarage adds at the end. Terrain and
  // drawing read this list and not the definition's.
  std::vector<TrackPad> pads;
  int garageIndex = 0;
  mq::Vec3 garagePadCentre{0};
  float garageYaw = 0;

  const std::vector<CourseSample>& S() const { return result.course.Samples(); }
  int Count() const { return static_cast<int>(S().size()); }
  // The sample's place along the course as a share of its length, the unit in which spans are
  // given. A course of no length gives 0 instead of a division by zero.
  float Fraction(int i) const {
    const float len = result.course.Length();
    return len > 0 ? S()[static_cast<std::size_t>(i)].distance / len : 0;
  }
  CrossSection Section(int i) const { return CrossSectionOf(def, S()[static_cast<std::size_t>(i)].width); }
  // The hills before any shaping: the base height plus or minus at most hillAmplitude. The
  // wavelength divides the position, so it must not be zero.
  float NaturalHeight(float x, float z, float base) const {
    const float w = def.hillWavelength;
    return base + def.hillAmplitude * Fbm(x / w, z / w, def.seed * 7u + 3u);
  }
  // Without a height in the definition the hills centre on the mean height of the road, which
  // keeps cuttings and embankments small.
  float BaseHeight() const {
    if (def.baseHeight) return *def.baseHeight;
    double sum = 0;
    for (const CourseSample& s : S()) sum += s.position.y;
    return S().empty() ? 0.0f : static_cast<float>(sum / S().size());
  }
  mq::GameObject* Colliders() {
    if (!colliders) colliders = mq::GameObject::Create("Colliders", &root->GetTransform());
    return colliders;
  }
  // Does nothing when only meshes are wanted, so callers such as Box need no check of their own.
  void BoxCollider(const mq::Vec3& centre, const mq::Vec3& size, float yawDegrees) {
    if (!objects) return;
    mq::GameObject* o = mq::GameObject::Create("Solid", &Colliders()->GetTransform());
    o->GetTransform().localPosition = centre;
    o->GetTransform().SetLocalEulerAngles(mq::Vec3(0, yawDegrees, 0));
    o->AddComponent<mq::BoxCollider>()->SetSize(size);
    ++result.colliders;
  }
  // Applied to a point, the scale works first, then the turn about the vertical, then the move. A
  // unit shape is therefore sized along its own axes before it is turned.
  static mq::Mat4 Frame(const mq::Vec3& pos, float yawDegrees, const mq::Vec3& scale) {
    mq::Mat4 m = glm::translate(mq::Mat4(1.0f), pos);
    m = glm::rotate(m, yawDegrees * kPi / 180.0f, mq::Vec3(0, 1, 0));
    return glm::scale(m, scale);
  }
  // A box of scenery: bottom centre at `base` in the frame of (origin, yaw).
  void Box(int mat, const mq::Vec3& origin, float yaw, const mq::Vec3& local, const mq::Vec3& size, const mq::Color& c,
           bool solid) {
    // The same turn as in Frame: at a yaw of 90 degrees a local x of 1 ends up at z = -1. The half
    // height is added afterwards because the cube is centred on its origin, while callers give the
    // middle of the bottom.
    const float r = yaw * kPi / 180.0f;
    const mq::Vec3 offset(local.x * std::cos(r) + local.z * std::sin(r), local.y, -local.x * std::sin(r) + local.z * std::cos(r));
    const mq::Vec3 centre = origin + offset + mq::Vec3(0, size.y * 0.5f, 0);
    buckets.Shape(mat, *cube, Frame(centre, yaw, size), V4(c));
    if (solid) BoxCollider(centre, size, yaw);
  }

  // -- garage plan: its pad flattens the terrain like any other --
  void PlanGarage() {
    pads = def.pads;
    garageIndex = result.course.IndexAtDistance(def.garageAt * result.course.Length());
    const CourseSample& g = S()[static_cast<std::size_t>(garageIndex)];
    const CrossSection x = Section(garageIndex);
    const float side = static_cast<float>(def.garageSide);
    // The pad is 24 m wide, so its middle lies 12 m beyond a gap of 1.5 m past the shoulder. With
    // the shoulder's outer edge at 9 m the middle is at 22.5 m and the pad runs from 10.5 to 34.5
    // m.
    const float across = x.shoulder + 1.5f + 12.0f;
    garagePadCentre = g.position + g.right * (side * across);
    // Level with the outer edge of the shoulder on the garage's side, banking and shoulder drop
    // included, so a car can roll from the road onto the pad without a step.
    garagePadCentre.y = g.Surface(side * x.shoulder).y - kShoulderDrop;
    garageYaw = g.YawDegrees();
    TrackPad pad;
    pad.x = garagePadCentre.x;
    pad.z = garagePadCentre.z;
    pad.width = 24.0f;
    pad.depth = 30.0f;
    pad.yaw = garageYaw;
    pad.surface = TrackSurface::Concrete;
    // With a height of its own the pad is not placed by the natural hills, and terrain and drawing
    // agree on the road's level.
    pad.y = garagePadCentre.y;
    pads.push_back(pad);
  }

  // -- terrain --
  void BuildTerrain() {
    TrackTerrain& t = result.terrain;
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (const CourseSample& s : S()) {
      minX = std::min(minX, s.position.x);
      maxX = std::max(maxX, s.position.x);
      minZ = std::min(minZ, s.position.z);
      maxZ = std::max(maxZ, s.position.z);
    }
    for (const TrackPad& p : pads) {
      // The circle round the pad serves at any yaw, so the corners need not be turned to find the
      // bounds.
      const float r = 0.5f * std::hypot(p.width, p.depth);
      minX = std::min(minX, p.x - r);
      maxX = std::max(maxX, p.x + r);
      minZ = std::min(minZ, p.z - r);
      maxZ = std::max(maxZ, p.z + r);
    }
    for (const TrackWater& w : def.waters) {
      minX = std::min(minX, w.x - w.width * 0.5f);
      maxX = std::max(maxX, w.x + w.width * 0.5f);
      minZ = std::min(minZ, w.z - w.depth * 0.5f);
      maxZ = std::max(maxZ, w.z + w.depth * 0.5f);
    }
    for (const TrackPlace& p : def.places) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x + p.dx * p.nx);
      minZ = std::min(minZ, p.z);
      maxZ = std::max(maxZ, p.z + p.dz * p.nz);
    }
    // Room for the blend from road to hills, and 260 m of plain ground beyond it, so that the
    // terrain's edge stays far from the road.
    const float margin = def.blend + 260.0f;
    minX -= margin;
    minZ -= margin;
    maxX += margin;
    maxZ += margin;
    const float area = (maxX - minX) * (maxZ - minZ);
    // At least 3 m, and larger where the grid would pass about 200000 cells. That happens above
    // 1.8 square km: an area of 2000 by 2000 m gives sqrt(20), about 4.47 m.
    t.cell = std::max(3.0f, std::sqrt(area / 200000.0f));
    t.originX = minX;
    t.originZ = minZ;
    // Whole tiles (see below).
    const auto tiles = [](float extent, float cell) { return std::max(1, static_cast<int>(std::ceil(extent / cell / kTile))); };
    // Rounded up to full tiles, plus one closing column. For 2000 m at 4.47 m a cell that is 14
    // tiles and 14 * 32 + 1 = 449 columns, as neighbouring tiles share the samples on their common
    // edge.
    t.columns = tiles(maxX - minX, t.cell) * kTile + 1;
    t.rows = tiles(maxZ - minZ, t.cell) * kTile + 1;
    const std::size_t n = static_cast<std::size_t>(t.columns) * static_cast<std::size_t>(t.rows);
    const float base = BaseHeight();
    t.heights.assign(n, 0.0f);
    // Distance past the nearest shoulder or pad edge, negative inside it. It decides which piece
    // of road or pad shapes a sample, and 1e9 marks ground that nothing has shaped.
    t.beyond.assign(n, 1e9f);
    // Plain distance to the centre line, kept apart from the value above because pads do not enter
    // into it.
    t.roadDistance.assign(n, 1e9f);
    for (int j = 0; j < t.rows; ++j)
      for (int i = 0; i < t.columns; ++i)
        t.heights[static_cast<std::size_t>(j * t.columns + i)] =
            NaturalHeight(t.originX + i * t.cell, t.originZ + j * t.cell, base);
    // Under open water the ground lies well below its surface.
    for (const TrackWater& w : def.waters)
      for (int j = 0; j < t.rows; ++j)
        for (int i = 0; i < t.columns; ++i) {
          const float x = t.originX + i * t.cell, z = t.originZ + j * t.cell;
          if (std::fabs(x - w.x) > w.width * 0.5f || std::fabs(z - w.z) > w.depth * 0.5f) continue;
          float& h = t.heights[static_cast<std::size_t>(j * t.columns + i)];
          // Taking the lower of the two leaves ground alone that is already deeper than the bed.
          h = std::min(h, w.level - kWaterDepth);
        }
    // A copy of the ground before shaping. Blends start from it and not from the live grid, since
    // a sample may be reshaped by several pieces and would otherwise pile up their effects.
    const std::vector<float> natural = t.heights;

    // Every piece of the centre line pulls the terrain towards the road's height near it; the
    // nearest piece wins.
    const int m = Count();
    // A closed course has one piece more, from the last sample back to the first.
    const int segments = result.course.Closed() ? m : m - 1;
    for (int k = 0; k < segments; ++k) {
      const CourseSample& a = S()[static_cast<std::size_t>(k)];
      const CourseSample& b = S()[static_cast<std::size_t>((k + 1) % m)];
      // Only pieces with both ends on the bridge are left out, so the approach still shapes the
      // ground up to the abutment. The skip also keeps bridges out of beyond and roadDistance, so
      // the ground below them counts as untouched.
      if (a.bridge && b.bridge) continue;
      const CrossSection x = Section(k);
      // The farthest a piece can affect a sample, with one cell to spare. The index ranges below
      // cover that box and are clamped to the grid; the + 1 at the upper ends makes up for the
      // rounding down.
      const float reach = x.shoulder + def.blend + t.cell;
      const int i0 = std::max(0, static_cast<int>((std::min(a.position.x, b.position.x) - reach - t.originX) / t.cell));
      const int i1 = std::min(t.columns - 1, static_cast<int>((std::max(a.position.x, b.position.x) + reach - t.originX) / t.cell) + 1);
      const int j0 = std::max(0, static_cast<int>((std::min(a.position.z, b.position.z) - reach - t.originZ) / t.cell));
      const int j1 = std::min(t.rows - 1, static_cast<int>((std::max(a.position.z, b.position.z) + reach - t.originZ) / t.cell) + 1);
      const mq::Vec3 ab = b.position - a.position;
      const float abLen2 = ab.x * ab.x + ab.z * ab.z;
      for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
          const float px = t.originX + i * t.cell, pz = t.originZ + j * t.cell;
          // The nearest point on the piece seen from above, as a share from a to b. Two samples at
          // the same spot would give a division by zero, so u is then 0.
          float u = abLen2 > 1e-6f ? ((px - a.position.x) * ab.x + (pz - a.position.z) * ab.z) / abLen2 : 0.0f;
          u = std::clamp(u, 0.0f, 1.0f);
          const float qx = a.position.x + ab.x * u, qz = a.position.z + ab.z * u;
          const float d = std::hypot(px - qx, pz - qz);
          const std::size_t idx = static_cast<std::size_t>(j * t.columns + i);
          // Updated before the test on beyond, which may skip the rest: where widths differ, the
          // piece with the nearest shoulder need not have the nearest centre line.
          t.roadDistance[idx] = std::min(t.roadDistance[idx], d);
          // Across a banked road a horizontal metre is 1 / cos(bank) metres of road.
          const float bank = a.bank + (b.bank - a.bank) * u;
          // The floor of 0.3 limits the stretch on banking steeper than about 72 degrees, where
          // the cosine goes towards zero.
          const float cb = std::max(0.3f, std::cos(bank));
          const float beyond = d - x.shoulder * cb;
          // On a tie the piece handled first keeps the sample.
          if (beyond >= t.beyond[idx]) continue;
          t.beyond[idx] = beyond;
          // Distances measured along the road's tilted plane: lateral has a sign, positive to the
          // right, and dr is the full distance without one.
          const float lateral = ((px - qx) * a.right.x + (pz - qz) * a.right.z) / cb;
          const float dr = d / cb;
          const float side = lateral < 0 ? -1.0f : 1.0f;
          const float qy = a.position.y + ab.y * u;
          // Height of the banked road at l metres to the side; a positive bank lifts the
          // right-hand edge.
          const auto plane = [&](float l) { return qy + l * std::sin(bank); };
          float h;
          // At the kerb's edge the ground is 0.4 m under the road and sinks by half a metre per
          // metre inwards: 0.9 m under at 1 m inside, and the full 1.6 m from 2.4 m inside.
          if (dr <= x.kerb) {
            // Deeper towards the middle, clear of the cars' bodies, so that their collision
            // tests meet the road alone.
            h = plane(lateral) - kUnderRoad - std::min(kUnderMiddle - kUnderRoad, 0.5f * (x.kerb - dr));
          } else if (dr <= x.shoulder) {
            // Climbs from 0.4 m below the plane at the kerb to 0.15 m at the shoulder's outer
            // edge, where the drawn shoulder ends at the same height. Halfway it is 0.275 m down,
            // still under the shoulder. Without a shoulder the branch above takes over, so the
            // division never meets a zero width.
            h = plane(lateral) - kUnderRoad + (kUnderRoad - kShoulderDrop) * (dr - x.kerb) / (x.shoulder - x.kerb);
          } else {
            // Outside, the weight falls from 1 at the shoulder's edge to 0 at a distance of blend,
            // so the ground leaves the road level and arrives at the hills without a kink at
            // either end.
            const float edge = plane(side * x.shoulder) - kShoulderDrop;
            const float w = 1.0f - Smooth(beyond / def.blend);
            h = natural[idx] + w * (edge - natural[idx]);
          }
          t.heights[idx] = h;
        }
    }
    // Pads: flat inside, their edge meeting the terrain the same way.
    for (const TrackPad& p : pads) {
      // A pad without a height takes that of the hills at its centre. BuildPads repeats this with
      // the same base, so the drawn pad fits the hollow made here.
      const float py = p.y ? *p.y : NaturalHeight(p.x, p.z, base);
      const float r = p.yaw * kPi / 180.0f, c = std::cos(r), s = std::sin(r);
      const float reach = 0.5f * std::hypot(p.width, p.depth) + def.blend + t.cell;
      const int i0 = std::max(0, static_cast<int>((p.x - reach - t.originX) / t.cell));
      const int i1 = std::min(t.columns - 1, static_cast<int>((p.x + reach - t.originX) / t.cell) + 1);
      const int j0 = std::max(0, static_cast<int>((p.z - reach - t.originZ) / t.cell));
      const int j1 = std::min(t.rows - 1, static_cast<int>((p.z + reach - t.originZ) / t.cell) + 1);
      for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
          const float dx = t.originX + i * t.cell - p.x, dz = t.originZ + j * t.cell - p.z;
          // Local axes: x across (width), z along (depth), turned by yaw.
          const float lx = dx * c - dz * s, lz = dx * s + dz * c;
          const float ox = std::max(0.0f, std::fabs(lx) - p.width * 0.5f), oz = std::max(0.0f, std::fabs(lz) - p.depth * 0.5f);
          // Zero over the pad's inside and the distance to its rectangle outside, less one metre.
          // The flat ground thus reaches a metre past the pad, and inside the value is exactly -1.
          const float beyond = std::hypot(ox, oz) - 1.0f;
          const std::size_t idx = static_cast<std::size_t>(j * t.columns + i);
          // A sample already a metre or more inside a road's shoulder has a value of -1 or below,
          // so a pad that overlaps the road does not change the ground there.
          if (beyond >= t.beyond[idx]) continue;
          t.beyond[idx] = beyond;
          float h;
          // Under the pad the ground is 0.4 m lower, to keep it out of the surface. The metre
          // round the pad lies 0.2 m below its level, and the blend to the hills starts from that
          // same height.
          if (beyond <= -1.0f) h = py - kUnderRoad;
          else if (beyond <= 0.0f) h = py - kShoulderDrop - 0.05f;
          else h = natural[idx] + (1.0f - Smooth(beyond / def.blend)) * (py - kShoulderDrop - 0.05f - natural[idx]);
          t.heights[idx] = h;
        }
    }

    CoarsenPlainTiles();
    // Taken after the coarsening, so it is the lowest point of the ground that is really built.
    // The fall volume and the fall test in RunCourse measure from it.
    result.lowest = *std::min_element(t.heights.begin(), t.heights.end());
    EmitTerrain();
  }

  // Away from the road and the pads the ground is plain hills. There a tile keeps only every
  // stride-th sample in each direction and the samples between are put on its triangles, so
  // the grid (which scenery is set on) is exactly the surface that physics and drawing get,
  // and the edges of a fine tile meet a coarse neighbour without a crack.
  int PlainStride() const {
    // A coarse cell may be used when one and a half of them fit into the shortest hill. With 3 m
    // cells a wavelength of 200 m leaves 46.5 m, and stride 4 needs 18 m, so it is taken; 60 m
    // leaves 13.95 m, which allows stride 2 with its 9 m.
    const float wavelength = def.hillWavelength / 4.3f;  // of the finest octave
    for (int stride : {4, 2})
      if (stride * result.terrain.cell * 1.5f <= wavelength) return stride;
    return 1;
  }
  bool UnderWater(float x, float z) const {
    // The edge counts as water, as it does where BuildTerrain lowers the bed, so both agree on
    // which samples are wet.
    for (const TrackWater& w : def.waters)
      if (std::fabs(x - w.x) <= w.width * 0.5f && std::fabs(z - w.z) <= w.depth * 0.5f) return true;
    return false;
  }
  void CoarsenPlainTiles() {
    TrackTerrain& t = result.terrain;
    const int tilesX = (t.columns - 1) / kTile, tilesZ = (t.rows - 1) / kTile;
    // Filled with 1 before the early return, since EmitTerrain reads an entry for each tile even
    // when nothing is coarsened.
    tileStride.assign(static_cast<std::size_t>(tilesX * tilesZ), 1);
    const int stride = PlainStride();
    if (stride == 1) return;
    const auto at = [&](int i, int j) -> float& { return t.heights[static_cast<std::size_t>(j * t.columns + i)]; };
    for (int tz = 0; tz < tilesZ; ++tz)
      for (int tx = 0; tx < tilesX; ++tx) {
        // Shaped: near the road or a pad, or along the edge of open water (a quay stays a wall).
        bool shaped = false, wet = false, dry = false;
        // The far row and column are looked at too, since the neighbouring tiles own them as well.
        // A tile made coarse therefore has no shaped sample on its edge, and the rewriting below
        // cannot move ground beside the road.
        for (int j = tz * kTile; j <= (tz + 1) * kTile && !shaped; ++j)
          for (int i = tx * kTile; i <= (tx + 1) * kTile && !shaped; ++i) {
            shaped = t.beyond[static_cast<std::size_t>(j * t.columns + i)] < 1e8f;
            if (def.waters.empty()) continue;
            (UnderWater(t.originX + i * t.cell, t.originZ + j * t.cell) ? wet : dry) = true;
            shaped = shaped || (wet && dry);
          }
        if (shaped) continue;
        tileStride[static_cast<std::size_t>(tz * tilesX + tx)] = stride;
        for (int j = tz * kTile; j <= (tz + 1) * kTile; ++j)
          for (int i = tx * kTile; i <= (tx + 1) * kTile; ++i) {
            // The samples that remain keep their height; the rest are computed from them, so the
            // order of the tiles does not matter.
            if (i % stride == 0 && j % stride == 0) continue;
            // The coarse cell's two triangles, split along its (i+1, j)-(i, j+1) diagonal.
            const int i0 = std::min(i / stride * stride, t.columns - 1 - stride);
            // On the grid's last row and column the cell is moved back by one stride, which gives
            // a share of 1 there. On a tile's far edge inside the grid the cell belongs to the
            // next tile, but its share is 0, so only samples on the shared edge count.
            const int j0 = std::min(j / stride * stride, t.rows - 1 - stride);
            const int i1 = i0 + stride, j1 = j0 + stride;
            const float u = static_cast<float>(i - i0) / stride, v = static_cast<float>(j - j0) / stride;
            // In the middle of the diagonal, u = v = 0.5, the first form gives the mean of the two
            // corners on it. The second gives the same, so the two triangles meet.
            at(i, j) = u + v <= 1.0f ? at(i0, j0) + (at(i1, j0) - at(i0, j0)) * u + (at(i0, j1) - at(i0, j0)) * v
                                     : at(i1, j1) + (at(i0, j1) - at(i1, j1)) * (1 - u) + (at(i1, j0) - at(i1, j1)) * (1 - v);
          }
      }
  }
  // One entry per tile, row by row along x. CoarsenPlainTiles fills it, and both the height fields
  // and the drawn mesh read it, so they thin out alike.
  std::vector<int> tileStride;

  // One height field per tile for physics; the drawn ground in chunks of tiles.
  void EmitTerrain() {
    const TrackTerrain& t = result.terrain;
    const int tilesX = (t.columns - 1) / kTile, tilesZ = (t.rows - 1) / kTile;
    mq::PhysicsMaterial material;
    material.friction = SurfaceInfo(def.ground).friction;
    material.surfaceId = static_cast<int>(def.ground);
    material.name = SurfaceInfo(def.ground).name;
    // The clamp matters for the normals, which look one stride past the sample and would leave the
    // grid at its border.
    const auto H = [&](int x, int z) {
      x = std::clamp(x, 0, t.columns - 1);
      z = std::clamp(z, 0, t.rows - 1);
      return t.heights[static_cast<std::size_t>(z * t.columns + x)];
    };
    // Without objects this stays null and ends the collider loop at once, while the drawn mesh is
    // still made below.
    mq::GameObject* terrainColliders = objects ? mq::GameObject::Create("Terrain", &Colliders()->GetTransform()) : nullptr;
    for (int tz = 0; tz < tilesZ && terrainColliders; ++tz)
      for (int tx = 0; tx < tilesX; ++tx) {
        const int stride = tileStride[static_cast<std::size_t>(tz * tilesX + tx)];
        const int n = kTile / stride + 1;
        std::vector<float> heights;
        heights.reserve(static_cast<std::size_t>(n * n));
        for (int j = 0; j < n; ++j)
          for (int i = 0; i < n; ++i) heights.push_back(H(tx * kTile + i * stride, tz * kTile + j * stride));
        mq::GameObject* tile = mq::GameObject::Create("TerrainTile", &terrainColliders->GetTransform());
        // The tile sits at height 0 because its samples are already world heights; x and z are
        // those of its first sample.
        tile->GetTransform().localPosition = mq::Vec3(t.originX + tx * kTile * t.cell, 0, t.originZ + tz * kTile * t.cell);
        auto* field = tile->AddComponent<mq::HeightFieldCollider>();
        field->SetMaterial(material);
        // Fewer samples at a wider spacing span the same ground: 9 samples at 4 cells apart cover
        // 32 cells, as 33 do at one.
        field->SetHeights(n, n, std::move(heights), mq::Vec2(t.cell * stride, t.cell * stride));
        ++result.colliders;
      }

    // Render: chunks of a few tiles, each tile at its own stride; normals from the whole grid so
    // chunks meet without seams.
    const mq::Color ground0 = SurfaceInfo(def.ground).color;
    const mq::Vec4 tint = palette.groundTint.r != 1.0f ? mq::Vec4(palette.groundTint.r, palette.groundTint.g, palette.groundTint.b, 1)
                                                       : mq::Vec4(1);
    if (objects) {
      terrainMaterial = mq::Material::Create(mq::ShadingModel::Standard, mq::Color(1, 1, 1, 1));
      terrainMaterial->SetFloat("_Glossiness", kTerrainFinish.glossiness);
    }
    constexpr int kChunkTiles = 2;
    for (int cz = 0; cz < tilesZ; cz += kChunkTiles)
      for (int cx = 0; cx < tilesX; cx += kChunkTiles) {
        auto mesh = std::make_shared<mq::Mesh>("Terrain");
        mesh->submeshes.resize(1);
        for (int tz = cz; tz < std::min(tilesZ, cz + kChunkTiles); ++tz)
          for (int tx = cx; tx < std::min(tilesX, cx + kChunkTiles); ++tx) {
            const int stride = tileStride[static_cast<std::size_t>(tz * tilesX + tx)];
            const int n = kTile / stride + 1;
            // Each tile adds its own vertices, repeated along shared edges, which lets tiles of
            // different stride share a mesh.
            const auto base = static_cast<std::uint32_t>(mesh->positions.size());
            for (int j = 0; j < n; ++j)
              for (int i = 0; i < n; ++i) {
                const int gi = tx * kTile + i * stride, gj = tz * kTile + j * stride;
                const float px = t.originX + gi * t.cell, pz = t.originZ + gj * t.cell;
                mesh->positions.emplace_back(px, H(gi, gj), pz);
                // The slope is measured from the neighbours on either side. Ground that rises one
                // metre per metre along x, at 3 m cells and stride 1, gives (-6, 6, 0), a normal
                // leaning back by 45 degrees.
                mesh->normals.push_back(glm::normalize(mq::Vec3(H(gi - stride, gj) - H(gi + stride, gj), 2 * t.cell * stride,
                                                                H(gi, gj - stride) - H(gi, gj + stride))));
                // Brightness varies from 0.82 to 1.12 in small patches; the season's tint is mixed
                // in by a second, wider noise, from not at all to fully.
                const float v = 0.82f + 0.3f * ValueNoise(px / 23.0f, pz / 23.0f, def.seed + 11u);
                const float mixAutumn = ValueNoise(px / 61.0f, pz / 61.0f, def.seed + 17u);
                mq::Vec4 c = V4(ground0) * v;
                c = c * (mq::Vec4(1) + (tint - mq::Vec4(1)) * mixAutumn);
                // The factors above scale alpha too, so it is set back to opaque.
                c.a = 1;
                mesh->colors.push_back(c);
                mesh->uvs.emplace_back(0, 0);
              }
            for (int j = 0; j + 1 < n; ++j)
              for (int i = 0; i + 1 < n; ++i) {
                const auto a = base + static_cast<std::uint32_t>(j * n + i);
                const auto b = a + 1, c = a + static_cast<std::uint32_t>(n), d = c + 1;
                // Both triangles share the edge b-c, the diagonal from (i+1, j) to (i, j+1).
                // CoarsenPlainTiles and TrackTerrain::Sample assume the same diagonal, so changing
                // it here alone would make scenery float or sink.
                mesh->submeshes[0].insert(mesh->submeshes[0].end(), {a, c, b, b, c, d});
              }
          }
        mesh->RecalculateBounds();
        mesh->MarkChanged();
        // Kept whether or not there are objects, because Look returns these meshes.
        terrainMeshes.push_back(mesh);
        if (!objects) continue;
        mq::GameObject* o = mq::GameObject::Create("TerrainMesh", &root->GetTransform());
        o->AddComponent<mq::MeshRenderer>(mesh, terrainMaterial);
        ++result.renderers;
      }
  }
  std::shared_ptr<mq::Material> terrainMaterial;
  std::vector<std::shared_ptr<mq::Mesh>> terrainMeshes;

  // -- road --
  void BuildRoad() {
    const int m = Count();
    // Kerbs where the road turns tight, spread a little either way.
    std::vector<bool> kerb(static_cast<std::size_t>(m), false);
    // A tight sample marks the eight on either side of it as well. A kerbCurvature of zero or less
    // means no kerbs at all.
    if (def.kerbCurvature > 0)
      for (int i = 0; i < m; ++i)
        if (std::fabs(S()[static_cast<std::size_t>(i)].curvature) > def.kerbCurvature)
          for (int k = -8; k <= 8; ++k) {
            int j = i + k;
            // The second + m and remainder bring negative numbers back into range: -3 with 100
            // samples gives 97. On an open course such numbers are dropped by the next line.
            if (result.course.Closed()) j = (j % m + m) % m;
            if (j >= 0 && j < m) kerb[static_cast<std::size_t>(j)] = true;
          }
    const int segments = result.course.Closed() ? m : m - 1;
    const mq::Color shoulderColor = SurfaceInfo(def.shoulderSurface).color;
    const mq::Color roadColor = SurfaceInfo(def.roadSurface).color;
    const mq::Color paint = SurfaceInfo(TrackSurface::Paint).color;
    const mq::Color concrete = SurfaceInfo(TrackSurface::Concrete).color;
    // Each segment's bands by surface and offset, recorded while drawing, so that the colliders
    // follow the same layout.
    std::vector<std::vector<PhysicsBand>> physics(static_cast<std::size_t>(segments));
    for (int k = 0; k < segments; ++k) {
      const int k2 = (k + 1) % m;
      const CourseSample& a = S()[static_cast<std::size_t>(k)];
      const CourseSample& b = S()[static_cast<std::size_t>(k2)];
      const CrossSection xa = Section(k), xb = Section(k2);
      // One end on the bridge is enough here, so the deck's look overlaps the approach and no gap
      // opens at the abutment.
      const bool bridge = a.bridge || b.bridge;
      const mq::Vec3 where = a.position;
      // Bands from the left edge to the right: lateral offsets at both ends, surface, colour.
      struct Band {
        float la, lb, ra, rb;
        TrackSurface surface;
        mq::Color color;
        int mat;
      };
      std::vector<Band> bands;
      // Held back until the road's bands are in, so that the list runs from left to right.
      Band rightBands[2];
      // Lines are 3 m long in every 9 m and kerb colours change every 3 m, judged by where the
      // segment starts. At 7.5 m there is no dash (7.5 is not below 3), and the kerb stripe has
      // number 2, an even one, so it takes the kerb's own colour.
      const float dash = std::fmod(a.distance, 9.0f);
      const bool dashOn = dash < 3.0f;
      const bool kerbHere = kerb[static_cast<std::size_t>(k)] && !bridge;
      const bool kerbRed = static_cast<int>(a.distance / 3.0f) % 2 == 0;
      const TrackSurface edgeSurface = bridge ? TrackSurface::Concrete : def.shoulderSurface;
      const mq::Color edgeColor = bridge ? concrete : shoulderColor;
      const mq::Color kerbColor = kerbRed ? SurfaceInfo(TrackSurface::Kerb).color : paint;
      for (float side : {-1.0f, 1.0f}) {
        const auto L = [&](float va, float vb) { return std::pair<float, float>(side * va, side * vb); };
        auto [s0a, s0b] = L(xa.shoulder, xb.shoulder);
        auto [k0a, k0b] = L(xa.kerb, xb.kerb);
        auto [r0a, r0b] = L(xa.road, xb.road);
        Band shoulder{s0a, s0b, k0a, k0b, edgeSurface, edgeColor, bridge ? kRoad : kMatte};
        // Without a kerb this strip takes the look and surface of the shoulder instead of being
        // left out, so the number of bands does not change.
        Band kb{k0a, k0b, r0a, r0b, kerbHere ? TrackSurface::Kerb : edgeSurface, kerbHere ? kerbColor : edgeColor,
                kerbHere || bridge ? kRoad : kMatte};
        if (side < 0) {
          bands.push_back(shoulder);
          bands.push_back(kb);
        } else {
          // Right side bands run from the road outwards; flip so every band goes left to right.
          std::swap(kb.la, kb.ra);
          std::swap(kb.lb, kb.rb);
          std::swap(shoulder.la, shoulder.ra);
          std::swap(shoulder.lb, shoulder.rb);
          rightBands[0] = kb;
          rightBands[1] = shoulder;
        }
      }
      // The road itself: margins, edge lines, lanes and the centre line.
      const float ea = xa.road, eb = xb.road;
      const auto roadBand = [&](float la, float lb, float ra, float rb, bool isPaint) {
        bands.push_back({la, lb, ra, rb, isPaint ? TrackSurface::Paint : def.roadSurface, isPaint ? paint : roadColor, kRoad});
      };
      // Bands are added whether painted or not, with the plain road surface standing in for a
      // missing line. Every segment thus has eleven bands in the same order, which
      // BuildRoadColliders needs to match neighbours by index.
      const bool edge = def.edgeLines;
      // On a 12 m road the left half is margin from -6 to -5.7, edge line to -5.5, lane to -0.1,
      // and then half of the centre line. Half the width must exceed 0.6 m, or the lane bands turn
      // inside out.
      roadBand(-ea, -eb, -ea + 0.3f, -eb + 0.3f, false);
      roadBand(-ea + 0.3f, -eb + 0.3f, -ea + 0.5f, -eb + 0.5f, edge);
      roadBand(-ea + 0.5f, -eb + 0.5f, -0.1f, -0.1f, false);
      roadBand(-0.1f, -0.1f, 0.1f, 0.1f, def.centreLine && dashOn);
      roadBand(0.1f, 0.1f, ea - 0.5f, eb - 0.5f, false);
      roadBand(ea - 0.5f, eb - 0.5f, ea - 0.3f, eb - 0.3f, edge);
      roadBand(ea - 0.3f, eb - 0.3f, ea, eb, false);
      bands.push_back(rightBands[0]);
      bands.push_back(rightBands[1]);

      const auto point = [&](const CourseSample& s, const CrossSection& x, float l) {
        mq::Vec3 p = s.Surface(l);
        const float out = std::fabs(l);
        // The surface bends down only past the kerb, reaching the full drop at the shoulder's
        // outer edge. The small allowance keeps a point on the kerb's edge level, and the 0.01
        // stops a division by zero where there is no shoulder. BuildRoadColliders repeats this
        // formula; the two must match, or cars would ride above or below what is drawn.
        if (out > x.kerb + 1e-4f) p.y -= kShoulderDrop * (out - x.kerb) / std::max(0.01f, x.shoulder - x.kerb);
        return p;
      };
      for (const Band& band : bands) {
        const mq::Vec3 p0 = point(a, xa, band.la), p1 = point(b, xb, band.lb);
        const mq::Vec3 p2 = point(b, xb, band.rb), p3 = point(a, xa, band.ra);
        // Seen from above: p0 (left, near), p3 (right, near), p2 (right, far), p1 (left, far).
        buckets.Quad(band.mat, where, p0, p3, p2, p1, V4(band.color));
        physics[static_cast<std::size_t>(k)].push_back({band.surface, band.la, band.lb, band.ra, band.rb});
      }
      // Skirts down from the shoulders' outer edges, hiding any step to the terrain.
      for (float side : {-1.0f, 1.0f}) {
        const mq::Vec3 ta = point(a, xa, side * xa.shoulder), tb = point(b, xb, side * xb.shoulder);
        const mq::Vec3 down(0, bridge ? -1.0f : -kSkirt, 0);
        // The two sides list their corners in opposite order so that both skirts face away from
        // the road.
        if (side < 0)
          buckets.Quad(kMatte, where, ta + down, ta, tb, tb + down, V4(bridge ? concrete : edgeColor));
        else
          buckets.Quad(kMatte, where, tb + down, tb, ta, ta + down, V4(bridge ? concrete : edgeColor));
      }
      if (bridge) {
        const mq::Vec3 down(0, -1.0f, 0);
        const mq::Vec3 l0 = point(a, xa, -xa.shoulder) + down, r0 = point(a, xa, xa.shoulder) + down;
        const mq::Vec3 l1 = point(b, xb, -xb.shoulder) + down, r1 = point(b, xb, xb.shoulder) + down;
        // The underside of the deck, one metre down where the skirts end. This corner order faces
        // downwards, and the darker colour stands in for shade.
        buckets.Quad(kMatte, where, l0, l1, r1, r0, V4(concrete) * 0.8f);
      }
    }
    if (!objects) return;
    BuildRoadColliders(physics, segments);
    roadSurfaces.Emit(&Colliders()->GetTransform(), "Road", result.roadTriangles);
    result.colliders += 1;
  }
  struct PhysicsBand {
    TrackSurface surface;
    float la, lb, ra, rb;  // lateral offsets of the band's edges at the segment's two ends
  };
  // The road's colliders in pieces about as wide as they are long: long thin triangles across
  // a wide lane give a body sliding over them contacts tilted by their far edges, which on
  // steep banking throws a car off the road. Two segments make one piece where their bands
  // have the same surfaces (the render mesh keeps every sample; the collider's chord over two
  // of them is within millimetres of it).
  void BuildRoadColliders(const std::vector<std::vector<PhysicsBand>>& physics, int segments) {
    const int m = Count();
    // Index k + run may be one past the last sample on a closed course; the remainder brings it
    // back to the first.
    const auto point = [&](int i, float l) {
      const CourseSample& s = S()[static_cast<std::size_t>(i % m)];
      const CrossSection x = Section(i % m);
      mq::Vec3 p = s.Surface(l);
      const float out = std::fabs(l);
      if (out > x.kerb + 1e-4f) p.y -= kShoulderDrop * (out - x.kerb) / std::max(0.01f, x.shoulder - x.kerb);
      return p;
    };
    const auto sameSurfaces = [&](int k, int n) {
      // A merged piece takes its surfaces from the first segment alone, so a line, kerb or bridge
      // that starts in the second one has to prevent the merge.
      const auto& a = physics[static_cast<std::size_t>(k)];
      const auto& b = physics[static_cast<std::size_t>(n)];
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].surface != b[i].surface) return false;
      return true;
    };
    for (int k = 0; k < segments;) {
      // Not where the road's outer edges spread wide apart round a tight corner.
      const auto shortEnough = [&](int from, int to) {
        // Measured along both shoulder edges, since the outer one is the longer in a bend. Two
        // segments are merged only while neither edge is longer than 4.5 m.
        const float edge = Section(from).shoulder;
        return glm::length(point(to, edge) - point(from, edge)) <= kPieceWidth + 0.5f &&
               glm::length(point(to, -edge) - point(from, -edge)) <= kPieceWidth + 0.5f;
      };
      const int run = k + 1 < segments && sameSurfaces(k, k + 1) && shortEnough(k, k + 2) ? 2 : 1;
      const auto& first = physics[static_cast<std::size_t>(k)];
      const auto& last = physics[static_cast<std::size_t>(k + run - 1)];
      for (std::size_t i = 0; i < first.size(); ++i) {
        // The near end comes from the first segment and the far end from the last, so the sample
        // between two merged segments drops out.
        const float la = first[i].la, ra = first[i].ra, lb = last[i].lb, rb = last[i].rb;
        // Judged by the wider end: a lane 5.4 m wide is cut into two pieces of 2.7 m, and a 0.2 m
        // line stays whole.
        const int pieces = std::max(1, static_cast<int>(std::ceil(std::max(ra - la, rb - lb) / kPieceWidth)));
        for (int q = 0; q < pieces; ++q) {
          const float f0 = static_cast<float>(q) / pieces, f1 = static_cast<float>(q + 1) / pieces;
          roadSurfaces.Quad(first[i].surface, point(k, la + (ra - la) * f0), point(k, la + (ra - la) * f1),
                            point(k + run, lb + (rb - lb) * f1), point(k + run, lb + (rb - lb) * f0));
        }
      }
      k += run;
    }
  }
  // -- pads --
  // -- open water: a glossy surface over the lowered ground --
  void BuildWater() {
    for (const TrackWater& w : def.waters) {
      const mq::Vec3 c(w.x, w.level, w.z);
      const mq::Vec3 hx(w.width * 0.5f, 0, 0), hz(0, 0, w.depth * 0.5f);
      // Drawn without a collider, so a car goes through the surface towards the bed, and the
      // triggers made in BuildFall act on it below.
      buckets.Quad(kGloss, c, c - hx - hz, c + hx - hz, c + hx + hz, c - hx + hz, mq::Vec4(0.07f, 0.20f, 0.27f, 1.0f));
    }
  }

  void BuildPads() {
    SurfaceMeshes padSurfaces;
    for (const TrackPad& p : pads) {
      // The surface lies 0.03 m under the pad's nominal height. BuildGarage subtracts the same
      // amount to stand its walls on it.
      const float py = (p.y ? *p.y : NaturalHeight(p.x, p.z, BaseHeight())) - 0.03f;
      const float r = p.yaw * kPi / 180.0f;
      // The pad's own axes after the turn, with the same sense of yaw as Box, so a building placed
      // with the pad's yaw lines up with its edges.
      const mq::Vec3 ax(std::cos(r), 0, -std::sin(r)), az(std::sin(r), 0, std::cos(r));
      const mq::Vec3 c(p.x, py, p.z);
      const mq::Vec3 hx = ax * (p.width * 0.5f), hz = az * (p.depth * 0.5f);
      const mq::Vec3 q0 = c - hx - hz, q1 = c + hx - hz, q2 = c + hx + hz, q3 = c - hx + hz;
      // Counter-clockwise from above: q0, q3, q2, q1.
      const mq::Color color = SurfaceInfo(p.surface).color;
      const mq::Vec3 at = c;
      buckets.Quad(kRoad, at, q0, q1, q2, q3, V4(color));
      padSurfaces.Quad(p.surface, q0, q1, q2, q3);
      const mq::Vec3 down(0, -kSkirt, 0);
      const mq::Vec3 corners[4] = {q0, q1, q2, q3};
      for (int e = 0; e < 4; ++e) {
        const mq::Vec3 u = corners[e], v = corners[(e + 1) % 4];
        // The four sides face outwards and reach 1.5 m down, hiding the step to the lower ground
        // round the pad. They are drawn only; the collider is the top.
        buckets.Quad(kMatte, at, v + down, v, u, u + down, V4(color) * 0.8f);
      }
    }
    // Emit wants a counter, but the result reports the road's triangles alone, so this one is
    // dropped.
    int triangles = 0;
    if (objects) result.colliders += padSurfaces.Emit(&Colliders()->GetTransform(), "Pad", triangles);
  }

  // -- barriers --
  bool NearGarage(int i, float side) const {
    // Barriers stay closed on the side away from the garage.
    if (side != static_cast<float>(def.garageSide)) return false;
    float d = std::fabs(S()[static_cast<std::size_t>(i)].distance - S()[static_cast<std::size_t>(garageIndex)].distance);
    // On a closed course the shorter way round counts: samples at 990 m and 10 m of a 1000 m lap
    // are 20 m apart, not 980, so the opening also works across the start of the lap.
    if (result.course.Closed()) d = std::min(d, result.course.Length() - d);
    return d < 22.0f;
  }
  void BuildBarriers() {
    const int m = Count();
    const int segments = result.course.Closed() ? m : m - 1;
    SurfaceMeshes walls;
    std::vector<TrackBarrier> all = def.barriers;
    // Bridges get walls on both sides even if the definition lists none. They go into a copy, as
    // the definition is constant, and then pass through the same loop as the others.
    for (const TrackSpan& b : def.bridges) all.push_back({BarrierKind::Wall, 0, 1.0f, 0.0f, b});
    for (const TrackBarrier& bar : all) {
      const float thick = bar.kind == BarrierKind::Rail ? 0.2f : bar.kind == BarrierKind::Fence ? 0.3f : 0.6f;
      const mq::Color color = bar.kind == BarrierKind::Rail ? mq::Color(0.70f, 0.72f, 0.75f, 1)
                              : bar.kind == BarrierKind::Fence ? mq::Color(0.30f, 0.32f, 0.34f, 1)
                                                               : mq::Color(0.78f, 0.78f, 0.75f, 1);
      const int mat = bar.kind == BarrierKind::Rail ? kGloss : kMatte;
      for (float side : {-1.0f, 1.0f}) {
        if (bar.side != 0 && static_cast<float>(bar.side) != side) continue;
        for (int k = 0; k < segments; ++k) {
          const int k2 = (k + 1) % m;
          // Both ends must lie in the span. On the segment that closes the lap the fraction falls
          // back to 0, so its end counts as 1; otherwise a span running to 1 would leave a gap
          // there.
          if (!bar.span.Contains(Fraction(k)) || !bar.span.Contains(Fraction(k2) < Fraction(k) ? 1.0f : Fraction(k2))) continue;
          if (NearGarage(k, side)) continue;
          const CourseSample& a = S()[static_cast<std::size_t>(k)];
          const CourseSample& b = S()[static_cast<std::size_t>(k2)];
          // The offset is worked out from the road's width at each end, so the barrier follows a
          // road that widens or narrows.
          const float la = side * (Section(k).road + bar.gap), lb = side * (Section(k2).road + bar.gap);
          const mq::Vec3 ia = a.Surface(la), ib = b.Surface(lb);
          const mq::Vec3 oa = ia + a.right * (side * thick), ob = ib + b.right * (side * thick);
          const mq::Vec3 up(0, bar.height, 0), low(0, -1.2f, 0);
          // A rail is drawn as a strip 0.35 m high at the top, while walls and fences go down to
          // 1.2 m below the road so that no light shows under them. The colliders below reach that
          // deep for each kind, so a car cannot slip under a rail.
          const mq::Vec3 up2 = bar.kind == BarrierKind::Rail ? mq::Vec3(0, bar.height - 0.35f, 0) : low;
          // Inner face (towards the road), top, outer face.
          if (side < 0) {
            buckets.Quad(mat, a.position, ia + up2, ia + up, ib + up, ib + up2, V4(color));
            buckets.Quad(mat, a.position, ia + up, oa + up, ob + up, ib + up, V4(color) * 0.9f);
            buckets.Quad(mat, a.position, ob + up2, ob + up, oa + up, oa + up2, V4(color) * 0.85f);
          } else {
            buckets.Quad(mat, a.position, ia + up2, ia + up, ib + up, ib + up2, V4(color));
            buckets.Quad(mat, a.position, ia + up, oa + up, ob + up, ib + up, V4(color) * 0.9f);
            buckets.Quad(mat, a.position, ob + up2, ob + up, oa + up, oa + up2, V4(color) * 0.85f);
          }
          walls.Quad(TrackSurface::Concrete, ia + low, ia + up, ib + up, ib + low);
          walls.Quad(TrackSurface::Concrete, oa + low, oa + up, ob + up, ob + low);
          // With the top closed as well, a car that climbs the barrier lands on it instead of
          // dropping between its two faces.
          walls.Quad(TrackSurface::Concrete, ia + up, oa + up, ob + up, ib + up);
          // Posts under rails and fences, every few metres.
          if (bar.kind != BarrierKind::Wall && static_cast<int>(a.distance / 4.0f) != static_cast<int>(b.distance / 4.0f)) {
            // A post appears where the segment crosses a multiple of 4 m, such as from 7.5 to 9 m,
            // so the spacing does not depend on that of the samples. It starts 0.8 m below the
            // barrier's foot and ends level with its top.
            const mq::Vec3 post = oa + a.right * (side * 0.1f) + mq::Vec3(0, -0.8f, 0);
            buckets.Shape(kGloss, *cube, Frame(post + mq::Vec3(0, (bar.height + 0.8f) * 0.5f, 0), a.YawDegrees(),
                                               mq::Vec3(0.15f, bar.height + 0.8f, 0.15f)),
                          V4(mq::Color(0.45f, 0.46f, 0.48f, 1)));
          }
        }
      }
    }
    int triangles = 0;
    if (objects) result.colliders += walls.Emit(&Colliders()->GetTransform(), "Barrier", triangles);
  }

  // -- bridges: pillars down to the ground --
  void BuildBridges() {
    const int m = Count();
    float next = 0;
    for (int i = 0; i < m; ++i) {
      const CourseSample& s = S()[static_cast<std::size_t>(i)];
      if (!s.bridge || s.distance < next) continue;
      // Counted along the whole course, so a second bridge that begins within 30 m of the last
      // pillar waits for its first one.
      next = s.distance + 30.0f;
      const float ground = result.terrain.Height(s.position.x, s.position.z);
      const float top = s.position.y - 1.0f;
      if (top - ground < 0.5f) continue;
      // The pillar starts half a metre in the ground and ends at the deck's underside: with the
      // road at 10 m and ground at 2 m it runs from 1.5 to 9 m. Where less than half a metre is
      // free there is none.
      const float h = top - ground + 0.5f;
      Box(kMatte, mq::Vec3(s.position.x, ground - 0.5f, s.position.z), s.YawDegrees(), mq::Vec3(0), mq::Vec3(3.0f, h, 2.0f),
          mq::Color(0.62f, 0.62f, 0.60f, 1), true);
    }
  }

  // -- garage --
  void BuildGarage() {
    const CourseSample& g = S()[static_cast<std::size_t>(garageIndex)];
    const float side = static_cast<float>(def.garageSide);
    // The building on the pad, its open front towards the road. Local frame: x across away
    // from the road when side is right; the frame is turned to match.
    const float yaw = garageYaw;
    const mq::Vec3 c = garagePadCentre - mq::Vec3(0, 0.03f, 0);
    const mq::Color wall(0.82f, 0.83f, 0.86f, 1), roof(0.27f, 0.36f, 0.78f, 1);
    const float s = side;
    // Multiplying x by s mirrors the building, so the back wall stands away from the road on
    // either side of it. The side walls run from x = -1 to 10, and the side towards the road has
    // no wall.
    Box(kMatte, c, yaw, mq::Vec3(s * 10.0f, 0, 0), mq::Vec3(0.6f, 6.0f, 24.0f), wall, true);
    Box(kMatte, c, yaw, mq::Vec3(s * 4.5f, 0, -12.0f), mq::Vec3(11.0f, 6.0f, 0.6f), wall, true);
    Box(kMatte, c, yaw, mq::Vec3(s * 4.5f, 0, 12.0f), mq::Vec3(11.0f, 6.0f, 0.6f), wall, true);
    Box(kGloss, c, yaw, mq::Vec3(s * 4.5f, 6.0f, 0), mq::Vec3(12.0f, 0.4f, 25.0f), roof, true);
    // A look wants the building but no area or spawn point, and there is no scene object to hang
    // them on.
    if (!objects) return;

    // The zone between the road and the building; the spawn point on the road.
    mq::GameObject* areaObject = mq::GameObject::Create("GarageArea", &root->GetTransform());
    // The zone reaches from the spawn point on the road towards the building.
    const float across = 6.0f;
    areaObject->GetTransform().localPosition = g.position + g.right * (side * across);
    areaObject->GetTransform().SetLocalEulerAngles(mq::Vec3(0, yaw, 0));
    // The caller's function may attach its own kind of area to the object. If there is no
    // function, or it returns null, the plain one is added, so the scene does get an area.
    TrackGarageArea* area = addGarageArea ? addGarageArea(*areaObject) : nullptr;
    if (!area) area = areaObject->AddComponent<TrackGarageArea>();
    mq::GameObject* spawn = mq::GameObject::Create("VehicleInstantiateTransform", &areaObject->GetTransform());
    // Undoes the 6 m shift of the area, which puts the spawn point on the centre line, half a
    // metre up so that the car drops onto its springs. This works because the area is turned by
    // the road's own yaw.
    spawn->GetTransform().localPosition = mq::Vec3(-side * across, 0.5f, 0.0f);
    area->vehicleInstantiateTransform = spawn;
    result.scene->garageArea = area;
  }

  // -- gates --
  void BuildGates() {
    // A track without gates gets no stopwatch, and the scene's pointer to it is not set here.
    if (!def.gates) return;
    mq::GameObject* watch = objects ? mq::GameObject::Create("TimeChacker", &root->GetTransform()) : nullptr;
    // Null when only meshes are wanted. The gantries are drawn all the same, so the trigger part
    // below checks this pointer.
    TimeChacker* chacker = watch ? watch->AddComponent<TimeChacker>() : nullptr;
    if (chacker) result.scene->timeChacker = chacker;
    const TimeChacker::PassFlag roles[4] = {TimeChacker::PassFlag::Start, TimeChacker::PassFlag::Mid1,
                                            TimeChacker::PassFlag::Mid2, TimeChacker::PassFlag::End};
    const mq::Color colors[4] = {{0.15f, 0.70f, 0.25f, 1}, {0.95f, 0.70f, 0.10f, 1}, {0.95f, 0.70f, 0.10f, 1},
                                 {0.85f, 0.15f, 0.12f, 1}};
    float maxGap = 0;
    // The 0.8 m is more than the thickest barrier (0.6 m), so the gantry's posts stand behind the
    // barriers.
    for (const TrackBarrier& b : def.barriers) maxGap = std::max(maxGap, b.gap + 0.8f);
    for (int g = 0; g < 4; ++g) {
      const int i = result.course.IndexAtDistance((*def.gates)[static_cast<std::size_t>(g)] * result.course.Length());
      const CourseSample& s = S()[static_cast<std::size_t>(i)];
      const CrossSection x = Section(i);
      // With the road's edge at 6 m, the shoulder's at 9 m and a barrier gap of 4 m this is max(9,
      // 10.8) + 1 = 11.8 m, so a car cannot get round the gate on the shoulder.
      const float half = std::max(x.shoulder, x.road + maxGap) + 1.0f;
      // On banking the gate reaches as high and as low as the road's edges do.
      const float rise = half * std::fabs(std::sin(s.bank));
      if (chacker) {
        mq::GameObject* gate = mq::GameObject::Create("Gate", &watch->GetTransform());
        gate->GetTransform().localPosition = s.position + mq::Vec3(0, 3.0f, 0);
        gate->GetTransform().SetLocalEulerAngles(mq::Vec3(0, s.YawDegrees(), 0));
        auto* box = gate->AddComponent<mq::BoxCollider>();
        box->SetTrigger(true);
        // On a flat road the box runs from 1.5 m below the surface to 7.5 m above it, as its
        // centre is 3 m up. Banking adds the rise at both ends.
        box->SetSize(mq::Vec3(2 * half, 9.0f + 2 * rise, 2.0f));
        auto* flag = gate->AddComponent<TimerFlagCollider>();
        // The role is what Pass compares, so the four places in the definition have to be given as
        // start, two intermediates and finish.
        flag->passFlag = roles[g];
        chacker->timerFlagColliders.push_back(flag);
      }
      // The gantry: two posts and a banner, the banner clear above the road's higher edge.
      const float topY = s.position.y + rise + 7.0f;
      for (float side : {-1.0f, 1.0f}) {
        const mq::Vec3 foot = s.Surface(side * (half + 0.4f));
        // Measured from the lower of the road's plane and the terrain, less half a metre, so a
        // post beside an embankment still reaches the ground.
        const float ground = std::min(foot.y, result.terrain.Height(foot.x, foot.z)) - 0.5f;
        Box(kGloss, mq::Vec3(foot.x, ground, foot.z), s.YawDegrees(), mq::Vec3(0), mq::Vec3(0.5f, topY - ground, 0.5f),
            mq::Color(0.25f, 0.26f, 0.28f, 1), true);
      }
      const mq::Vec3 top(s.position.x, topY - 0.8f, s.position.z);
      // The banner spans from 1.4 to 0.2 m below the tops of the posts. It has no collider, unlike
      // the posts.
      buckets.Shape(kGloss, *cube, Frame(top, s.YawDegrees(), mq::Vec3(2 * half + 1.2f, 1.2f, 0.4f)), V4(colors[g]));
    }
  }

  // -- scenery --
  // Half the width of a piece's footprint, metres.
  static float Footprint(const std::string& kind, const std::optional<mq::Vec3>& size) {
    // For the kinds excluded here the size gives a height or a number of containers, not a ground
    // plan, so they use the fixed values below. For others it is half the diagonal: 30 by 40 m
    // gives 25 m.
    if (size && kind != "tree" && kind != "pine" && kind != "cactus" && kind != "container")
      return 0.5f * std::hypot(size->x, size->z);
    if (kind == "building") return 19.0f;
    if (kind == "tower") return 18.0f;
    if (kind == "house") return 8.0f;
    if (kind == "stand") return 31.0f;
    if (kind == "crane") return 11.0f;
    if (kind == "container") return 6.5f;
    if (kind == "rock") return size ? size->x : 4.0f;
    if (kind == "tree" || kind == "pine") return 2.0f;
    if (kind == "tyres") return 1.9f;
    if (kind == "bush") return 1.5f;
    return 0.6f;
  }
  void Piece(const std::string& kind, float x, float z, float yaw, Random& rng, std::optional<mq::Vec3> size = {}) {
    const TrackTerrain& t = result.terrain;
    const Buckets::Reach reach(buckets, ReachOfKind(kind));
    // Sample clamps to the border, so without this test a piece outside the grid would be set at
    // the height of its edge.
    if (!t.Inside(x, z)) return;
    // Nothing stands on the road: small pieces may stand on the shoulder, the rest beyond it.
    const bool small = kind == "lamp" || kind == "cone" || kind == "bollard" || kind == "tyres";
    // Uses the definition's general road width, not the width at the nearest sample.
    const CrossSection road = CrossSectionOf(def, def.roadWidth);
    const bool sizedBox = size && (kind == "building" || kind == "tower" || kind == "house" || kind == "stand");
    if (sizedBox) {
      // A box of a given size is clear of the road over its whole rectangle: a long grandstand
      // may stand close beside a straight, which the circle around it would forbid.
      const float clear = road.shoulder + 0.5f, r = yaw * kPi / 180.0f, c = std::cos(r), sn = std::sin(r);
      const float hx = size->x * 0.5f, hz = size->z * 0.5f;
      // Points are at most 4 m apart and include the corners: a side of 12 m gets five, 3 m apart.
      // There are at least two, so the divisions by nx - 1 and nz - 1 are sound.
      const int nx = 2 + static_cast<int>(2.0f * hx / 4.0f), nz = 2 + static_cast<int>(2.0f * hz / 4.0f);
      for (int i = 0; i < nx; ++i)
        for (int j = 0; j < nz; ++j) {
          const float u = -hx + 2.0f * hx * static_cast<float>(i) / static_cast<float>(nx - 1);
          const float v = -hz + 2.0f * hz * static_cast<float>(j) / static_cast<float>(nz - 1);
          const float px = x + u * c + v * sn, pz = z - u * sn + v * c;
          // One point off the grid or too near the road drops the whole piece. As with the other
          // refusals, nothing has been drawn from rng yet, so a refused piece takes no numbers
          // from those after it.
          if (!t.Inside(px, pz) || t.RoadDistance(px, pz) < clear) return;
        }
    } else if (t.RoadDistance(x, z) < (small ? road.kerb + 0.3f : road.shoulder + 0.5f) + Footprint(kind, size)) {
      // The other pieces are judged by their centre, which has to clear the road's limit by the
      // radius from Footprint.
      return;
    }
    // The lowest of the centre and four points round it, less 0.25 m, so that on a slope the foot
    // sinks in on the high side instead of hanging free on the low one. Many heights below add
    // 0.25 to make up for it.
    const auto groundAt = [&](float r) {
      float h = t.Height(x, z);
      for (float dx : {-r, r})
        for (float dz : {-r, r}) h = std::min(h, t.Height(x + dx, z + dz));
      return h - 0.25f;
    };
    const auto pick = [&](const std::vector<mq::Color>& colors) {
      // The remainder catches a draw of exactly 1, which would index one past the end.
      return colors[static_cast<std::size_t>(rng.Next() * colors.size()) % colors.size()];
    };
    // The definition's trees become what grows in the season. The size is not passed on, so the
    // new kind draws its own height, and the nested call picks its own reach.
    if (kind == "tree" && def.season == "desert") return Piece("cactus", x, z, yaw, rng);
    if (kind == "tree" && def.season == "pine") return Piece("pine", x, z, yaw, rng);
    if (kind == "tree") {
      const float h = size ? size->y : rng.Range(6.0f, 12.0f);
      const mq::Vec3 base(x, groundAt(0.6f), z);
      // The trunk alone is solid, so a car can drive under the crown's edge and is stopped by the
      // stem.
      Box(kMatte, base, yaw, mq::Vec3(0), mq::Vec3(0.45f, h * 0.55f, 0.45f), palette.trunk, true);
      const mq::Color crown = pick(palette.crowns);
      buckets.Shape(kMatte, *sphere, Frame(base + mq::Vec3(0, h * 0.62f, 0), yaw, mq::Vec3(h * 0.55f, h * 0.6f, h * 0.55f)), V4(crown));
      buckets.Shape(kMatte, *sphere, Frame(base + mq::Vec3(h * 0.12f, h * 0.85f, 0), yaw, mq::Vec3(h * 0.35f)), V4(crown) * 1.08f);
    } else if (kind == "pine") {
      const float h = size ? size->y : rng.Range(9.0f, 18.0f);
      const mq::Vec3 base(x, groundAt(0.5f), z);
      Box(kMatte, base, yaw, mq::Vec3(0), mq::Vec3(0.4f, h * 0.4f, 0.4f), palette.trunk, true);
      // Pines stay green in autumn, when the palette holds the colours of turning leaves.
      const mq::Color c = def.season == "autumn" ? mq::Color(0.14f, 0.28f, 0.15f, 1) : pick(palette.crowns);
      for (int k = 0; k < 3; ++k) {
        // Three crowns, narrower towards the top (1, 0.72 and 0.44 of the width) and centred at
        // 0.35, 0.57 and 0.79 of the height.
        const float f = 1.0f - 0.28f * k;
        buckets.Shape(kMatte, *sphere, Frame(base + mq::Vec3(0, h * (0.35f + 0.22f * k), 0), yaw, mq::Vec3(h * 0.32f * f, h * 0.32f, h * 0.32f * f)),
                      V4(c));
      }
    } else if (kind == "bush") {
      const float r = size ? size->x : rng.Range(1.2f, 2.6f);
      buckets.Shape(kMatte, *sphere, Frame(mq::Vec3(x, groundAt(0.3f) + r * 0.3f, z), yaw, mq::Vec3(r, r * 0.7f, r)),
                    V4(pick(palette.crowns)) * 0.9f);
    } else if (kind == "building" || kind == "tower") {
      const mq::Vec3 s = size ? *size
                              : kind == "tower" ? mq::Vec3(rng.Range(16, 26), rng.Range(40, 90), rng.Range(16, 26))
                                                : mq::Vec3(rng.Range(14, 30), rng.Range(8, 24), rng.Range(12, 24));
      const mq::Vec3 base(x, groundAt(std::max(s.x, s.z) * 0.5f), z);
      const mq::Color body = pick({{0.72f, 0.70f, 0.66f, 1}, {0.62f, 0.38f, 0.30f, 1}, {0.48f, 0.55f, 0.62f, 1},
                                   {0.80f, 0.76f, 0.62f, 1}, {0.40f, 0.42f, 0.46f, 1}});
      // The body is the solid part. The window bands stand out 0.05 m on each side so that they do
      // not lie in the same plane as the walls and flicker. A body of 12 m gets three, at 2, 5.5
      // and 9 m; one at 12.5 m would not fit.
      Box(kMatte, base, yaw, mq::Vec3(0), mq::Vec3(s.x, s.y + 0.25f, s.z), body, true);
      // Window bands, one per floor.
      for (float y = 2.0f; y + 1.4f < s.y; y += 3.5f)
        Box(kLight, base + mq::Vec3(0, y, 0), yaw, mq::Vec3(0), mq::Vec3(s.x + 0.1f, 1.4f, s.z + 0.1f), mq::Color(0.20f, 0.26f, 0.34f, 1), false);
      Box(kMatte, base + mq::Vec3(0, s.y + 0.25f, 0), yaw, mq::Vec3(0), mq::Vec3(s.x * 0.3f, 2.0f, s.z * 0.3f), mq::Color(body.r * 0.8f, body.g * 0.8f, body.b * 0.8f, 1), false);
    } else if (kind == "house") {
      const mq::Vec3 s = size ? *size : mq::Vec3(rng.Range(8, 12), rng.Range(4, 6), rng.Range(7, 10));
      const mq::Vec3 base(x, groundAt(std::max(s.x, s.z) * 0.5f), z);
      Box(kMatte, base, yaw, mq::Vec3(0), mq::Vec3(s.x, s.y + 0.25f, s.z), pick({{0.90f, 0.86f, 0.76f, 1}, {0.78f, 0.70f, 0.60f, 1}}), true);
      // A pitched roof: a box turned 45 degrees about the ridge.
      mq::Mat4 m = Frame(base + mq::Vec3(0, s.y + 0.25f, 0), yaw, mq::Vec3(1));
      m = glm::rotate(m, kPi / 4, mq::Vec3(0, 0, 1));
      // Turned by 45 degrees the box is as wide as its diagonal, 0.72 * 1.414 or about 1.02 of the
      // house, which gives small eaves. Its centre is at the top of the walls, so the lower half
      // is hidden inside.
      m = glm::scale(m, mq::Vec3(s.x * 0.72f, s.x * 0.72f, s.z * 1.05f));
      buckets.Shape(kMatte, *cube, m, V4(mq::Color(0.55f, 0.20f, 0.15f, 1)));
    } else if (kind == "stand") {
      const mq::Vec3 s = size ? *size : mq::Vec3(12, 9, 60);
      const mq::Vec3 base(x, groundAt(std::max(s.x, s.z) * 0.5f), z);
      const int steps = 6;
      // Front (lowest step) towards local -x; the rows rise away from the road.
      for (int k = 0; k < steps; ++k) {
        const float depth = s.x / steps;
        // Each row is a solid block from the ground up. For a stand 9 m high they rise by 1.2 m,
        // from 0.8 to 6.8 m, which leaves room under the roof.
        const float h = 0.8f + (s.y - 3.0f) * k / (steps - 1);
        Box(kMatte, base, yaw, mq::Vec3(-s.x * 0.5f + depth * (k + 0.5f), 0, 0), mq::Vec3(depth, h + 0.25f, s.z),
            k % 2 ? mq::Color(0.60f, 0.62f, 0.66f, 1) : mq::Color(0.20f, 0.35f, 0.70f, 1), true);
      }
      Box(kGloss, base + mq::Vec3(0, s.y, 0), yaw, mq::Vec3(0), mq::Vec3(s.x + 1.0f, 0.4f, s.z + 1.0f), mq::Color(0.85f, 0.85f, 0.88f, 1), false);
      for (float pz : {-s.z * 0.5f, 0.0f, s.z * 0.5f})
        Box(kGloss, base, yaw, mq::Vec3(s.x * 0.5f, 0, pz), mq::Vec3(0.4f, s.y + 0.25f, 0.4f), mq::Color(0.3f, 0.3f, 0.32f, 1), false);
    } else if (kind == "lamp") {
      const mq::Vec3 base(x, groundAt(0.2f), z);
      Box(kGloss, base, yaw, mq::Vec3(0), mq::Vec3(0.18f, 8.2f, 0.18f), mq::Color(0.35f, 0.36f, 0.38f, 1), true);
      // The arm and the light reach towards local -x, which BuildScenery turns towards the road
      // for rows. Only the pole is solid.
      Box(kGloss, base + mq::Vec3(0, 8.0f, 0), yaw, mq::Vec3(-1.0f, 0, 0), mq::Vec3(2.2f, 0.15f, 0.15f), mq::Color(0.35f, 0.36f, 0.38f, 1), false);
      Box(kLight, base + mq::Vec3(0, 7.8f, 0), yaw, mq::Vec3(-2.0f, 0, 0), mq::Vec3(0.7f, 0.2f, 0.35f), mq::Color(1.0f, 0.95f, 0.8f, 1), false);
    } else if (kind == "cone") {
      const mq::Vec3 base(x, t.Height(x, z) - 0.05f, z);
      const float gy = std::max(base.y, 0.0f) == 0.0f ? base.y : base.y;
      Box(kMatte, mq::Vec3(x, gy, z), yaw, mq::Vec3(0), mq::Vec3(0.4f, 0.1f, 0.4f), mq::Color(0.95f, 0.40f, 0.05f, 1), false);
      buckets.Shape(kMatte, *sphere, Frame(mq::Vec3(x, gy + 0.35f, z), yaw, mq::Vec3(0.28f, 0.75f, 0.28f)), V4(mq::Color(0.95f, 0.40f, 0.05f, 1)));
    } else if (kind == "container") {
      // A given size means the number of containers through its y, at least one. A drawn stack has
      // 1 to 4: the factor 3.99 keeps a draw of exactly 1 from giving five.
      const int stack = size ? std::max(1, static_cast<int>(size->y)) : 1 + static_cast<int>(rng.Next() * 3.99f);
      const mq::Vec3 base(x, groundAt(3.0f), z);
      for (int k = 0; k < stack; ++k) {
        const mq::Color c = pick({{0.70f, 0.15f, 0.12f, 1}, {0.15f, 0.30f, 0.62f, 1}, {0.18f, 0.50f, 0.30f, 1},
                                  {0.85f, 0.50f, 0.12f, 1}, {0.55f, 0.56f, 0.58f, 1}, {0.85f, 0.80f, 0.70f, 1}});
        // The lowest is 0.25 m taller for the part in the ground, and those above start at its
        // top: the second at 2.6 + 0.25 = 2.85 m.
        Box(kGloss, base + mq::Vec3(0, 2.6f * k + (k == 0 ? 0 : 0.25f), 0), yaw, mq::Vec3(0), mq::Vec3(2.44f, k == 0 ? 2.85f : 2.6f, 12.2f), c, false);
      }
      Box(kGloss, base, yaw, mq::Vec3(0), mq::Vec3(0.01f, 0.01f, 0.01f), mq::Color(0, 0, 0, 1), false);
      // One box covers the whole stack instead of one per container. Three make it 8.1 m high with
      // its centre at 4.05 m.
      BoxCollider(base + mq::Vec3(0, 1.3f * stack + 0.15f, 0), mq::Vec3(2.44f, 2.6f * stack + 0.3f, 12.2f), yaw);
    } else if (kind == "crane") {
      const mq::Vec3 base(x, groundAt(8.0f), z);
      const mq::Color c(0.85f, 0.25f, 0.12f, 1);
      // The four legs are solid down to the ground; the parts overhead are drawn only, as no car
      // gets up there.
      for (float lx : {-8.0f, 8.0f})
        for (float lz : {-6.0f, 6.0f}) Box(kGloss, base, yaw, mq::Vec3(lx, 0, lz), mq::Vec3(1.2f, 40.25f, 1.2f), c, true);
      Box(kGloss, base + mq::Vec3(0, 38.0f, 0), yaw, mq::Vec3(-8.0f, 0, 0), mq::Vec3(60.0f, 2.5f, 2.0f), c, false);
      Box(kGloss, base + mq::Vec3(0, 40.0f, 0), yaw, mq::Vec3(4.0f, 0, 0), mq::Vec3(10.0f, 5.0f, 8.0f), mq::Color(0.9f, 0.9f, 0.9f, 1), false);
      for (float lz : {-6.0f, 6.0f})
        Box(kGloss, base + mq::Vec3(0, 20.0f, 0), yaw, mq::Vec3(0, 0, lz), mq::Vec3(17.0f, 1.2f, 1.2f), c, false);
    } else if (kind == "rock") {
      const float r = size ? size->x : rng.Range(1.5f, 6.0f);
      const mq::Vec3 base(x, groundAt(r * 0.4f), z);
      // The extra random turn applies to what is drawn. The collider keeps the piece's own yaw and
      // is smaller than the rock, so a car may touch the drawn edge before it is stopped.
      buckets.Shape(kMatte, *sphere, Frame(base + mq::Vec3(0, r * 0.25f, 0), yaw + rng.Range(0, 90), mq::Vec3(r, r * 0.7f, r * 0.8f)),
                    V4(def.season == "desert" ? mq::Color(0.62f, 0.45f, 0.32f, 1) : mq::Color(0.46f, 0.45f, 0.43f, 1)));
      BoxCollider(base + mq::Vec3(0, r * 0.2f, 0), mq::Vec3(r * 0.7f, r * 0.5f, r * 0.6f), yaw);
    } else if (kind == "cactus") {
      const float h = size ? size->y : rng.Range(2.5f, 6.0f);
      const mq::Vec3 base(x, groundAt(0.4f), z);
      const mq::Color c(0.25f, 0.48f, 0.25f, 1);
      // The arms have no collider; the stem does.
      Box(kMatte, base, yaw, mq::Vec3(0), mq::Vec3(0.55f, h + 0.25f, 0.55f), c, true);
      Box(kMatte, base + mq::Vec3(0, h * 0.45f, 0), yaw, mq::Vec3(0.6f, 0, 0), mq::Vec3(0.9f, 0.4f, 0.4f), c, false);
      Box(kMatte, base + mq::Vec3(0, h * 0.45f, 0), yaw, mq::Vec3(1.0f, 0, 0), mq::Vec3(0.4f, h * 0.35f, 0.4f), c, false);
      Box(kMatte, base + mq::Vec3(0, h * 0.6f, 0), yaw, mq::Vec3(-0.55f, 0, 0), mq::Vec3(0.8f, 0.4f, 0.4f), c, false);
      Box(kMatte, base + mq::Vec3(0, h * 0.6f, 0), yaw, mq::Vec3(-0.9f, 0, 0), mq::Vec3(0.4f, h * 0.3f, 0.4f), c, false);
    } else if (kind == "tyres") {
      const mq::Vec3 base(x, groundAt(0.6f), z);
      for (int k = 0; k < 4; ++k)
        Box(kMatte, base + mq::Vec3(0, 0.3f * k, 0), yaw, mq::Vec3(0), mq::Vec3(1.2f, 0.3f, 3.6f), k % 2 ? mq::Color(0.9f, 0.9f, 0.9f, 1)
                                                                                               : mq::Color(0.08f, 0.08f, 0.09f, 1), false);
      // One box as high as the four layers of 0.3 m together.
      BoxCollider(base + mq::Vec3(0, 0.6f, 0), mq::Vec3(1.2f, 1.2f, 3.6f), yaw);
    } else if (kind == "bollard") {
      const mq::Vec3 base(x, groundAt(0.2f), z);
      Box(kMatte, base, yaw, mq::Vec3(0), mq::Vec3(0.3f, 1.3f, 0.3f), mq::Color(0.95f, 0.85f, 0.15f, 1), true);
    }
  }

  void BuildScenery() {
    // One generator serves scatters, rows and places in that order, so changing an early entry in
    // the definition also changes the random sizes and colours of the later ones.
    Random rng(def.seed * 31u + 7u);
    const float len = result.course.Length();
    const TrackTerrain& t = result.terrain;
    const mq::Vec3 garageAt = S()[static_cast<std::size_t>(garageIndex)].position;
    // The pad's corners are 19.2 m from its centre, so 24 m also keeps the ground round it free.
    const auto clearOfGarage = [&](float x, float z) { return std::hypot(x - garagePadCentre.x, z - garagePadCentre.z) > 24.0f; };
    for (const TrackScatter& sc : def.scatters) {
      const bool big = sc.kind == "building" || sc.kind == "tower" || sc.kind == "stand" || sc.kind == "crane";
      // Compared with the distance past the nearest shoulder or pad edge, so big kinds stay well
      // back from any part of the course and not just from the sample they were drawn for.
      const float clearance = big ? 14.0f : 2.5f;
      // The count is a number of attempts; a refused spot is not tried again, so fewer pieces may
      // stand.
      for (int k = 0; k < sc.count; ++k) {
        const float f = rng.Range(sc.span.from, sc.span.to);
        const int i = result.course.IndexAtDistance(f * len);
        const CourseSample& s = S()[static_cast<std::size_t>(i)];
        const float side = rng.Next() < 0.5f ? -1.0f : 1.0f;
        const float off = Section(i).shoulder + rng.Range(sc.nearDistance, sc.farDistance);
        const mq::Vec3 p = s.position + s.right * (side * off) + s.forward * rng.Range(-6.0f, 6.0f);
        if (t.Beyond(p.x, p.z) < clearance || !clearOfGarage(p.x, p.z)) continue;
        // Big kinds stand square to the road with their local -x towards it, while the others take
        // a random turn.
        Piece(sc.kind, p.x, p.z, s.YawDegrees() + (big ? (side > 0 ? 0.0f : 180.0f) : rng.Range(0, 360)), rng);
      }
    }
    for (const TrackRow& row : def.rows) {
      for (float side : {-1.0f, 1.0f}) {
        if (row.side != 0 && static_cast<float>(row.side) != side) continue;
        // The spacing has to be above zero, or d would never reach the end of the span.
        for (float d = row.span.from * len; d <= row.span.to * len; d += row.spacing) {
          const int i = result.course.IndexAtDistance(d);
          const CourseSample& s = S()[static_cast<std::size_t>(i)];
          const CrossSection x = Section(i);
          const float off = x.road + row.offset;
          const mq::Vec3 p = s.position + s.right * (side * off);
          // A piece beside its own stretch should be about off metres from the road. A clearly
          // smaller distance means that another stretch passes here. With off at 9 m and the kerb
          // at 7 m the limit is min(9, 7.5) * 0.9 = 6.75 m.
          if (t.RoadDistance(p.x, p.z) < std::min(off, x.kerb + 0.5f) * 0.9f || !clearOfGarage(p.x, p.z)) continue;
          // Keeps rows away from the spot on the road where the car is spawned.
          if (std::hypot(p.x - garageAt.x, p.z - garageAt.z) < 12.0f) continue;
          // Stands and lamps face the road: their local -x towards it.
          const float yaw = s.YawDegrees() + (side > 0 ? 0.0f : 180.0f);
          Piece(row.kind, p.x, p.z, yaw, rng);
        }
      }
    }
    for (const TrackPlace& p : def.places)
      for (int a = 0; a < p.nx; ++a)
        for (int b = 0; b < p.nz; ++b) {
          const float r = p.yaw * kPi / 180.0f;
          const float lx = a * p.dx, lz = b * p.dz;
          // The grid of pieces is turned about its first one, with the same sense of yaw as Box.
          // Places skip the garage test of the other two lists, but Piece still keeps them off the
          // road.
          const float x = p.x + lx * std::cos(r) + lz * std::sin(r), z = p.z - lx * std::sin(r) + lz * std::cos(r);
          Piece(p.kind, x, z, p.yaw, rng, p.size);
        }
  }

  void BuildFall() {
    if (!objects) return;
    const TrackTerrain& t = result.terrain;
    mq::GameObject* fall = mq::GameObject::Create("FallCollider", &root->GetTransform());
    const float w = t.columns * t.cell, d = t.rows * t.cell;
    // The box is 20 m high, so its top lies exactly fallDepth below the lowest ground. With the
    // lowest at -2 m and a depth of 20 m the centre is at -32 and the top at -22.
    fall->GetTransform().localPosition = mq::Vec3(t.originX + w * 0.5f, result.lowest - def.fallDepth - 10.0f, t.originZ + d * 0.5f);
    auto* box = fall->AddComponent<mq::BoxCollider>();
    box->SetTrigger(true);
    // Three times the terrain's size each way, so that a car that drives off the edge still meets
    // the volume on its way down.
    box->SetSize(mq::Vec3(w * 3.0f, 20.0f, d * 3.0f));
    // The component ignores entries until its Initialize has been called, which is not done here;
    // the scene keeps the pointer for that.
    result.scene->fallCollider = fall->AddComponent<FallCollider>();
    // A car that ends up in open water sinks to the bed (nothing floats): once its body is
    // under the surface it is taken back to the garage, as from a fall.
    for (const TrackWater& w : def.waters) {
      mq::GameObject* water = mq::GameObject::Create("WaterCollider", &root->GetTransform());
      // With the surface at 0 the trigger runs from -6 to -1.2 m. It goes 2 m below the bed so
      // that a car resting there is inside it, and starts 1.2 m down so that wading at the edge
      // does not count.
      const float bottom = w.level - kWaterDepth - 2.0f, top = w.level - kSubmerged;
      water->GetTransform().localPosition = mq::Vec3(w.x, 0.5f * (bottom + top), w.z);
      auto* box = water->AddComponent<mq::BoxCollider>();
      box->SetTrigger(true);
      box->SetSize(mq::Vec3(w.width, top - bottom, w.depth));
      result.scene->waterColliders.emplace_back(water->AddComponent<FallCollider>());
    }
  }
};

}  // namespace

CrossSection CrossSectionOf(const TrackDefinition& definition, float width) {
  // Half widths measured from the centre line, each including the one before. A 12 m road with
  // shoulders of 2 m gives 6, 7 and 9.
  const float road = width * 0.5f;
  return {road, road + kKerbWidth, road + kKerbWidth + definition.shoulderWidth};
}

float TrackTerrain::Sample(const std::vector<float>& grid, float x, float z) const {
  // A grid with fewer than two samples in a direction has no cell to interpolate in, as with a
  // terrain that has not been built.
  if (columns < 2 || rows < 2) return 0.0f;
  // Points outside take the value at the border. Stopping just short of the last sample keeps i +
  // 1 and j + 1 inside the grid: with 449 columns i is at most 447.
  const float fx = std::clamp((x - originX) / cell, 0.0f, static_cast<float>(columns - 1) - 1e-3f);
  const float fz = std::clamp((z - originZ) / cell, 0.0f, static_cast<float>(rows - 1) - 1e-3f);
  const int i = static_cast<int>(fx), j = static_cast<int>(fz);
  const float u = fx - i, v = fz - j;
  const auto at = [&](int a, int b) { return grid[static_cast<std::size_t>(b * columns + a)]; };
  // The same triangles as the render mesh and the height field: split along the (i+1, j)-(i, j+1) diagonal.
  if (u + v <= 1.0f) return at(i, j) + (at(i + 1, j) - at(i, j)) * u + (at(i, j + 1) - at(i, j)) * v;
  return at(i + 1, j + 1) + (at(i, j + 1) - at(i + 1, j + 1)) * (1 - u) + (at(i + 1, j) - at(i + 1, j + 1)) * (1 - v);
}

float TrackTerrain::Height(float x, float z) const { return Sample(heights, x, z); }
// Where a cell mixes shaped samples with untouched ones at 1e9, the result is very large. That
// reads as far away, which suits the clearance tests in BuildScenery.
float TrackTerrain::Beyond(float x, float z) const { return Sample(beyond, x, z); }
float TrackTerrain::RoadDistance(float x, float z) const { return Sample(roadDistance, x, z); }
// The true border of the grid, which Sample hides by clamping; ask this first wherever being
// outside matters.
bool TrackTerrain::Inside(float x, float z) const {
  return x >= originX && z >= originZ && x <= originX + (columns - 1) * cell && z <= originZ + (rows - 1) * cell;
}

TrackBuildResult BuildTrack(const TrackDefinition& definition, Track track, const AddTrackGarageArea& addGarageArea) {
  return Builder(definition, track, addGarageArea, true).Run();
}

TrackLook BuildTrackLook(const TrackDefinition& definition) {
  // The track's value is stored in the TrackScene alone, and none is made without objects, so it
  // has no effect here.
  return Builder(definition, Track::Darlingtom, {}, false).Look();
}

}  // namespace mirquenta
