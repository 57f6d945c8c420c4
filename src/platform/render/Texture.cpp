/*
 * Keeps pictures in memory, moves them to and from PNG files through libpng's simplified API, and
 * wraps them as textures. Bitmap holds tightly packed RGBA bytes, a layout the PNG functions count
 * on when they pass a row stride of 0. Texture2D carries either a Bitmap or a one-byte mask, while
 * RenderTexture has only a size and a sample count. Replacing the picture or changing the size
 * raises the version, which lets a holder of the old number see that its copy is stale.
 */
#include "platform/render/Texture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace mq {

namespace {
// NaN would pass through clamp, so it is caught first; infinity also becomes 0, not 255. A value
// of 0.5 gives 127.5, which rounds to 128.
std::uint8_t ToByte(float v) {
  if (!std::isfinite(v)) v = 0.0f;
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
}  // namespace

Bitmap::Bitmap(int w, int h, Color fill) : width(std::max(0, w)), height(std::max(0, h)) {
  pixels.resize(static_cast<std::size_t>(width) * height * 4);
  Fill(fill);
}

Color Bitmap::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return Color();
  // Four bytes per pixel, row after row: in a bitmap 4 wide, pixel (1, 2) starts at byte (2 * 4 +
  // 1) * 4 = 36.
  const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
  return Color::FromBytes(p[0], p[1], p[2], p[3]);
}

void Bitmap::SetPixel(int x, int y, const Color& c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
  p[0] = ToByte(c.r);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.b);
  p[3] = ToByte(c.a);
}

void Bitmap::Fill(const Color& c) {
  const std::uint8_t b[4] = {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::memcpy(&pixels[i], b, 4);
}

void Bitmap::FlipVertically() {
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> tmp(row);
  // Swaps rows from both ends inwards; with 5 rows, 0 and 4 then 1 and 3 trade places and row 2
  // stays.
  for (int y = 0; y < height / 2; ++y) {
    std::uint8_t* a = &pixels[y * row];
    std::uint8_t* b = &pixels[(height - 1 - y) * row];
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
}

std::string WritePng(const std::string& path, const Bitmap& image) {
  // The fields are public and can disagree, and libpng reads width * height * 4 bytes without
  // knowing the vector's length.
  if (image.IsEmpty() || image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    return "cannot write an empty image";
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
    std::string reason = png.message[0] ? png.message : "unknown error";
    png_image_free(&png);
    return "cannot write " + path + ": " + reason;
  }
  return {};
}

bool ReadPng(const std::string& path, Bitmap& out, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    if (error) *error = "cannot read " + path + ": " + (png.message[0] ? png.message : "unknown error");
    return false;
  }
  // Must come after the header is read, which sets the file's own format, and before
  // PNG_IMAGE_SIZE, which sizes the buffer from this field.
  png.format = PNG_FORMAT_RGBA;
  // Decoding goes into a local bitmap so that `out` keeps its old contents on failure.
  Bitmap img;
  img.width = static_cast<int>(png.width);
  img.height = static_cast<int>(png.height);
  img.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, img.pixels.data(), 0, nullptr)) {
    if (error) *error = "cannot decode " + path + ": " + (png.message[0] ? png.message : "unknown error");
    png_image_free(&png);
    return false;
  }
  out = std::move(img);
  return true;
}

Texture2D::Texture2D(Bitmap img) : image(std::move(img)) {
  width = image.width;
  height = image.height;
}

std::shared_ptr<Texture2D> Texture2D::FromAlpha(int w, int h, std::vector<std::uint8_t> mask) {
  auto t = std::make_shared<Texture2D>(Bitmap{});
  // A mask whose length does not match w * h leaves an empty texture of size 0 by 0; the caller
  // gets no error.
  if (w > 0 && h > 0 && mask.size() == static_cast<std::size_t>(w) * h) {
    t->alpha = std::move(mask);
    t->width = w;
    t->height = h;
  }
  return t;
}

void Texture2D::SetBitmap(Bitmap value) {
  alpha.clear();
  image = std::move(value);
  width = image.width;
  height = image.height;
  ++version;
}

std::shared_ptr<Texture2D> Texture2D::White() {
  static std::shared_ptr<Texture2D> white = [] {
    auto t = std::make_shared<Texture2D>(Bitmap(4, 4, Color(1, 1, 1, 1)));
    t->name = "White";
    t->mipmaps = false;
    return t;
  }();
  return white;
}

RenderTexture::RenderTexture(int w, int h, int samples) : samples(std::clamp(samples, 1, 16)) {
  width = std::clamp(w, 1, 8192);
  height = std::clamp(h, 1, 8192);
  mipmaps = false;
}

void RenderTexture::Resize(int newWidth, int newHeight) {
  newWidth = std::clamp(newWidth, 1, 8192);
  newHeight = std::clamp(newHeight, 1, 8192);
  // Returning early keeps the version unchanged, so calling this every frame with the same size
  // costs nothing.
  if (newWidth == width && newHeight == height) return;
  width = newWidth;
  height = newHeight;
  ++version;
}

}  // namespace mq
