/*
 * Draws the scene with OpenGL 3.3: shadow map, sky, meshes, texts, particles and the UI on top.
 * RenderFrame gathers the scene items once, runs RenderCamera for each camera, resolves and scales
 * the picture, then draws the UI; Present and the Read methods take what it leaves in the targets.
 * GPU copies hang on the mesh or texture they belong to and are refreshed when their stored
 * version differs from the resource's own. gLiveContext ties these copies to the renderer that
 * lives now. The GL context must be current throughout, the destructor included.
 */
#include "platform/render/GlRenderer.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Transform.h"
#include "platform/render/Environment.h"
#include "platform/render/Shaders.h"
#include "platform/render/UiCanvas.h"
#include "platform/render/UiCanvasInternal.h"

namespace mq {

namespace {

// Each renderer gets its own number. GL names are only deleted by the renderer (context) that
// made them, and only while it lives; resources made by an earlier renderer are made again.
std::uint64_t gNextContext = 1;
// Number of the renderer that lives now, set by its constructor; 0 while there is none.
std::uint64_t gLiveContext = 0;
// Numbering starts at 1, so a resource whose context was never set (0) counts as nobody's and its
// GL names are left alone.
bool Owned(const GpuResource& r) { return r.context != 0 && r.context == gLiveContext; }

// One vertex array with one vertex and one index buffer, shared by all submeshes of the mesh.
struct GpuMesh final : GpuResource {
  GLuint vao = 0, vbo = 0, ibo = 0;
  // Empty when the mesh failed validation, which makes the draw loops skip it.
  std::vector<std::pair<std::size_t, GLsizei>> subs;  // byte offset, index count
  ~GpuMesh() override {
    // In a later context the same numbers may name other objects, so a stale copy must not delete
    // them.
    if (!Owned(*this)) return;
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
  }
};

// Serves three uses: a plain texture has only `tex`; a render target has `tex`, `depth` and `fbo`;
// a multisampled target has `color`, `depth` and `fbo`. A name of 0 means not made.
struct GpuTexture final : GpuResource {
  GLuint tex = 0;
  GLuint fbo = 0;
  GLuint depth = 0;
  GLuint color = 0;  // multisampled targets draw into a renderbuffer instead of `tex`
  int w = 0, h = 0, samples = 1;
  // A render texture with several samples per pixel: cameras draw here, then resolve into `tex`.
  std::unique_ptr<GpuTexture> multi;
  ~GpuTexture() override {
    if (!Owned(*this)) return;
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (depth) glDeleteRenderbuffers(1, &depth);
    if (color) glDeleteRenderbuffers(1, &color);
    if (tex) glDeleteTextures(1, &tex);
  }
};

// Interleaved mesh vertex of 36 bytes (12 + 12 + 8 + 4). UploadMesh describes this layout to GL as
// attributes 0 to 3, so a change here needs a change there.
struct Vertex {
  float pos[3];
  float normal[3];
  float uv[2];
  std::uint8_t color[4];
};

// Corner of a text or particle quad, already in world space. The constructor maps it to attributes
// 0 to 2; unlike mesh colours, these are floats and are not clamped here.
struct SpriteVertex {
  float pos[3];
  float uv[2];
  float color[4];
};

// NaN and infinity become 0 before the clamp, which would let NaN through. 0.5 gives 127.5, which
// rounds to 128.
std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255.0f)); }
// Approximates sRGB to linear with a power of 2.2, so 0.5 becomes about 0.22. Negative channels
// are raised to 0 first, because pow of a negative base with this exponent is NaN. Alpha is
// dropped.
Vec3 Lin(const Color& c) { return Vec3(std::pow(std::max(c.r, 0.0f), 2.2f), std::pow(std::max(c.g, 0.0f), 2.2f), std::pow(std::max(c.b, 0.0f), 2.2f)); }
// Passes the channels on without the conversion that Lin does.
Vec3 Rgb(const Color& c) { return Vec3(c.r, c.g, c.b); }

// A linked shader pair with a cache of its uniform locations. Build must succeed first, and Set
// writes to whichever program is in use, so call Use before it.
class Program {
 public:
  GLuint id = 0;
  // Returns an empty string on success, otherwise the compile or link message.
  std::string Build(const char* vs, const char* fs, bool common) {
    // GLSL wants #version ahead of all other code, so it goes before the shared part and the
    // shader's own text.
    std::string head = "#version 330 core\n";
    std::string v = head + (common ? shaders::kCommon : "") + vs;
    std::string f = head + (common ? shaders::kCommon : "") + fs;
    GLuint a = Compile(GL_VERTEX_SHADER, v), b = Compile(GL_FRAGMENT_SHADER, f);
    if (!a || !b) return log;
    id = glCreateProgram();
    glAttachShader(id, a);
    glAttachShader(id, b);
    glLinkProgram(id);
    // The linked program still holds both shaders, so GL only marks them here and frees them along
    // with the program.
    glDeleteShader(a);
    glDeleteShader(b);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
      char buf[2048];
      glGetProgramInfoLog(id, sizeof buf, nullptr, buf);
      return std::string("shader link failed: ") + buf;
    }
    return {};
  }
  // Also remembers -1, GL's answer for a uniform the shader lacks or doesn't use; glUniform calls
  // ignore that location silently.
  GLint Loc(const char* name) {
    auto it = locs.find(name);
    if (it != locs.end()) return it->second;
    GLint l = glGetUniformLocation(id, name);
    locs.emplace(name, l);
    return l;
  }
  void Use() const { glUseProgram(id); }
  void Set(const char* n, int v) { glUniform1i(Loc(n), v); }
  void Set(const char* n, float v) { glUniform1f(Loc(n), v); }
  void Set(const char* n, const Vec2& v) { glUniform2f(Loc(n), v.x, v.y); }
  void Set(const char* n, const Vec3& v) { glUniform3f(Loc(n), v.x, v.y, v.z); }
  void Set(const char* n, const Vec4& v) { glUniform4f(Loc(n), v.x, v.y, v.z, v.w); }
  // GLM stores matrices by column, as GL expects, hence no transpose.
  void Set(const char* n, const Mat4& m) { glUniformMatrix4fv(Loc(n), 1, GL_FALSE, &m[0][0]); }
  void Set(const char* n, const glm::mat3& m) { glUniformMatrix3fv(Loc(n), 1, GL_FALSE, &m[0][0]); }
  ~Program() {
    // Runs while Impl is torn down, so gLiveContext must still be set at that point.
    if (id && gLiveContext) glDeleteProgram(id);
  }

 private:
  // Returns 0 on failure and leaves the message in `log`, where Build picks it up.
  GLuint Compile(GLenum type, const std::string& src) {
    GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char buf[4096];
      glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
      log = std::string("shader compile failed: ") + buf;
      glDeleteShader(s);
      return 0;
    }
    return s;
  }
  std::unordered_map<std::string, GLint> locs;
  std::string log;
};

}  // namespace

// GL objects and scratch lists that last from frame to frame. The lists are kept here so that
// their memory is reused.
struct GlRenderer::Impl {
  Program lit, sky, depth, smoke, text, ui;
  // Core profile refuses to draw without a vertex array bound; the sky triangle has no vertex data
  // and uses this empty one.
  GLuint emptyVao = 0;
  GLuint spriteVao = 0, spriteVbo = 0;
  GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
  GpuTexture main;       // the scene at the render resolution
  GpuTexture multi;      // the same, multisampled, when anti-aliasing is on (resolved into main)
  GpuTexture output;     // the scene scaled to the output size, with the UI over it
  bool outputIsMain = true;  // same size: the UI goes straight onto the scene target
  // Set only while RenderFrame runs the cameras; at 0 RenderCamera draws into `main`.
  GLuint sceneTarget = 0;    // where screen cameras draw this frame
  // Copy of the renderer's limit, needed by TargetOf to clamp the sample count of render textures.
  int maxSamples = 1;
  GLuint shadowFbo = 0, shadowTex = 0;
  // Side of the shadow map in texels, 0 until the first one is made.
  int shadowSize = 0;
  std::vector<SceneItem> items;
  // Indices into `items`, so they mean nothing once `items` has been gathered again.
  std::vector<int> visible, casters;
  // Filled by the text and particle code and emptied by each flush; whatever stayed in it would be
  // drawn with the next batch's shader.
  std::vector<SpriteVertex> sprites;
  // Keeps the matrix of the last camera that drew shadows; the per-object shadow switch decides
  // whether the lit shader is to use it.
  Mat4 lightVP{1.0f};
  bool shadowValid = false;
  std::uint64_t frame = 0;

  GLuint TextureOf(const Texture* t);
  bool EnsureTarget(GpuTexture& target, int w, int h);
  bool EnsureMultisampled(GpuTexture& target, int w, int h, int samples);
  GpuTexture* TargetOf(RenderTexture& rt);
  void UploadMesh(const Mesh& m);
  void SetEnvironment(Program& p);
};

namespace {

// The resource of this renderer behind `gpu`, made (again) when missing or left by another one.
template <class T>
T& OwnResource(std::unique_ptr<GpuResource>& gpu, std::uint64_t& version) {
  // Three cases need a new object: none yet, one from another renderer, or one of another type.
  // The stored version goes back to 0 so that the number of the old upload isn't taken for the
  // new, still empty object.
  if (!gpu || gpu->context != gLiveContext || !dynamic_cast<T*>(gpu.get())) {
    gpu = std::make_unique<T>();
    gpu->context = gLiveContext;
    version = 0;
  }
  return static_cast<T&>(*gpu);
}

// Sets the parameters of the texture bound now. `mips` may be true only if the mip levels exist:
// with a mipmap filter and no levels, GL treats the texture as incomplete.
void SetupTexParams(const Texture& t, bool mips) {
  GLint mag = t.filter == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
  GLint min = t.filter == TextureFilter::Nearest ? (mips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST)
                                                 : (mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  GLint wrap = t.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

}  // namespace

// Makes or resizes a colour texture with a depth-stencil buffer. At an unchanged size it returns
// without touching GL; otherwise the existing names get new storage, and the target's framebuffer
// and texture stay bound afterwards.
bool GlRenderer::Impl::EnsureTarget(GpuTexture& t, int w, int h) {
  // A size of 0 would give an attachment without an image, and so an incomplete framebuffer.
  w = std::max(1, w);
  h = std::max(1, h);
  if (t.fbo && t.w == w && t.h == h) return true;
  if (!t.tex) glGenTextures(1, &t.tex);
  glBindTexture(GL_TEXTURE_2D, t.tex);
  // Null data only reserves storage; the content is undefined until something is cleared or copied
  // into it.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // GL's default minifying filter uses mip levels, which this texture doesn't have.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (!t.depth) glGenRenderbuffers(1, &t.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  if (!t.fbo) glGenFramebuffers(1, &t.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  t.w = w;
  t.h = h;
  return ok;
}

// Same scheme as EnsureTarget, with a renderbuffer for colour, since these samples are never read
// by a shader but only resolved with a blit. Colour and depth must have the same sample count for
// the framebuffer to be complete.
bool GlRenderer::Impl::EnsureMultisampled(GpuTexture& t, int w, int h, int samples) {
  w = std::max(1, w);
  h = std::max(1, h);
  if (t.fbo && t.w == w && t.h == h && t.samples == samples) return true;
  if (!t.color) glGenRenderbuffers(1, &t.color);
  glBindRenderbuffer(GL_RENDERBUFFER, t.color);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
  if (!t.depth) glGenRenderbuffers(1, &t.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
  if (!t.fbo) glGenFramebuffers(1, &t.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  t.w = w;
  t.h = h;
  t.samples = samples;
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Brings the GPU side of a render texture up to date, and returns it with its resolve target in
// `tex` and, for several samples, the drawing target in `multi`. Work is done only when the
// version has changed.
GpuTexture* GlRenderer::Impl::TargetOf(RenderTexture& rt) {
  auto& g = OwnResource<GpuTexture>(rt.gpu, rt.gpuVersion);
  if (rt.gpuVersion != rt.Version()) {
    EnsureTarget(g, rt.Width(), rt.Height());
    // Held to what the driver can do: 8 requested samples with a limit of 4 give 4, and 0 gives 1.
    const int samples = std::clamp(rt.Samples(), 1, maxSamples);
    if (samples > 1) {
      if (!g.multi) {
        g.multi = std::make_unique<GpuTexture>();
        // Without the owner's number the destructor would take it for a foreign resource and keep
        // its GL names.
        g.multi->context = g.context;
      }
      // When the multisampled target can't be completed it is dropped, and cameras draw straight
      // into the plain one.
      if (!EnsureMultisampled(*g.multi, rt.Width(), rt.Height(), samples)) g.multi.reset();
    } else {
      g.multi.reset();
    }
    rt.gpuVersion = rt.Version();
  }
  return static_cast<GpuTexture*>(rt.gpu.get());
}

// Returns the GL name and uploads first if the texture has changed. An upload binds the texture to
// the active unit, so callers need unit 0 active and must bind the returned name themselves.
GLuint GlRenderer::Impl::TextureOf(const Texture* t) {
  // A material or UI command without a texture samples plain white.
  if (!t) t = Texture2D::White().get();
  if (t->IsRenderTexture()) {
    auto* rt = const_cast<RenderTexture*>(static_cast<const RenderTexture*>(t));
    return TargetOf(*rt)->tex;
  }
  const auto* t2 = static_cast<const Texture2D*>(t);
  auto& g = OwnResource<GpuTexture>(t2->gpu, t2->gpuVersion);
  if (t2->gpuVersion != t2->Version()) {
    if (!g.tex) glGenTextures(1, &g.tex);
    glBindTexture(GL_TEXTURE_2D, g.tex);
    const Bitmap& img = t2->GetBitmap();
    // Rows are packed without padding. With GL's default alignment of 4, a one-byte-per-pixel
    // image 5 wide would be read as if each row took 8 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLint normal[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    // The single channel holds coverage: a stored 0.5 is sampled as (1, 1, 1, 0.5), so the shader
    // can treat it like any other texture.
    const GLint mask[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    bool whole = false;
    if (t2->IsAlphaOnly() && t2->Width() <= 16384 && t2->Height() <= 16384) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, t2->Width(), t2->Height(), 0, GL_RED, GL_UNSIGNED_BYTE, t2->Alpha().data());
      glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, mask);
      whole = true;
    } else {
      // The byte count must fit exactly, since GL reads width * height * 4 bytes whatever the
      // vector holds; a 4 x 4 image needs 64. Otherwise a single white pixel is uploaded, with a
      // warning unless the image is simply empty.
      whole = !img.IsEmpty() && img.width <= 16384 && img.height <= 16384 &&
              img.pixels.size() == static_cast<std::size_t>(img.width) * img.height * 4;
      if (!img.IsEmpty() && !whole) Log::Warning("texture " + t2->name + " has the wrong number of pixels; drawn white");
      const std::uint8_t white[4] = {255, 255, 255, 255};
      if (whole)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
      else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
      // The same GL texture may have held an alpha-only image before, and its swizzle would
      // persist.
      glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, normal);
    }
    bool mips = t2->mipmaps && whole;
    if (mips) glGenerateMipmap(GL_TEXTURE_2D);
    SetupTexParams(*t2, mips);
    // Stored after the white fallback too, so a bad image is reported once per version and not
    // every frame.
    t2->gpuVersion = t2->Version();
  }
  return static_cast<GpuTexture*>(t2->gpu.get())->tex;
}

// Turns the mesh's separate arrays into one vertex and one index buffer, when the version has
// changed. The draw code calls this right before it reads `gpu`, because the object there may be
// replaced.
void GlRenderer::Impl::UploadMesh(const Mesh& m) {
  auto& g = OwnResource<GpuMesh>(m.gpu, m.gpuVersion);
  if (m.gpuVersion == m.Version()) return;
  // Taken over before validation, so a broken mesh warns once per version. With `subs` cleared it
  // then draws nothing, even if an earlier version was fine.
  m.gpuVersion = m.Version();
  g.subs.clear();
  std::string problem = m.Validate();
  if (!problem.empty()) {
    Log::Warning(problem + "; not drawn");
    return;
  }
  std::vector<Vec3> computedNormals;
  const std::vector<Vec3>* normals = &m.normals;
  // Missing normals are computed on a temporary mesh, which leaves the caller's mesh as it was.
  if (m.normals.empty()) {
    Mesh tmp;
    tmp.positions = m.positions;
    tmp.submeshes = m.submeshes;
    tmp.RecalculateNormals();
    computedNormals = std::move(tmp.normals);
    normals = &computedNormals;
  }
  std::vector<Vertex> verts(m.positions.size());
  for (std::size_t i = 0; i < verts.size(); ++i) {
    Vertex& v = verts[i];
    std::memcpy(v.pos, &m.positions[i], sizeof v.pos);
    std::memcpy(v.normal, &(*normals)[i], sizeof v.normal);
    // Absent texture coordinates become 0 and absent colours white. Arrays that are present are
    // read with the position's index, so they must have an entry for each position.
    Vec2 uv = m.uvs.empty() ? Vec2(0.0f) : m.uvs[i];
    v.uv[0] = uv.x;
    v.uv[1] = uv.y;
    Vec4 c = m.colors.empty() ? Vec4(1.0f) : m.colors[i];
    v.color[0] = Byte(c.r);
    v.color[1] = Byte(c.g);
    v.color[2] = Byte(c.b);
    v.color[3] = Byte(c.a);
  }
  std::vector<std::uint32_t> idx;
  for (const auto& s : m.submeshes) {
    // All submeshes go into one index buffer one after another, with their start in bytes:
    // submeshes of 6 and 3 indices give {0, 6} and {24, 3}.
    g.subs.emplace_back(idx.size() * sizeof(std::uint32_t), static_cast<GLsizei>(s.size()));
    idx.insert(idx.end(), s.begin(), s.end());
  }
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
  }
  // The vertex array records the index buffer and the attribute pointers, so it has to be bound
  // before they are set.
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, verts.size() * sizeof(Vertex), verts.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, idx.size() * sizeof(std::uint32_t), idx.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(3);
  // GL_TRUE scales the bytes to 0..1, so 255 reaches the shader as 1.0.
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, color)));
  // Otherwise the next index buffer bound elsewhere would be recorded in this mesh's vertex array.
  glBindVertexArray(0);
}

// Shared by the sky and lit programs, so that both get the same sky colours and exposure. `p` must
// be in use.
void GlRenderer::Impl::SetEnvironment(Program& p) {
  const Environment& env = Environment::Current();
  p.Set("uSkyZenith", Lin(env.skyZenith));
  p.Set("uSkyHorizon", Lin(env.skyHorizon));
  p.Set("uGround", Lin(env.ground));
  // Zero, negative, infinite or NaN exposure falls back to 1.
  p.Set("uExposure", std::isfinite(env.exposure) && env.exposure > 0 ? env.exposure : 1.0f);
}

// Needs a current GL context. If a shader fails to build, it stores the message in `error` and
// stops, leaving the vertex arrays and buffers at 0.
GlRenderer::GlRenderer() : impl(std::make_unique<Impl>()) {
  // Comes before any GL object is made, because ownership is judged by this number.
  gLiveContext = gNextContext++;
  // These three are plain members that never pass through OwnResource, so they get their owner
  // here.
  impl->main.context = gLiveContext;
  impl->output.context = gLiveContext;
  impl->multi.context = gLiveContext;
  GLint glMaxSamples = 1;
  glGetIntegerv(GL_MAX_SAMPLES, &glMaxSamples);
  maxSamples = std::max(1, static_cast<int>(glMaxSamples));
  impl->maxSamples = maxSamples;
  struct Item {
    Program* p;
    const char* vs;
    const char* fs;
    // Whether the shared shader code is put in front of both stages.
    bool common;
  } list[] = {
      {&impl->lit, shaders::kLitVertex, shaders::kLitFragment, true},
      {&impl->sky, shaders::kSkyVertex, shaders::kSkyFragment, true},
      {&impl->depth, shaders::kDepthVertex, shaders::kDepthFragment, false},
      {&impl->smoke, shaders::kSpriteVertex, shaders::kSmokeFragment, false},
      {&impl->text, shaders::kSpriteVertex, shaders::kTextFragment, false},
      {&impl->ui, shaders::kUiVertex, shaders::kUiFragment, false},
  };
  for (auto& it : list) {
    std::string e = it.p->Build(it.vs, it.fs, it.common);
    if (!e.empty()) {
      error = e;
      Log::Error(e);
      return;
    }
  }
  glGenVertexArrays(1, &impl->emptyVao);
  glGenVertexArrays(1, &impl->spriteVao);
  glGenBuffers(1, &impl->spriteVbo);
  // Attribute pointers refer to the buffer bound at this moment and are kept in the vertex array;
  // the vertex data itself follows with each flush.
  glBindVertexArray(impl->spriteVao);
  glBindBuffer(GL_ARRAY_BUFFER, impl->spriteVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(offsetof(SpriteVertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(offsetof(SpriteVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(offsetof(SpriteVertex, color)));
  glGenVertexArrays(1, &impl->uiVao);
  glGenBuffers(1, &impl->uiVbo);
  glGenBuffers(1, &impl->uiIbo);
  // Matches Dear ImGui's own vertex struct: position, texture coordinates and a packed colour
  // whose bytes are scaled to 0..1. The index buffer binding is recorded here as well.
  glBindVertexArray(impl->uiVao);
  glBindBuffer(GL_ARRAY_BUFFER, impl->uiVbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl->uiIbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
  glBindVertexArray(0);
}

GlRenderer::~GlRenderer() {
  if (impl) {
    if (impl->shadowFbo) glDeleteFramebuffers(1, &impl->shadowFbo);
    if (impl->shadowTex) glDeleteTextures(1, &impl->shadowTex);
    GLuint vaos[] = {impl->emptyVao, impl->spriteVao, impl->uiVao};
    // GL ignores the name 0, so this also works after a constructor that stopped early.
    glDeleteVertexArrays(3, vaos);
    GLuint bufs[] = {impl->spriteVbo, impl->uiVbo, impl->uiIbo};
    glDeleteBuffers(3, bufs);
  }
  // Must come before gLiveContext is cleared: the programs and targets inside check it and would
  // otherwise keep their GL names.
  impl.reset();
  gLiveContext = 0;
}

// glGetString returns null on failure, which shows up as "?".
std::string GlRenderer::GlInfo() const {
  const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string(v ? v : "?") + " / " + (r ? r : "?");
}

namespace {

// View matrix of the sun looking along `dir` (the world is left-handed, like the cameras).
Mat4 LightView(const Vec3& dir, const Vec3& centre) {
  Vec3 f = glm::normalize(dir);
  // With the sun nearly vertical, the usual up vector is almost parallel to it and the cross
  // product shrinks towards zero. For a sun straight down, (0, -1, 0), the Z axis as up gives
  // right (1, 0, 0).
  Vec3 up = std::fabs(f.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  Vec3 r = glm::normalize(glm::cross(up, f));
  Vec3 u = glm::cross(f, r);
  Mat4 v(1.0f);
  // GLM indexes the column first, so these three lines each fill a row: right, up, and backwards.
  // The last is negated because the projection looks down negative z: a point 10 units along `dir`
  // from `centre` gets z = -10.
  v[0][0] = r.x; v[1][0] = r.y; v[2][0] = r.z; v[3][0] = -glm::dot(r, centre);
  v[0][1] = u.x; v[1][1] = u.y; v[2][1] = u.z; v[3][1] = -glm::dot(u, centre);
  v[0][2] = -f.x; v[1][2] = -f.y; v[2][2] = -f.z; v[3][2] = glm::dot(f, centre);
  return v;
}

// Needs the mesh's vertex array bound, since the stored offsets count bytes into its index buffer.
// A range past the last submesh is cut short.
void DrawSubmeshes(const GpuMesh& g, int first, int count) {
  for (int s = first; s < first + count && s < static_cast<int>(g.subs.size()); ++s)
    glDrawElements(GL_TRIANGLES, g.subs[s].second, GL_UNSIGNED_INT, reinterpret_cast<void*>(g.subs[s].first));
}

}  // namespace

// Cameras draw at the render size; the picture is then scaled to the output size, and the UI goes
// on last so that it stays sharp at the output resolution.
void GlRenderer::RenderFrame(int renderWidth, int renderHeight, int outputWidth, int outputHeight, const UiCanvas* ui,
                             std::uint64_t frame) {
  if (!Ok()) return;
  stats = RenderStats{};
  impl->frame = frame;
  impl->EnsureTarget(impl->main, renderWidth, renderHeight);
  // Values below 1 mean no multisampling, and the driver's limit caps the rest.
  const int samples = std::clamp(antiAliasing, 1, maxSamples);
  GpuTexture* scene = &impl->main;
  if (samples > 1 && impl->EnsureMultisampled(impl->multi, renderWidth, renderHeight, samples)) scene = &impl->multi;
  impl->sceneTarget = scene->fbo;
  // Gathered once and shared by all cameras of this frame.
  GatherScene(impl->items);

  // Render-texture cameras first, so the screen cameras and the UI can show their pictures.
  std::vector<Camera*> cams = Camera::AllCameras();
  // The stable version keeps the order of AllCameras() within both groups, on which overlapping
  // screen cameras depend.
  std::stable_partition(cams.begin(), cams.end(), [](Camera* c) { return c->targetTexture != nullptr; });
  glBindFramebuffer(GL_FRAMEBUFFER, scene->fbo);
  glViewport(0, 0, impl->main.w, impl->main.h);
  // glClear obeys the scissor rectangle, so it must be off to clear the whole target.
  glDisable(GL_SCISSOR_TEST);
  // Cameras may cover only part of the target or clear nothing, so the rest starts out black here.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (Camera* c : cams) RenderCamera(*c, frame);
  if (scene != &impl->main) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scene->fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, impl->main.fbo);
    glDisable(GL_SCISSOR_TEST);
    // Averages the samples into the plain target. A multisampled blit needs rectangles of equal
    // size, which holds because both targets were made from the same width and height.
    glBlitFramebuffer(0, 0, scene->w, scene->h, 0, 0, impl->main.w, impl->main.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  impl->sceneTarget = 0;

  outputWidth = std::max(1, outputWidth);
  outputHeight = std::max(1, outputHeight);
  // `main` already has its size raised to at least 1, and so have the output values, so the
  // comparison is like with like.
  impl->outputIsMain = outputWidth == impl->main.w && outputHeight == impl->main.h;
  GpuTexture* out = &impl->main;
  if (!impl->outputIsMain) {
    impl->EnsureTarget(impl->output, outputWidth, outputHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl->main.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, impl->output.fbo);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, impl->main.w, impl->main.h, 0, 0, outputWidth, outputHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    out = &impl->output;
  }

  if (ui) {
    const ImDrawList* dl = &UiCanvasAccess::DrawList(*ui);
    glBindFramebuffer(GL_FRAMEBUFFER, out->fbo);
    int w = out->w, h = out->h;
    glViewport(0, 0, w, h);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Colour blends as usual, while alpha uses GL_ONE for the source so that coverage adds up
    // instead of being multiplied by itself.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    impl->ui.Use();
    // The canvas is laid out in its own pixel size; map that onto the target.
    Vec2 ps = ui->PixelSize();
    // Top is 0 and bottom is the canvas height, so y runs downwards as in the UI's coordinates.
    Mat4 proj = glm::ortho(0.0f, ps.x, ps.y, 0.0f, -1.0f, 1.0f);
    impl->ui.Set("uProj", proj);
    impl->ui.Set("uTex", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(impl->uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, impl->uiVbo);
    glBufferData(GL_ARRAY_BUFFER, dl->VtxBuffer.Size * sizeof(ImDrawVert), dl->VtxBuffer.Data, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl->uiIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, dl->IdxBuffer.Size * sizeof(ImDrawIdx), dl->IdxBuffer.Data, GL_STREAM_DRAW);
    // Target pixels per canvas pixel; the scissor below needs them because it doesn't go through
    // the projection.
    float sx = w / ps.x, sy = h / ps.y;
    for (const ImDrawCmd& cmd : dl->CmdBuffer) {
      // Commands with a callback carry no triangles and are not run here.
      if (cmd.UserCallback || cmd.ElemCount == 0) continue;
      float x0 = std::max(0.0f, cmd.ClipRect.x), y0 = std::max(0.0f, cmd.ClipRect.y);
      float x1 = std::min(ps.x, cmd.ClipRect.z), y1 = std::min(ps.y, cmd.ClipRect.w);
      if (x1 <= x0 || y1 <= y0) continue;
      // GL counts the scissor's y from the bottom, hence the flip. On a 600 high canvas drawn at
      // scale 2, a clip from y 100 to 200 starts at (600 - 200) * 2 = 800 and is 200 high.
      glScissor(static_cast<GLint>(x0 * sx), static_cast<GLint>((ps.y - y1) * sy), static_cast<GLsizei>((x1 - x0) * sx + 0.5f),
                static_cast<GLsizei>((y1 - y0) * sy + 0.5f));
      // The texture id in the draw list is a pointer to our own Texture, not a GL name.
      glBindTexture(GL_TEXTURE_2D, impl->TextureOf(static_cast<const Texture*>(cmd.TextureId)));
      // The index offset is turned into bytes. The base vertex is added to each index, so 16-bit
      // indices can also reach the later part of a long vertex list.
      glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                               sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                               reinterpret_cast<void*>(cmd.IdxOffset * sizeof(ImDrawIdx)), static_cast<GLint>(cmd.VtxOffset));
      ++stats.drawCalls;
    }
    stats.uiVertices = dl->VtxBuffer.Size;
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
  }
}

// Draws one camera in a fixed order: shadow map, clear or sky, opaque meshes, texts, blended
// meshes, particles, always-on-top texts, then the resolve of a multisampled render texture. Each
// step sets the GL state it relies on, and the end puts back what later code expects.
void GlRenderer::RenderCamera(Camera& camera, std::uint64_t frame) {
  if (!Ok()) return;
  Impl& I = *impl;
  ++stats.cameras;
  if (I.items.empty() && frame != I.frame) GatherScene(I.items);
  const Environment& env = Environment::Current();
  Light* sun = Light::Sun();
  // Without a sun the shaders still get a valid direction, and the black colour takes away its
  // light.
  Vec3 sunDir = sun ? sun->GetTransform().Forward() : glm::normalize(Vec3(0.3f, -1.0f, 0.4f));
  Vec3 sunColor = sun ? Lin(sun->color) * std::max(0.0f, sun->intensity) : Vec3(0.0f);
  const Vec3 camPos = camera.GetTransform().Position();
  const Vec3 camFwd = camera.GetTransform().Forward();
  const Mat4 viewProj = camera.ViewProjectionMatrix();

  // Shadow map for this camera's surroundings.
  bool shadows = sun && sun->shadows && camera.renderShadows && sun->shadowStrength > 0.0f;
  if (shadows) {
    int size = std::clamp(shadowMapSize, 256, 8192);
    // The map is shared by all cameras and drawn anew for each one that uses shadows; its storage
    // is replaced only when the size changes.
    if (!I.shadowTex || I.shadowSize != size) {
      if (!I.shadowTex) glGenTextures(1, &I.shadowTex);
      glBindTexture(GL_TEXTURE_2D, I.shadowTex);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      // Sampling then returns the result of a depth comparison instead of the depth, and linear
      // filtering can soften the edge between lit and shadowed.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
      if (!I.shadowFbo) glGenFramebuffers(1, &I.shadowFbo);
      glBindFramebuffer(GL_FRAMEBUFFER, I.shadowFbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, I.shadowTex, 0);
      // The framebuffer has no colour attachment, and naming one for drawing or reading would make
      // it incomplete.
      glDrawBuffer(GL_NONE);
      glReadBuffer(GL_NONE);
      I.shadowSize = size;
    }
    float dist = std::clamp(sun->shadowDistance, 1.0f, 2000.0f);
    dist = std::min(dist, camera.farClipPlane);
    // The covered box starts at the camera and reaches `dist` ahead: a distance of 150 gives
    // radius 75 and a centre 75 units in front.
    float radius = dist * 0.5f;
    Vec3 centre = camPos + camFwd * radius;
    if (camera.orthographic) {
      // An orthographic view can be wider than the shadow distance. Size 100 at aspect 1.6 asks
      // for a radius of at least 240.
      radius = std::max(radius, camera.orthographicSize * std::max(1.0f, camera.Aspect()) * 1.5f);
      centre = camPos + camFwd * std::min(dist, camera.farClipPlane) * 0.5f;
    }
    // Keep the map steady as the camera moves: snap the centre to whole texels.
    Mat4 view = LightView(sunDir, Vec3(0.0f));
    // The view is built around the world origin and not around the camera, so the texel grid stays
    // fixed in the world. Snapping would have no effect in a space that moves along with the
    // camera.
    Vec3 lc = Vec3(view * Vec4(centre, 1.0f));
    // Radius 75 on a 2048 map gives about 0.073 units per texel.
    float texel = 2.0f * radius / I.shadowSize;
    lc.x = std::floor(lc.x / texel) * texel;
    lc.y = std::floor(lc.y / texel) * texel;
    const float depthRange = radius + 300.0f;
    // Looking down negative z, the centre lies at distance -lc.z. The box extends radius + 300
    // towards the sun, so that tall or distant casters outside the view still throw shadows into
    // it, and only radius beyond the centre.
    Mat4 proj = glm::ortho(lc.x - radius, lc.x + radius, lc.y - radius, lc.y + radius, -lc.z - depthRange, -lc.z + radius);
    I.lightVP = proj * view;
    CullForShadows(I.items, Frustum::FromMatrix(I.lightVP), sun->cullingMask & camera.cullingMask, I.casters);
    stats.shadowCasters += static_cast<int>(I.casters.size());
    glBindFramebuffer(GL_FRAMEBUFFER, I.shadowFbo);
    glViewport(0, 0, I.shadowSize, I.shadowSize);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    // glClear leaves depth untouched while depth writes are off.
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Both sides are drawn, so open or single-sided meshes cast shadows whichever way they face.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depths slightly away from the light, so that lit surfaces don't shadow
    // themselves through rounding.
    glPolygonOffset(1.5f, 2.0f);
    I.depth.Use();
    I.depth.Set("uLightVP", I.lightVP);
    for (int idx : I.casters) {
      const SceneItem& it = I.items[idx];
      I.UploadMesh(*it.renderer->mesh);
      auto* g = static_cast<GpuMesh*>(it.renderer->mesh->gpu.get());
      if (!g || g->subs.empty()) continue;
      I.depth.Set("uModel", it.model);
      glBindVertexArray(g->vao);
      for (int s = 0; s < static_cast<int>(g->subs.size()); ++s) {
        auto m = it.renderer->GetMaterial(s);
        // Blended materials cast no shadow. The check is per submesh, so the opaque parts of the
        // same mesh still do.
        if (!m || m->IsBlended()) continue;
        DrawSubmeshes(*g, s, 1);
        ++stats.drawCalls;
      }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
  }

  // Target.
  GLuint fbo = I.sceneTarget ? I.sceneTarget : I.main.fbo;
  int tw = I.main.w, th = I.main.h;
  GpuTexture* resolveInto = nullptr;
  if (camera.targetTexture) {
    GpuTexture* t = I.TargetOf(*camera.targetTexture);
    // With several samples the camera draws into the multisampled target, and the end of this
    // method resolves it into the texture that others sample.
    fbo = t->multi ? t->multi->fbo : t->fbo;
    if (t->multi) resolveInto = t;
    tw = t->w;
    th = t->h;
    camera.targetTexture->lastRenderedFrame = frame;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  // The rectangle holds fractions of the target: (0.5, 0, 0.5, 1) on 1920 x 1080 gives a viewport
  // at x 960, 960 wide and 1080 high. Width and height never fall below one pixel.
  Vec4 r = glm::clamp(camera.rect, Vec4(0.0f), Vec4(1.0f));
  GLint vx = static_cast<GLint>(std::lround(r.x * tw)), vy = static_cast<GLint>(std::lround(r.y * th));
  GLsizei vw = std::max(1, static_cast<int>(std::lround(r.z * tw))), vh = std::max(1, static_cast<int>(std::lround(r.w * th)));
  glViewport(vx, vy, vw, vh);
  // The viewport doesn't limit glClear; the scissor does, and it keeps this camera from wiping its
  // neighbours.
  glEnable(GL_SCISSOR_TEST);
  glScissor(vx, vy, vw, vh);
  glDepthMask(GL_TRUE);
  switch (camera.clearFlags) {
    case CameraClear::SolidColor: {
      Color c = camera.backgroundColor;
      glClearColor(c.r, c.g, c.b, c.a);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    }
    case CameraClear::Skybox:
      // Colour isn't cleared since the sky is painted over it. With the depth test off nothing is
      // written to depth either, so the sky stays behind all that follows.
      glClear(GL_DEPTH_BUFFER_BIT);
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_BLEND);
      glDisable(GL_CULL_FACE);
      I.sky.Use();
      I.SetEnvironment(I.sky);
      I.sky.Set("uInvViewProj", glm::inverse(viewProj));
      I.sky.Set("uSunDir", sunDir);
      I.sky.Set("uSunColor", sunColor);
      I.sky.Set("uSunDisc", env.sunDisc && sun ? 1 : 0);
      glBindVertexArray(I.emptyVao);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      ++stats.drawCalls;
      break;
    case CameraClear::DepthOnly:
      // Keeps the colours, so this camera draws over the picture of the ones before it.
      glClear(GL_DEPTH_BUFFER_BIT);
      break;
    case CameraClear::Nothing:
      break;
  }

  CullForCamera(I.items, camera, I.visible, &stats);

  // Opaque pass, then blended ones back to front.
  struct Draw {
    int item;
    int sub;
    const Material* mat;
    float dist;
  };
  // A render queue of 2500 or more puts even a non-blended material into the second list, where it
  // is sorted by distance and writes no depth.
  std::vector<Draw> opaque, blended;
  for (int idx : I.visible) {
    const SceneItem& it = I.items[idx];
    int subs = std::max(1, it.renderer->mesh->SubmeshCount());
    // Depth of the bounds' centre along the view direction, not the straight distance. Submeshes
    // of one item share it.
    float d = glm::dot(it.bounds.Center() - camPos, camFwd);
    for (int s = 0; s < subs; ++s) {
      auto m = it.renderer->GetMaterial(s);
      if (!m) continue;
      (m->IsBlended() || m->renderQueue >= 2500 ? blended : opaque).push_back(Draw{idx, s, m.get(), d});
    }
  }
  // Grouping by material saves uniform changes, and near-first order lets the depth test reject
  // hidden pixels early. Comparing the material addresses only groups them; their order has no
  // meaning.
  std::sort(opaque.begin(), opaque.end(), [](const Draw& a, const Draw& b) {
    if (a.mat->renderQueue != b.mat->renderQueue) return a.mat->renderQueue < b.mat->renderQueue;
    if (a.mat != b.mat) return a.mat < b.mat;
    return a.dist < b.dist;
  });
  // Far to near, so that each layer blends over what lies behind it. Material isn't a key here,
  // because the order matters more than saved state changes.
  std::sort(blended.begin(), blended.end(), [](const Draw& a, const Draw& b) {
    if (a.mat->renderQueue != b.mat->renderQueue) return a.mat->renderQueue < b.mat->renderQueue;
    return a.dist > b.dist;
  });

  Program& P = I.lit;
  P.Use();
  I.SetEnvironment(P);
  P.Set("uViewProj", viewProj);
  P.Set("uLightVP", I.lightVP);
  P.Set("uSunDir", sunDir);
  P.Set("uSunColor", sunColor);
  P.Set("uCamPos", camPos);
  P.Set("uAmbient", std::max(0.0f, env.ambientIntensity));
  bool fog = env.fog && camera.useFog;
  P.Set("uFogOn", fog ? 1 : 0);
  P.Set("uFogColor", Lin(env.fogColor));
  P.Set("uFogRange", Vec2(env.fogStart, env.fogEnd));
  P.Set("uShadowStrength", sun ? std::clamp(sun->shadowStrength, 0.0f, 1.0f) : 0.0f);
  P.Set("uShadowTexel", I.shadowSize > 0 ? 1.0f / I.shadowSize : 0.0f);
  P.Set("uTex", 0);
  // The shadow map gets its own unit: a comparison sampler and an ordinary one may not share a
  // unit in one draw.
  P.Set("uShadowMap", 1);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadows ? I.shadowTex : 0);
  // Material textures, and uploads inside TextureOf, go to the active unit, so it must be 0 again
  // before any mesh is drawn.
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // A left-handed world seen through a right-handed projection: outward faces wind clockwise.
  glFrontFace(GL_CW);

  const Material* lastMat = nullptr;
  // Draws a sorted list with the lit program, which must be in use when it is called.
  auto drawList = [&](const std::vector<Draw>& list, bool blend) {
    if (blend) {
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      // Blended surfaces are still hidden by opaque ones but don't write depth, so they can't cut
      // each other off.
      glDepthMask(GL_FALSE);
    } else {
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
    }
    // Other draws in between may have changed the texture and culling, so the first item always
    // sets its material afresh.
    lastMat = nullptr;
    for (const Draw& d : list) {
      const SceneItem& it = I.items[d.item];
      // Visible meshes are not necessarily shadow casters, so the upload can't be left to the
      // shadow pass; if already done it returns at once.
      I.UploadMesh(*it.renderer->mesh);
      auto* g = static_cast<GpuMesh*>(it.renderer->mesh->gpu.get());
      if (!g || d.sub >= static_cast<int>(g->subs.size())) continue;
      const Material& m = *d.mat;
      // Uniforms, texture and culling stay as they are until changed, so a run of the same
      // material sets them once.
      if (&m != lastMat) {
        Color c = m.GetColor();
        P.Set("uColor", Vec4(c.r, c.g, c.b, c.a));
        P.Set("uMetallic", m.Metallic());
        P.Set("uGloss", m.Glossiness());
        P.Set("uColOut", Rgb(m.ColOut()));
        P.Set("uEmission", Rgb(m.Emission()));
        P.Set("uTexScale", m.mainTextureScale);
        P.Set("uTranslucent", m.model == ShadingModel::Translucent ? 1 : 0);
        P.Set("uUnlit", (m.model == ShadingModel::Unlit || m.model == ShadingModel::UnlitBlended) ? 1 : 0);
        glBindTexture(GL_TEXTURE_2D, I.TextureOf(m.mainTexture.get()));
        if (m.doubleSided) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
        lastMat = &m;
      }
      P.Set("uShadowOn", shadows && it.renderer->receiveShadows ? 1 : 0);
      P.Set("uModel", it.model);
      // The inverse transpose keeps normals perpendicular under uneven scale: a scale of (2, 1, 1)
      // multiplies normals by (0.5, 1, 1).
      P.Set("uNormalMat", glm::mat3(glm::transpose(glm::inverse(it.model))));
      glBindVertexArray(g->vao);
      DrawSubmeshes(*g, d.sub, 1);
      ++stats.drawCalls;
      stats.triangles += static_cast<int>(g->subs[static_cast<std::size_t>(d.sub)].second / 3);
    }
  };
  drawList(opaque, false);

  // World-space texts and particles share one streamed vertex buffer.
  Quat camRot = camera.GetTransform().Rotation();
  Vec3 camRight = camRot * kRight, camUp = camRot * kUp;
  // Uploads the gathered quads, draws them in one call and empties the list. It leaves another
  // program in use, so lit meshes drawn afterwards need P.Use() again. A `tex` of 0 leaves the
  // texture binding alone.
  auto flushSprites = [&](Program& prog, GLuint tex) {
    if (I.sprites.empty()) return;
    prog.Use();
    prog.Set("uViewProj", viewProj);
    if (tex) {
      prog.Set("uTex", 0);
      glBindTexture(GL_TEXTURE_2D, tex);
    }
    glBindVertexArray(I.spriteVao);
    glBindBuffer(GL_ARRAY_BUFFER, I.spriteVbo);
    glBufferData(GL_ARRAY_BUFFER, I.sprites.size() * sizeof(SpriteVertex), I.sprites.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(I.sprites.size()));
    ++stats.drawCalls;
    I.sprites.clear();
  };
  auto quad = [&](Vec3 o, Vec3 ax, Vec3 ay, Vec2 uv0, Vec2 uv1, const Color& c) {
    // o: top-left corner; ax: along the reading direction; ay: downwards.
    Vec3 p[4] = {o, o + ax, o + ax + ay, o + ay};
    Vec2 uv[4] = {uv0, Vec2(uv1.x, uv0.y), uv1, Vec2(uv0.x, uv1.y)};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    int order[6] = {0, 1, 2, 0, 2, 3};
    for (int k : order) {
      SpriteVertex v;
      std::memcpy(v.pos, &p[k], sizeof v.pos);
      v.uv[0] = uv[k].x;
      v.uv[1] = uv[k].y;
      v.color[0] = c.r;
      v.color[1] = c.g;
      v.color[2] = c.b;
      v.color[3] = c.a;
      I.sprites.push_back(v);
    }
  };

  // Called twice per camera: first for texts that the scene can hide, and at the very end for
  // those on top of everything.
  auto drawTexts = [&](bool onTop) {
    Fonts& fonts = Fonts::Get();
    for (TextMesh* t : TextMesh::Registry()) {
      if (t->alwaysOnTop != onTop || t->text.empty() || !t->IsActiveAndEnabled()) continue;
      if ((Layers::Mask(t->GetGameObject().layer) & camera.cullingMask) == 0) continue;
      const Transform& tr = t->GetTransform();
      Vec3 pos = tr.Position();
      // NaN, infinite and negative sizes all become 0, and the text is skipped.
      float lineH = std::isfinite(t->characterSize) ? std::max(0.0f, t->characterSize) : 0.0f;
      if (lineH <= 0.0f) continue;
      // A rough box that needs no text measuring: a line height of 0.5 tests 10 units each way.
      if (!camera.GetFrustum().Intersects(Bounds{pos - Vec3(lineH * 20), pos + Vec3(lineH * 20)})) continue;
      Vec3 right, up;
      Vec3 scale = tr.LossyScale();
      if (t->faceCamera) {
        right = camRight * scale.x;
        up = camUp * scale.y;
      } else {
        Quat q = tr.Rotation();
        right = q * kRight * scale.x;
        up = q * kUp * scale.y;
      }
      const Font* face = fonts.Pick(t->bold, 200.0f);
      ImFont* font = ImFontOf(face);
      // World units per font pixel: a line height of 0.5 with a 200 pixel font gives 0.0025.
      float k = lineH / font->FontSize;
      // Lines and their widths.
      std::vector<std::string_view> lines;
      std::string_view all = t->text;
      std::size_t start = 0;
      // Splits at line breaks without copying. Empty lines count, so "a\n" gives two lines and
      // takes up the height of both.
      while (true) {
        std::size_t nl = all.find('\n', start);
        lines.push_back(all.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
      }
      float totalH = lineH * lines.size();
      // The anchor counts three per row: 5 gives column 2 and row 1, so right-aligned and
      // vertically centred. Three lines of 0.5 would then start 0.75 above the origin.
      int ah = static_cast<int>(t->anchor) % 3, av = static_cast<int>(t->anchor) / 3;
      float y0 = av == 0 ? 0.0f : av == 1 ? totalH * 0.5f : totalH;  // distance of the top above the origin
      ++stats.texts;
      // Pass 0 draws the outline as four copies, each shifted by 4% of the line height; pass 1
      // puts the fill over them. With depth writes off, the order in the buffer decides which is
      // on top.
      for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0 && t->outlineColor.a <= 0.0f) continue;
        Color col = pass == 0 ? t->outlineColor : t->color;
        Vec2 offsets[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        int copies = pass == 0 ? 4 : 1;
        for (int cpy = 0; cpy < copies; ++cpy) {
          Vec2 off = pass == 0 ? offsets[cpy] * (lineH * 0.04f) : Vec2(0.0f);
          for (std::size_t li = 0; li < lines.size(); ++li) {
            std::string_view line = lines[li];
            float w = Fonts::Width(face, font->FontSize, line) * k;
            float x = ah == 0 ? 0.0f : ah == 1 ? -w * 0.5f : -w;
            float top = y0 - li * lineH;
            const char* s = line.data();
            const char* e = s + line.size();
            while (s < e) {
              unsigned int ch = 0;
              int n = ImTextCharFromUtf8(&ch, s, e);
              // Without progress in the decoding the loop would never end.
              if (n <= 0) break;
              s += n;
              const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(ch));
              if (!g) continue;
              if (g->Visible) {
                // Glyph boxes measure y downwards from the top of the line while `up` points
                // upwards, hence the minus signs.
                Vec3 o = pos + right * (x + off.x + g->X0 * k) + up * (top + off.y - g->Y0 * k);
                quad(o, right * ((g->X1 - g->X0) * k), -up * ((g->Y1 - g->Y0) * k), Vec2(g->U0, g->V0), Vec2(g->U1, g->V1), col);
              }
              // Spaces have no quad but still move the pen.
              x += g->AdvanceX * k;
            }
          }
        }
      }
    }
    if (!I.sprites.empty()) {
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      glDisable(GL_CULL_FACE);
      if (onTop) glDisable(GL_DEPTH_TEST);
      else glEnable(GL_DEPTH_TEST);
      flushSprites(I.text, I.TextureOf(fonts.AtlasTexture().get()));
      glEnable(GL_DEPTH_TEST);
    }
  };

  drawTexts(false);
  // The text flush switched programs, and the uniforms set in drawList go to the one in use.
  P.Use();
  lastMat = nullptr;
  glEnable(GL_DEPTH_TEST);
  drawList(blended, true);

  // Particles, back to front across all emitters.
  {
    // Points into the emitters' own particle lists, so those must not change until both ranges are
    // drawn.
    struct P2 {
      const ParticleEmitter* e;
      const Particle* p;
      float d;
    };
    std::vector<P2> ps;
    for (ParticleEmitter* e : ParticleEmitter::Registry()) {
      if (e->Particles().empty() || !e->GetGameObject().ActiveInHierarchy()) continue;
      if ((Layers::Mask(e->GetGameObject().layer) & camera.cullingMask) == 0) continue;
      if (!camera.GetFrustum().Intersects(e->ParticleBounds())) continue;
      for (const Particle& p : e->Particles()) ps.push_back(P2{e, &p, glm::dot(p.position - camPos, camFwd)});
    }
    // Blended smoke back to front first, then additive sparks and glows (order-free) over it.
    std::stable_partition(ps.begin(), ps.end(), [](const P2& q) { return !q.e->additive; });
    const auto firstAdditive = std::find_if(ps.begin(), ps.end(), [](const P2& q) { return q.e->additive; });
    // Only the blended part is sorted, because adding light gives the same sum in any order.
    std::sort(ps.begin(), firstAdditive, [](const P2& a, const P2& b) { return a.d > b.d; });
    stats.particles += static_cast<int>(ps.size());
    // Smoke has no real lighting, so it is dimmed by the sun's average brightness: 0.55 without
    // sun, 0.775 at an average of 0.5, and 1 from an average of 1 upwards.
    const float light = 0.55f + 0.45f * std::clamp((sunColor.r + sunColor.g + sunColor.b) / 3.0f, 0.0f, 1.0f);
    auto drawRange = [&](auto begin, auto end, bool additive) {
      for (auto it = begin; it != end; ++it) {
        const P2& q = *it;
        float s = q.e->SizeAt(*q.p);
        Color c = q.e->ColorAt(*q.p);
        float rr = glm::radians(q.p->rotation);
        // The camera's right and up vectors turned by the particle's own rotation, so the quad
        // always faces the camera.
        Vec3 ax = (camRight * std::cos(rr) + camUp * std::sin(rr)) * s;
        Vec3 ay = (-camRight * std::sin(rr) + camUp * std::cos(rr)) * s;
        quad(q.p->position - ax * 0.5f + ay * 0.5f, ax, -ay, Vec2(0, 0), Vec2(1, 1), c);
      }
      if (I.sprites.empty()) return;
      glEnable(GL_BLEND);
      // Adds the colour weighted by its alpha and leaves the target's alpha as it was.
      if (additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      glDisable(GL_CULL_FACE);
      glEnable(GL_DEPTH_TEST);
      I.smoke.Use();
      // Additive particles give their own light, so they are not dimmed.
      I.smoke.Set("uLight", additive ? 1.0f : light);
      flushSprites(I.smoke, 0);
    };
    drawRange(ps.begin(), firstAdditive, false);
    drawRange(firstAdditive, ps.end(), true);
  }

  drawTexts(true);
  // The mask also governs glClear, so depth writes have to be back on before the next frame clears
  // its target.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  if (resolveInto) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveInto->multi->fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveInto->fbo);
    // Only this camera's rectangle is resolved, so parts drawn by other cameras into the same
    // texture stay as they are. Source and destination match, as a multisampled blit requires.
    glBlitFramebuffer(vx, vy, vx + vw, vy + vh, vx, vy, vx + vw, vy + vh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  // Back to GL's default winding, since the clockwise setting holds only for the meshes drawn
  // here.
  glFrontFace(GL_CCW);
  glBindVertexArray(0);
}

// Copies the last finished frame to the window, stretched to fit if the sizes differ. Does nothing
// until RenderFrame has made a target.
void GlRenderer::Present(int windowWidth, int windowHeight) {
  if (!Ok() || !impl->main.fbo) return;
  const GpuTexture& out = impl->outputIsMain ? impl->main : impl->output;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, out.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, windowWidth, windowHeight);
  const bool same = out.w == windowWidth && out.h == windowHeight;
  glBlitFramebuffer(0, 0, out.w, out.h, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

namespace {
// Reads the framebuffer bound now, which must be at least w x h and not multisampled. GL delivers
// the bottom row first, hence the flip.
Bitmap ReadBound(int w, int h) {
  Bitmap img;
  img.width = w;
  img.height = h;
  img.pixels.resize(static_cast<std::size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
  img.FlipVertically();
  // Blending leaves partial alpha in the target; what is shown is opaque.
  for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
  return img;
}
}  // namespace

// The scene at the render size. When the output has that same size the UI was drawn onto this
// target too, and so is part of the picture.
Bitmap GlRenderer::ReadSceneFrame() {
  if (!Ok() || !impl->main.fbo) return {};
  glBindFramebuffer(GL_FRAMEBUFFER, impl->main.fbo);
  Bitmap img = ReadBound(impl->main.w, impl->main.h);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return img;
}

// The finished picture at the output size, UI included.
Bitmap GlRenderer::ReadFrame() {
  if (!Ok() || !impl->main.fbo) return {};
  if (impl->outputIsMain) return ReadSceneFrame();
  glBindFramebuffer(GL_FRAMEBUFFER, impl->output.fbo);
  Bitmap img = ReadBound(impl->output.w, impl->output.h);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return img;
}

Bitmap GlRenderer::ReadTexture(const RenderTexture& texture) {
  if (!Ok()) return {};
  // Makes or updates the target first, so this also works for a texture that no camera has drawn
  // yet, though its content is then undefined.
  GpuTexture* t = impl->TargetOf(const_cast<RenderTexture&>(texture));
  // Reads the resolved target, because glReadPixels can't read from a multisampled one.
  glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
  Bitmap img = ReadBound(t->w, t->h);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return img;
}

}  // namespace mq
