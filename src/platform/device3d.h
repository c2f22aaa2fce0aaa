#pragma once
// The layer's own 3D device: the small set of operations the engine's hardware back end draws
// with. A device is made for a render target surface and rasterises, in software and
// deterministically, triangles, lines and points given as vertices in one of three layouts into
// that surface, with a 16-bit-precision depth buffer, Gouraud colour, one texture stage
// (modulate), alpha blending, vertex and table fog and culling. State is set through numbered
// render states, light states and texture-stage states; every call is recorded in the process
// trace while tracing is on, so that tests can compare what a back end sent.
//
// The device list, the texture formats offered and failures of named calls can be replaced for
// tests through Device3dSystem.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/surface.h"

namespace platform {

// Capability bits a device reports.
constexpr uint32_t kRasterCapsFogTable = 0x100;
constexpr uint32_t kRasterCapsWBuffer = 0x40000;
constexpr uint32_t kTextureCapsSquareOnly = 0x20;

struct Device3dInfo {
  std::string name;
  bool hardware = false;  // reports hardware flags
  uint32_t raster_caps = 0;
  uint32_t texture_caps = 0;
};

enum class Primitive;
struct DrawCall;

// What the layer offers; tests replace parts of it and call reset_device3d_system() afterwards.
struct Device3dSystem {
  std::vector<Device3dInfo> devices;
  std::vector<PixelFormat> texture_formats;
  bool mipmaps = false;  // the video device's caps include mip-mapped textures
  bool trace_on = false;
  std::vector<std::string> trace;
  std::string fail_call;  // a call of this name (the first word of its trace line) fails
  // Sees every accepted draw call before it is rasterised, so that a benchmark can hand the same
  // work to another rasteriser.
  std::function<void(const DrawCall&)> draw_observer;
  // Threads a device rasterises a large draw call's triangles on, each taking its own bands of
  // rows (the picture is the same for any count): 0 as many as the processors the process may
  // run on (at most 8), 1 the drawing thread alone.
  int raster_threads = 0;
  // The widest instructions a device may shade pixels with, where the processor has them and the
  // target is the display's format: sixteen pixels at a time with AVX-512 or AVX2, four with SSE2
  // otherwise. The picture is the same with each.
  enum class PixelInstructions { Sse2, Avx2, Avx512 };
  PixelInstructions widest_pixel_instructions = PixelInstructions::Avx512;
  // Called before a device starts each of its rasterising threads; a test throws from it the
  // std::system_error with which a thread the system cannot start fails.
  std::function<void()> thread_starting;
};
Device3dSystem& device3d_system();
void reset_device3d_system();

// Vertex layouts (32 bytes each).
constexpr uint32_t kVertexLit = 0x1e2;     // x, y, z, reserved, diffuse, specular, u, v
constexpr uint32_t kVertexScreen = 0x1c4;  // x, y, z, 1/w, diffuse, specular (alpha: fog), u, v
constexpr uint32_t kVertexUnlit = 0x112;   // x, y, z, nx, ny, nz, u, v

enum class Primitive { Points = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5, TriangleFan = 6 };

// A draw call as the device takes it, with the state that decides how it is drawn.
struct DrawCall {
  Primitive primitive;
  uint32_t layout;
  const void* vertices;  // `count` vertices of 32 bytes
  int count;
  const uint16_t* indices;  // null, or `index_count` indices
  int index_count;
  const Surface* texture;       // stage 0's texture, or null
  const float* world_view_projection;  // 16 floats, row vectors (for the untransformed layouts)
  Rect viewport;
  bool blend;        // source alpha over the target
  bool depth_test;   // less-or-equal against the depth buffer
  bool depth_write;
};

// Draw flags: the device ignores extents and clipping hints but records them.
constexpr uint32_t kDrawWait = 0x1;
constexpr uint32_t kDrawNoExtents = 0x8;
constexpr uint32_t kDrawNoClip = 0x4;

struct Material3d {
  float diffuse[4] = {0, 0, 0, 0};
  float ambient[4] = {0, 0, 0, 0};
  float specular[4] = {0, 0, 0, 0};
  float emissive[4] = {0, 0, 0, 0};
  float power = 0;
  uint32_t texture_handle = 0;
  int32_t ramp_size = 0;
};

struct Light3d {
  int32_t type = 0;  // 1 point, 3 directional
  float colour[3] = {0, 0, 0};
  float position[3] = {0, 0, 0};
  float direction[3] = {0, 0, 0};
  float range = 0;
  float attenuation[3] = {1, 0, 0};
  bool active = false;
};

// A texture over a surface that stays the caller's.
struct Texture3d {
  Surface* surface = nullptr;
};

class Device3d {
 public:
  // Fails with Unsupported for a target format other than 16 or 32 bits per pixel.
  static SurfaceResult create(const Device3dInfo& info, std::shared_ptr<Surface> target,
                              std::unique_ptr<Device3d>& out);
  ~Device3d();

  const Device3dInfo& info() const { return info_; }
  // A depth buffer of the target's size; without one depth is neither tested nor written.
  SurfaceResult attach_depth_buffer();
  void detach_depth_buffer();
  bool has_depth_buffer() const { return !depth_.empty(); }

  SurfaceResult set_viewport(int x, int y, int width, int height);
  SurfaceResult set_render_state(int state, uint32_t value);
  SurfaceResult set_light_state(int state, uint32_t value);
  SurfaceResult set_texture_stage_state(int stage, int state, uint32_t value);
  // kind 1 world, 2 view, 3 projection; 16 floats, row vectors.
  SurfaceResult set_transform(int kind, const float* matrix);
  SurfaceResult set_texture(int stage, Texture3d* texture);
  SurfaceResult begin_scene();
  SurfaceResult end_scene();
  // flags 1 colour, 2 depth.
  SurfaceResult clear(const Rect& area, uint32_t flags, uint32_t colour, float depth);

  // Materials: handles start at 1.
  SurfaceResult create_material(uint32_t* handle);
  SurfaceResult set_material(uint32_t handle, const Material3d& values);
  SurfaceResult get_material(uint32_t handle, Material3d* values);
  void release_material(uint32_t handle);
  SurfaceResult create_light(uint32_t* handle);
  SurfaceResult set_light(uint32_t handle, const Light3d& values);
  SurfaceResult get_light(uint32_t handle, Light3d* values);
  void release_light(uint32_t handle);

  // Draws `count` vertices of the layout, or `index_count` of them through `indices` when given.
  SurfaceResult draw(Primitive primitive, uint32_t layout, const void* vertices, int count, const uint16_t* indices,
                     int index_count, uint32_t flags);

  uint32_t render_state(int state) const;
  uint32_t light_state(int state) const;
  uint32_t stage_state(int state) const;

 private:
  Device3d() = default;
  struct Corner;
  // Records the call in the trace when tracing is on and answers whether it may go ahead. The
  // arguments are formatted by `args` only when the trace is kept, so that a frame's hundreds of
  // state changes cost nothing when nobody reads them.
  template <class FormatArgs>
  bool call(const char* name, FormatArgs&& args) {
    Device3dSystem& s = device3d_system();
    if (s.trace_on) record_call(name, args());
    return s.fail_call != name;
  }
  bool call(const char* name);
  static void record_call(const char* name, const std::string& args);
  struct Shading;
  struct TexelCache;
  class Workers;
  // Rasterises the triangle on the rows of one part of the target: its rows are cut into bands
  // of a few rows dealt out in turn to `parts` parts, and only those of `part` are drawn (all of
  // them when parts is 1).
  void triangle(const Corner& a, const Corner& b, const Corner& c, int part = 0, int parts = 1);
  // The draw call's triangles, projected and clipped, on as many threads as pays.
  void rasterise_triangles();
  void line(const Corner& a, const Corner& b);
  bool to_corner(uint32_t layout, const uint8_t* vertex, const float* world_view_projection, Corner& out) const;
  // Decides, once for a draw call, how its pixels are shaded from the states and the texture.
  void prepare_shading();

  Device3dInfo info_;
  std::shared_ptr<Surface> target_;
  std::vector<float> depth_;
  Rect viewport_{};
  std::array<uint32_t, 64> render_{};
  std::array<uint32_t, 16> light_{};
  std::array<uint32_t, 32> stage_{};
  std::array<std::array<float, 16>, 4> transforms_{};
  Texture3d* texture_ = nullptr;
  bool in_scene_ = false;
  uint32_t next_handle_ = 1;
  std::map<uint32_t, Material3d> materials_;
  std::map<uint32_t, Light3d> lights_;
  LockedPixels lock_{};
  std::unique_ptr<Shading> shading_;
  std::unique_ptr<TexelCache> texels_;
  std::unique_ptr<Workers> workers_;
  std::vector<std::array<Corner, 3>> triangles_;  // the draw call's, reused
};

}  // namespace platform
