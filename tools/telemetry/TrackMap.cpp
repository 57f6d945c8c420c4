#include "TrackMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <stb_image_write.h>

#include "tracks/TrackCourse.h"
#include "tracks/TrackScenes.h"

namespace mq::telemetry {
namespace {

struct Canvas {
  int size;
  std::vector<std::uint8_t> rgb;
  explicit Canvas(int s) : size(s), rgb(static_cast<std::size_t>(s) * s * 3, 0) {}
  void Fill(std::uint32_t color) {
    for (int i = 0; i < size * size; ++i) Put(i % size, i / size, color);
  }
  void Put(int x, int y, std::uint32_t c) {
    if (x < 0 || y < 0 || x >= size || y >= size) return;
    std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * size + x) * 3];
    p[0] = static_cast<std::uint8_t>(c >> 16);
    p[1] = static_cast<std::uint8_t>(c >> 8);
    p[2] = static_cast<std::uint8_t>(c);
  }
  void Disc(float cx, float cy, float r, std::uint32_t c) {
    for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y)
      for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Put(x, y, c);
  }
  void Line(float x0, float y0, float x1, float y1, float r, std::uint32_t c) {
    const float len = std::hypot(x1 - x0, y1 - y0);
    const int steps = std::max(1, static_cast<int>(len / std::max(0.5f, r * 0.5f)));
    for (int i = 0; i <= steps; ++i) Disc(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, r, c);
  }
};

}  // namespace

bool WriteTrackMap(mirquenta::Track track, const std::string& path, int size, std::string* error) {
  const auto definition = mirquenta::LoadTrackDefinition(track);
  if (!definition) {
    if (error) *error = "the track has no data";
    return false;
  }
  const mirquenta::TrackCourse course(*definition, 4.0f);
  float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
  for (const auto& s : course.Samples()) {
    minX = std::min(minX, s.position.x);
    maxX = std::max(maxX, s.position.x);
    minZ = std::min(minZ, s.position.z);
    maxZ = std::max(maxZ, s.position.z);
  }
  const float margin = 0.08f * size;
  const float scale = (size - 2 * margin) / std::max(1.0f, std::max(maxX - minX, maxZ - minZ));
  const float ox = margin + 0.5f * ((size - 2 * margin) - (maxX - minX) * scale);
  const float oy = margin + 0.5f * ((size - 2 * margin) - (maxZ - minZ) * scale);
  // North (+z) up.
  const auto px = [&](const mirquenta::CourseSample& s) { return ox + (s.position.x - minX) * scale; };
  const auto py = [&](const mirquenta::CourseSample& s) { return size - (oy + (s.position.z - minZ) * scale); };
  Canvas canvas(size);
  canvas.Fill(0x1b2230);
  const auto& samples = course.Samples();
  const int n = static_cast<int>(samples.size());
  const int segments = course.Closed() ? n : n - 1;
  const float road = std::max(2.0f, definition->roadWidth * scale * 0.5f);
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < segments; ++i) {
      const auto& a = samples[static_cast<std::size_t>(i)];
      const auto& b = samples[static_cast<std::size_t>((i + 1) % n)];
      canvas.Line(px(a), py(a), px(b), py(b), pass == 0 ? road + 2.0f : road, pass == 0 ? 0xe9edf2 : (a.bridge ? 0x7a8494 : 0x3c4454));
    }
  if (definition->gates) {
    const std::uint32_t colors[4] = {0x26b33f, 0xf2b31a, 0xf2b31a, 0xd9261f};
    for (int g = 0; g < 4; ++g) {
      const auto& s = course.AtFraction((*definition->gates)[static_cast<std::size_t>(g)]);
      const float gx = px(s), gy = py(s);
      const float rx = s.right.x, rz = -s.right.z;  // screen y grows downwards
      const float half = road + 6.0f;
      canvas.Line(gx - rx * half, gy - rz * half, gx + rx * half, gy + rz * half, 2.0f, colors[g]);
    }
  }
  const auto& spawn = course.AtFraction(definition->garageAt);
  canvas.Disc(px(spawn), py(spawn), road + 5.0f, 0xffffff);
  canvas.Disc(px(spawn), py(spawn), road + 3.0f, 0x3f6fe0);
  if (!stbi_write_png(path.c_str(), size, size, 3, canvas.rgb.data(), size * 3)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace mq::telemetry
