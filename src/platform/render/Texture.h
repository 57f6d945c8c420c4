#pragma once
// Textures: pictures made at run time (pixels in memory, uploaded when drawn) and render
// textures that cameras draw into and the UI shows.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/Math.h"
#include "platform/render/Mesh.h"  // GpuResource

namespace mq {

// RGBA, 8 bits per channel, rows from the top.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  Bitmap() = default;
  Bitmap(int w, int h, Color fill = Color());
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  Color GetPixel(int x, int y) const;  // 0..1 per channel; transparent black outside
  void SetPixel(int x, int y, const Color& color);
  void Fill(const Color& color);
  void FlipVertically();
};

// Writes an image as PNG. Returns an empty string on success, else the reason.
std::string WritePng(const std::string& path, const Bitmap& image);
// Reads a PNG into RGBA; `error` (when given) receives the reason on failure.
bool ReadPng(const std::string& path, Bitmap& out, std::string* error = nullptr);

enum class TextureFilter { Nearest, Linear };

class Texture {
 public:
  virtual ~Texture() = default;
  int Width() const { return width; }
  int Height() const { return height; }
  TextureFilter filter = TextureFilter::Linear;
  bool repeat = false;
  bool mipmaps = true;
  std::string name;

  mutable std::unique_ptr<GpuResource> gpu;
  mutable std::uint64_t gpuVersion = 0;
  std::uint64_t Version() const { return version; }
  virtual bool IsRenderTexture() const { return false; }

 protected:
  int width = 0;
  int height = 0;
  std::uint64_t version = 1;
};

// A picture from pixels in memory.
class Texture2D final : public Texture {
 public:
  explicit Texture2D(Bitmap image);
  static std::shared_ptr<Texture2D> FromBitmap(Bitmap image) { return std::make_shared<Texture2D>(std::move(image)); }
  static std::shared_ptr<Texture2D> White();

  // A coverage mask (one byte a pixel): drawn as white with that alpha (font atlases). A
  // quarter of the memory of a colour picture.
  static std::shared_ptr<Texture2D> FromAlpha(int width, int height, std::vector<std::uint8_t> alpha);

  const Bitmap& GetBitmap() const { return image; }
  // Replaces the pixels; the new picture is uploaded before it is next drawn.
  void SetBitmap(Bitmap value);
  bool IsAlphaOnly() const { return !alpha.empty(); }
  const std::vector<std::uint8_t>& Alpha() const { return alpha; }

 private:
  Bitmap image;
  std::vector<std::uint8_t> alpha;
};

// A colour + depth target a camera renders into. Its size can change; the GPU side follows.
// With samples > 1 the camera draws with that many samples per pixel (smooth edges) and the
// picture is resolved into the texture.
class RenderTexture final : public Texture {
 public:
  RenderTexture(int width, int height, int samples = 1);
  static std::shared_ptr<RenderTexture> Create(int width, int height, int samples = 1) {
    return std::make_shared<RenderTexture>(width, height, samples);
  }
  void Resize(int newWidth, int newHeight);
  bool IsRenderTexture() const override { return true; }
  int Samples() const { return samples; }

  // Frame on which a camera last drew into it (0: never).
  std::uint64_t lastRenderedFrame = 0;

 private:
  int samples;
};

}  // namespace mq
