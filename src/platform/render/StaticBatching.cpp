/*
 * Bakes the meshes of many renderers into a few large ones, grouped by material, shadow flags,
 * layer and grid cell. CombineStaticMeshes walks the renderers under the root and appends each
 * accepted one's sub-meshes, moved into root space, to the batch its Key selects. Once that walk
 * is over it creates the objects that draw the batches, then disables the sources. A renderer that
 * fails a check is skipped and left as it was.
 */
#include "platform/render/StaticBatching.h"

#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Components.h"

namespace mq {

namespace {

// Tie compares the material's address first, so the order of the batches, and with it the numbers
// in the "Combined" names, can differ between runs.
struct Key {
  const Material* material;
  bool cast;
  bool receive;
  int layer;
  int cellX;
  int cellZ;
  auto Tie() const { return std::tie(material, cast, receive, layer, cellX, cellZ); }
  bool operator<(const Key& o) const { return Tie() < o.Tie(); }
};

struct Batch {
  std::shared_ptr<Material> material;
  std::vector<std::shared_ptr<Mesh>> meshes;  // the last one is being filled
};

// Appends one sub-mesh of `src`, transformed by m, to dst's first sub-mesh, copying only the
// vertices it uses.
void AppendSubmesh(Mesh& dst, const Mesh& src, int submesh, const Mat4& m, const glm::mat3& nm) {
  if (dst.submeshes.empty()) dst.submeshes.emplace_back();
  // Lives for one call, so a vertex used twice in a sub-mesh is copied once, while two sub-meshes
  // sharing it get a copy each. With 100 vertices already in dst, indices 7, 9, 7 become 100, 101,
  // 100.
  std::unordered_map<std::uint32_t, std::uint32_t> remap;
  auto& out = dst.submeshes[0];
  for (std::uint32_t i : src.submeshes[static_cast<std::size_t>(submesh)]) {
    auto [it, inserted] = remap.try_emplace(i, static_cast<std::uint32_t>(dst.positions.size()));
    if (inserted) {
      dst.positions.push_back(Vec3(m * Vec4(src.positions[i], 1.0f)));
      const Vec3 n = nm * (src.normals.empty() ? Vec3(0, 1, 0) : src.normals[i]);
      const float len = glm::length(n);
      // The normal matrix does not keep lengths under scaling, hence the division; a normal that
      // collapses to nearly zero becomes straight up instead of NaN.
      dst.normals.push_back(len > 1e-12f ? n / len : Vec3(0, 1, 0));
      dst.uvs.push_back(src.uvs.empty() ? Vec2(0.0f) : src.uvs[i]);
      dst.colors.push_back(src.colors.empty() ? Vec4(1.0f) : src.colors[i]);
    }
    out.push_back(it->second);
  }
}

}  // namespace

StaticBatchResult CombineStaticMeshes(GameObject& root, const StaticBatchOptions& options) {
  StaticBatchResult result;
  const float cell = std::isfinite(options.cellSize) && options.cellSize > 1.0f ? options.cellSize : 120.0f;
  const std::size_t maxVertices = std::max<std::size_t>(options.maxVertices, 1024);
  const Mat4 toRoot = glm::inverse(root.GetTransform().LocalToWorldMatrix());

  std::map<Key, Batch> batches;
  std::vector<MeshRenderer*> combined;
  for (MeshRenderer* r : root.GetComponentsInChildren<MeshRenderer>()) {
    if (!r->IsActiveAndEnabled() || !r->mesh || r->materials.empty() || !r->mesh->Validate().empty()) continue;
    const Mesh* source = r->mesh.get();
    Mesh withNormals;  // the renderer computes missing normals the same way when it uploads
    if (source->normals.empty()) {
      withNormals.positions = source->positions;
      withNormals.uvs = source->uvs;
      withNormals.colors = source->colors;
      withNormals.submeshes = source->submeshes;
      withNormals.RecalculateNormals();
      withNormals.RecalculateBounds();
      source = &withNormals;
    }
    const Mesh& mesh = *source;
    const Mat4 m = toRoot * r->GetTransform().LocalToWorldMatrix();
    // One NaN or infinity in the translation makes the sum non-finite, so a single test covers the
    // three terms.
    if (!std::isfinite(m[3][0] + m[3][1] + m[3][2])) continue;
    // A renderer can only be switched off as a whole, so one blended or missing material keeps all
    // its sub-meshes out.
    bool anyBlended = false;
    for (int s = 0; s < mesh.SubmeshCount(); ++s)
      if (auto mat = r->GetMaterial(s); !mat || mat->IsBlended()) anyBlended = true;
    if (anyBlended) continue;
    const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
    const Vec3 centre = Vec3(m * Vec4(mesh.GetBounds().Center(), 1.0f));
    // Rounds down, not towards zero: with 120 m cells, x = -10 falls in cell -1 and x = 10 in cell
    // 0.
    const int cx = static_cast<int>(std::floor(centre.x / cell)), cz = static_cast<int>(std::floor(centre.z / cell));
    for (int s = 0; s < mesh.SubmeshCount(); ++s) {
      std::shared_ptr<Material> mat = r->GetMaterial(s);
      Batch& b = batches[Key{mat.get(), r->castShadows, r->receiveShadows, r->GetGameObject().layer, cx, cz}];
      b.material = mat;
      // Counts the whole source mesh, the most one sub-mesh can add. A source larger than the
      // limit still gets a fresh mesh to itself.
      if (b.meshes.empty() || b.meshes.back()->positions.size() + mesh.positions.size() > maxVertices)
        b.meshes.push_back(std::make_shared<Mesh>("Combined"));
      AppendSubmesh(*b.meshes.back(), mesh, s, m, nm);
    }
    combined.push_back(r);
  }

  int index = 0;
  for (auto& [key, batch] : batches)
    for (auto& mesh : batch.meshes) {
      mesh->MarkChanged();
      GameObject* go = GameObject::Create("Combined " + std::to_string(index++), &root.GetTransform());
      go->layer = key.layer;
      auto* renderer = go->AddComponent<MeshRenderer>(mesh, batch.material);
      renderer->castShadows = key.cast;
      renderer->receiveShadows = key.receive;
      ++result.batches;
    }
  for (MeshRenderer* r : combined) r->SetEnabled(false);
  result.renderersCombined = static_cast<int>(combined.size());
  return result;
}

}  // namespace mq
