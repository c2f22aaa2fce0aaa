#include "platform/device3d.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// Render states the rasteriser reads.
enum : int {
  kPerspective = 4,
  kZEnable = 7,
  kFillMode = 8,
  kShadeMode = 9,
  kZWrite = 14,
  kSourceBlend = 19,
  kDestBlend = 20,
  kCull = 22,
  kZCompare = 23,
  kAlphaBlend = 27,
  kFogEnable = 28,
  kFogColour = 34,
  kFogTableMode = 35,
  kFogTableStart = 36,
  kFogTableEnd = 37,
};
// Light states.
enum : int { kLightMaterial = 1, kLightAmbient = 2, kLightFogMode = 4, kLightFogStart = 5, kLightFogEnd = 6 };
// Texture-stage states.
enum : int { kStageMag = 16 };

Device3dSystem DefaultSystem() {
  Device3dSystem s;
  // An emulation device and the layer's accelerated device: both rasterise the same way.
  s.devices.push_back(Device3dInfo{"RGB Emulation", false, kRasterCapsFogTable, 0});
  s.devices.push_back(Device3dInfo{"Korvan 3D Device", true, kRasterCapsFogTable | kRasterCapsWBuffer, 0});
  s.texture_formats = {kRgb565, kRgb555, kArgb1555, kArgb4444, kXrgb8888, kArgb8888};
  s.mipmaps = false;
  return s;
}

float Bits(uint32_t value) {
  float f;
  std::memcpy(&f, &value, sizeof f);
  return f;
}

// One channel of a packed pixel scaled to 0..255.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  if (!mask) return 255;
  const int shift = std::countr_zero(mask);
  const uint32_t max = mask >> shift;
  return ((pixel & mask) >> shift) * 255u / max;
}

uint32_t Pack(uint32_t value, uint32_t mask) {
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::countr_one(mask >> shift);
  return (bits >= 8 ? value << (bits - 8) : value >> (8 - bits)) << shift & mask;
}

uint32_t ToArgb(const Surface& s, uint32_t pixel) {
  const PixelFormat& f = s.format();
  if (f.palette_indexed) {
    if (!s.palette() || pixel >= static_cast<uint32_t>(s.palette()->size())) return 0xff000000u;
    const PaletteEntry& e = s.palette()->at(static_cast<int>(pixel));
    return 0xff000000u | uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
  }
  return Channel(pixel, f.alpha_mask) << 24 | Channel(pixel, f.red_mask) << 16 | Channel(pixel, f.green_mask) << 8 |
         Channel(pixel, f.blue_mask);
}

uint32_t FromArgb(const PixelFormat& f, uint32_t argb) {
  return Pack(argb >> 24 & 0xff, f.alpha_mask) | Pack(argb >> 16 & 0xff, f.red_mask) |
         Pack(argb >> 8 & 0xff, f.green_mask) | Pack(argb & 0xff, f.blue_mask);
}

uint32_t ReadPixel(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

void WritePixel(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Multiply(const float* a, const float* b, float* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
      out[r * 4 + c] = sum;
    }
}

float Edge(float ax, float ay, float bx, float by, float px, float py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

bool TopLeft(float ax, float ay, float bx, float by) { return by < ay || (by == ay && bx > ax); }

std::string Hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08x", v);
  return buffer;
}

}  // namespace

Device3dSystem& device3d_system() {
  static Device3dSystem system = DefaultSystem();
  return system;
}

void reset_device3d_system() { device3d_system() = DefaultSystem(); }

// A vertex on its way to the screen: clip space (or screen space once projected) and what is
// interpolated across the primitive.
struct Device3d::Corner {
  float x, y, z, w;  // clip space; after projection x, y pixels, z 0..1, w the reciprocal of depth
  float r, g, b, a;  // 0..255
  float fog;         // 1 clear, 0 fog colour
  float u, v;
  float depth;       // view depth for table fog
};

SurfaceResult Device3d::create(const Device3dInfo& info, std::shared_ptr<Surface> target,
                               std::unique_ptr<Device3d>& out) {
  if (!target) return SurfaceResult::InvalidParams;
  std::unique_ptr<Device3d> d(new Device3d);
  if (!d->call("CreateDevice", [&] { return std::string(info.name); })) return SurfaceResult::Generic;
  const int bits = target->format().bits_per_pixel;
  if (target->format().palette_indexed || (bits != 16 && bits != 32 && bits != 24)) return SurfaceResult::Unsupported;
  d->info_ = info;
  d->target_ = std::move(target);
  d->viewport_ = d->target_->bounds();
  // The device's initial states.
  d->render_[kPerspective] = 1;
  d->render_[kFillMode] = 3;
  d->render_[kShadeMode] = 2;
  d->render_[kZWrite] = 1;
  d->render_[kSourceBlend] = 2;
  d->render_[kDestBlend] = 1;
  d->render_[kCull] = 3;
  d->render_[kZCompare] = 4;
  d->stage_[1] = 4;
  d->stage_[2] = 2;
  d->stage_[kStageMag] = 1;
  for (auto& m : d->transforms_) {
    m.fill(0);
    m[0] = m[5] = m[10] = m[15] = 1;
  }
  out = std::move(d);
  return SurfaceResult::Ok;
}

Device3d::~Device3d() {
  if (lock_.bits) target_->unlock();
}

bool Device3d::call(const char* name) {
  return call(name, [] { return std::string(); });
}

void Device3d::record_call(const char* name, const std::string& args) {
  device3d_system().trace.push_back(args.empty() ? std::string(name) : std::string(name) + " " + args);
}

SurfaceResult Device3d::attach_depth_buffer() {
  if (!call("CreateZBuffer")) return SurfaceResult::Generic;
  depth_.assign(static_cast<size_t>(target_->width()) * static_cast<size_t>(target_->height()), 1.0f);
  return SurfaceResult::Ok;
}

void Device3d::detach_depth_buffer() {
  call("ReleaseZBuffer");
  depth_.clear();
}

SurfaceResult Device3d::set_viewport(int x, int y, int width, int height) {
  if (!call("SetViewport", [&] {
        return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height);
      }))
    return SurfaceResult::Generic;
  viewport_ = Rect{x, y, x + width, y + height};
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::set_render_state(int state, uint32_t value) {
  if (!call("SetRenderState", [&] { return std::to_string(state) + " " + std::to_string(value); }))
    return SurfaceResult::Generic;
  if (state < 0 || state >= static_cast<int>(render_.size())) return SurfaceResult::InvalidParams;
  render_[static_cast<size_t>(state)] = value;
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::set_light_state(int state, uint32_t value) {
  if (!call("SetLightState", [&] { return std::to_string(state) + " " + std::to_string(value); }))
    return SurfaceResult::Generic;
  if (state < 0 || state >= static_cast<int>(light_.size())) return SurfaceResult::InvalidParams;
  light_[static_cast<size_t>(state)] = value;
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::set_texture_stage_state(int stage, int state, uint32_t value) {
  if (!call("SetTextureStageState",
            [&] { return std::to_string(stage) + " " + std::to_string(state) + " " + std::to_string(value); }))
    return SurfaceResult::Generic;
  if (stage != 0 || state < 0 || state >= static_cast<int>(stage_.size())) return SurfaceResult::InvalidParams;
  stage_[static_cast<size_t>(state)] = value;
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::set_transform(int kind, const float* matrix) {
  if (!call("SetTransform", [&] { return std::to_string(kind); })) return SurfaceResult::Generic;
  if (!matrix || kind < 1 || kind > 3) return SurfaceResult::InvalidParams;
  std::copy(matrix, matrix + 16, transforms_[static_cast<size_t>(kind)].begin());
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::set_texture(int stage, Texture3d* texture) {
  if (!call("SetTexture", [&] { return std::to_string(stage) + (texture ? " texture" : " none"); }))
    return SurfaceResult::Generic;
  if (stage != 0) return SurfaceResult::InvalidParams;
  texture_ = texture;
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::begin_scene() {
  if (!call("BeginScene")) return SurfaceResult::Generic;
  if (in_scene_) return SurfaceResult::Busy;
  in_scene_ = true;
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::end_scene() {
  if (!call("EndScene")) return SurfaceResult::Generic;
  if (!in_scene_) return SurfaceResult::NotLocked;
  in_scene_ = false;
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::clear(const Rect& area, uint32_t flags, uint32_t colour, float depth) {
  if (!call("Clear", [&] {
        return std::to_string(area.left) + " " + std::to_string(area.top) + " " + std::to_string(area.right) + " " +
               std::to_string(area.bottom) + " " + std::to_string(flags) + " " + Hex(colour);
      }))
    return SurfaceResult::Generic;
  Rect r{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, target_->width()),
         std::min(area.bottom, target_->height())};
  if (r.empty()) return SurfaceResult::Ok;
  if (flags & 1) {
    SurfaceResult result = target_->fill(&r, FromArgb(target_->format(), colour | 0xff000000u));
    if (result != SurfaceResult::Ok) return result;
  }
  if ((flags & 2) && !depth_.empty())
    for (int y = r.top; y < r.bottom; ++y)
      std::fill_n(depth_.begin() + static_cast<ptrdiff_t>(y) * target_->width() + r.left, r.width(), depth);
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::create_material(uint32_t* handle) {
  if (!call("CreateMaterial")) return SurfaceResult::Generic;
  *handle = next_handle_++;
  materials_[*handle] = Material3d{};
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::set_material(uint32_t handle, const Material3d& values) {
  if (!call("SetMaterial", [&] { return std::to_string(handle); })) return SurfaceResult::Generic;
  auto it = materials_.find(handle);
  if (it == materials_.end()) return SurfaceResult::InvalidParams;
  it->second = values;
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::get_material(uint32_t handle, Material3d* values) {
  if (!call("GetMaterial", [&] { return std::to_string(handle); })) return SurfaceResult::Generic;
  auto it = materials_.find(handle);
  if (it == materials_.end()) return SurfaceResult::InvalidParams;
  *values = it->second;
  return SurfaceResult::Ok;
}

void Device3d::release_material(uint32_t handle) {
  call("ReleaseMaterial");
  materials_.erase(handle);
}

SurfaceResult Device3d::create_light(uint32_t* handle) {
  if (!call("CreateLight")) return SurfaceResult::Generic;
  *handle = next_handle_++;
  lights_[*handle] = Light3d{};
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::set_light(uint32_t handle, const Light3d& values) {
  if (!call("SetLight", [&] { return std::to_string(values.active ? 1 : 0); })) return SurfaceResult::Generic;
  auto it = lights_.find(handle);
  if (it == lights_.end()) return SurfaceResult::InvalidParams;
  it->second = values;
  return SurfaceResult::Ok;
}

SurfaceResult Device3d::get_light(uint32_t handle, Light3d* values) {
  if (!call("GetLight")) return SurfaceResult::Generic;
  auto it = lights_.find(handle);
  if (it == lights_.end()) return SurfaceResult::InvalidParams;
  *values = it->second;
  return SurfaceResult::Ok;
}

void Device3d::release_light(uint32_t handle) {
  call("ReleaseLight");
  lights_.erase(handle);
}

uint32_t Device3d::render_state(int state) const { return render_[static_cast<size_t>(state)]; }
uint32_t Device3d::light_state(int state) const { return light_[static_cast<size_t>(state)]; }
uint32_t Device3d::stage_state(int state) const { return stage_[static_cast<size_t>(state)]; }

bool Device3d::to_corner(uint32_t layout, const uint8_t* vertex, Corner& c) const {
  float f[8];
  uint32_t w[8];
  std::memcpy(f, vertex, sizeof f);
  std::memcpy(w, vertex, sizeof w);
  auto colour = [&c](uint32_t argb) {
    c.a = float(argb >> 24 & 0xff);
    c.r = float(argb >> 16 & 0xff);
    c.g = float(argb >> 8 & 0xff);
    c.b = float(argb & 0xff);
  };
  if (layout == kVertexScreen) {
    c.x = f[0];
    c.y = f[1];
    c.z = f[2];
    c.w = f[3];
    colour(w[4]);
    c.fog = float(w[5] >> 24) / 255.0f;
    c.u = f[6];
    c.v = f[7];
    c.depth = f[3] != 0 ? 1.0f / f[3] : 0.0f;
    return true;
  }
  // World, view and projection.
  float wv[16], wvp[16];
  Multiply(transforms_[1].data(), transforms_[2].data(), wv);
  Multiply(wv, transforms_[3].data(), wvp);
  const float p[4] = {f[0], f[1], f[2], 1.0f};
  float out[4];
  for (int i = 0; i < 4; ++i) out[i] = p[0] * wvp[i] + p[1] * wvp[4 + i] + p[2] * wvp[8 + i] + p[3] * wvp[12 + i];
  c.x = out[0];
  c.y = out[1];
  c.z = out[2];
  c.w = out[3];
  c.depth = out[3];
  c.fog = 1.0f;
  if (layout == kVertexLit) {
    colour(w[4]);
    c.u = f[6];
    c.v = f[7];
  } else if (layout == kVertexUnlit) {
    // Ambient light times the selected material's ambient, plus its diffuse lit by the active
    // lights (directional ones facing the normal, point ones fully), plus its emissive colour.
    Material3d m{};
    if (auto it = materials_.find(light_[kLightMaterial]); it != materials_.end()) m = it->second;
    const uint32_t ambient = light_[kLightAmbient];
    float rgb[3] = {float(ambient >> 16 & 0xff) / 255.0f * m.ambient[0] + m.emissive[0],
                    float(ambient >> 8 & 0xff) / 255.0f * m.ambient[1] + m.emissive[1],
                    float(ambient & 0xff) / 255.0f * m.ambient[2] + m.emissive[2]};
    float n[3];
    for (int i = 0; i < 3; ++i)
      n[i] = f[3] * transforms_[1][static_cast<size_t>(i)] + f[4] * transforms_[1][static_cast<size_t>(4 + i)] +
             f[5] * transforms_[1][static_cast<size_t>(8 + i)];
    for (const auto& [handle, light] : lights_) {
      if (!light.active) continue;
      float facing = 1.0f;
      if (light.type == 3)
        facing = std::max(0.0f, -(n[0] * light.direction[0] + n[1] * light.direction[1] + n[2] * light.direction[2]));
      for (int i = 0; i < 3; ++i) rgb[i] += m.diffuse[i] * light.colour[i] * facing;
    }
    c.r = std::clamp(rgb[0], 0.0f, 1.0f) * 255.0f;
    c.g = std::clamp(rgb[1], 0.0f, 1.0f) * 255.0f;
    c.b = std::clamp(rgb[2], 0.0f, 1.0f) * 255.0f;
    c.a = std::clamp(m.diffuse[3], 0.0f, 1.0f) * 255.0f;
    c.u = f[6];
    c.v = f[7];
  } else {
    return false;
  }
  // Vertex fog of transformed vertices, from the view depth.
  if (render_[kFogEnable] && light_[kLightFogMode] == 3) {
    const float start = Bits(light_[kLightFogStart]), end = Bits(light_[kLightFogEnd]);
    c.fog = end > start ? std::clamp((end - c.depth) / (end - start), 0.0f, 1.0f) : 1.0f;
  }
  return true;
}

uint32_t Device3d::shade(const Corner&, float u, float v, uint32_t diffuse, uint32_t specular, float depth,
                         uint32_t dest, bool* drawn) const {
  (void)specular;
  uint32_t a = diffuse >> 24 & 0xff, r = diffuse >> 16 & 0xff, g = diffuse >> 8 & 0xff, b = diffuse & 0xff;
  if (texture_ && texture_->surface && texture_->surface->width() > 0 && texture_->surface->height() > 0) {
    const Surface& t = *texture_->surface;
    const int tw = t.width(), th = t.height();
    auto texel = [&t, tw, th](int x, int y) {
      x %= tw;
      y %= th;
      if (x < 0) x += tw;
      if (y < 0) y += th;
      return ToArgb(t, t.pixel(x, y));
    };
    uint32_t tex;
    const float fu = (u - std::floor(u)) * float(tw), fv = (v - std::floor(v)) * float(th);
    if (stage_[kStageMag] == 2) {
      const float su = fu - 0.5f, sv = fv - 0.5f;
      const int x0 = int(std::floor(su)), y0 = int(std::floor(sv));
      const float ax = su - float(x0), ay = sv - float(y0);
      const uint32_t t00 = texel(x0, y0), t10 = texel(x0 + 1, y0), t01 = texel(x0, y0 + 1), t11 = texel(x0 + 1, y0 + 1);
      tex = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const float top = float(t00 >> shift & 0xff) * (1 - ax) + float(t10 >> shift & 0xff) * ax;
        const float bottom = float(t01 >> shift & 0xff) * (1 - ax) + float(t11 >> shift & 0xff) * ax;
        tex |= uint32_t(top * (1 - ay) + bottom * ay + 0.5f) << shift;
      }
    } else {
      tex = texel(int(fu), int(fv));
    }
    a = a * (tex >> 24 & 0xff) / 255;
    r = r * (tex >> 16 & 0xff) / 255;
    g = g * (tex >> 8 & 0xff) / 255;
    b = b * (tex & 0xff) / 255;
  }
  // Fog.
  if (render_[kFogEnable]) {
    float f = 1.0f;
    if (render_[kFogTableMode] == 3) {
      const float start = Bits(render_[kFogTableStart]), end = Bits(render_[kFogTableEnd]);
      f = end > start ? std::clamp((end - depth) / (end - start), 0.0f, 1.0f) : 1.0f;
    } else if (light_[kLightFogMode] == 3) {
      f = float(specular) / 255.0f;
    }
    const uint32_t fog = render_[kFogColour];
    r = uint32_t(float(r) * f + float(fog >> 16 & 0xff) * (1 - f));
    g = uint32_t(float(g) * f + float(fog >> 8 & 0xff) * (1 - f));
    b = uint32_t(float(b) * f + float(fog & 0xff) * (1 - f));
  }
  if (render_[kAlphaBlend] && render_[kSourceBlend] == 5 && render_[kDestBlend] == 6) {
    if (a == 0) {
      *drawn = false;
      return dest;
    }
    r = (r * a + (dest >> 16 & 0xff) * (255 - a)) / 255;
    g = (g * a + (dest >> 8 & 0xff) * (255 - a)) / 255;
    b = (b * a + (dest & 0xff) * (255 - a)) / 255;
  }
  *drawn = true;
  return 0xff000000u | r << 16 | g << 8 | b;
}

void Device3d::triangle(const Corner& a0, const Corner& b0, const Corner& c0) {
  float area = Edge(a0.x, a0.y, b0.x, b0.y, c0.x, c0.y);
  if (!(std::fabs(area) > 0.0f) || !std::isfinite(area)) return;
  // 2 culls clockwise (positive area, y down), 3 counter-clockwise.
  if ((render_[kCull] == 2 && area > 0) || (render_[kCull] == 3 && area < 0)) return;
  if (render_[kFillMode] == 2) {
    line(a0, b0);
    line(b0, c0);
    line(c0, a0);
    return;
  }
  if (render_[kFillMode] == 1) {
    line(a0, a0);
    line(b0, b0);
    line(c0, c0);
    return;
  }
  const Corner& a = a0;
  const Corner& b = area > 0 ? b0 : c0;
  const Corner& c = area > 0 ? c0 : b0;
  area = std::fabs(area);
  const Rect clip{std::max(viewport_.left, 0), std::max(viewport_.top, 0), std::min(viewport_.right, target_->width()),
                  std::min(viewport_.bottom, target_->height())};
  const float minx = std::min({a.x, b.x, c.x}), maxx = std::max({a.x, b.x, c.x});
  const float miny = std::min({a.y, b.y, c.y}), maxy = std::max({a.y, b.y, c.y});
  const int x0 = std::max(clip.left, int(std::floor(minx))), x1 = std::min(clip.right - 1, int(std::ceil(maxx)));
  const int y0 = std::max(clip.top, int(std::floor(miny))), y1 = std::min(clip.bottom - 1, int(std::ceil(maxy)));
  if (x0 > x1 || y0 > y1) return;
  const bool tl0 = TopLeft(b.x, b.y, c.x, c.y), tl1 = TopLeft(c.x, c.y, a.x, a.y), tl2 = TopLeft(a.x, a.y, b.x, b.y);
  const bool flat = render_[kShadeMode] == 1;
  const bool perspective = render_[kPerspective] != 0;
  const bool depth_on = render_[kZEnable] != 0 && !depth_.empty();
  const bool depth_write = depth_on && render_[kZWrite] != 0;
  const uint32_t compare = render_[kZCompare];
  const PixelFormat& format = target_->format();
  const int bytes = format.bytes_per_pixel();
  for (int y = y0; y <= y1; ++y) {
    const float py = float(y) + 0.5f;
    for (int x = x0; x <= x1; ++x) {
      const float px = float(x) + 0.5f;
      const float w0 = Edge(b.x, b.y, c.x, c.y, px, py), w1 = Edge(c.x, c.y, a.x, a.y, px, py),
                  w2 = Edge(a.x, a.y, b.x, b.y, px, py);
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      if ((w0 == 0 && !tl0) || (w1 == 0 && !tl1) || (w2 == 0 && !tl2)) continue;
      const float l0 = w0 / area, l1 = w1 / area, l2 = w2 / area;
      const float z = l0 * a.z + l1 * b.z + l2 * c.z;
      float* zp = depth_on ? &depth_[static_cast<size_t>(y) * static_cast<size_t>(target_->width()) + size_t(x)] : nullptr;
      if (zp) {
        const float old = *zp;
        bool pass = true;
        switch (compare) {
          case 1: pass = false; break;
          case 2: pass = z < old; break;
          case 3: pass = z == old; break;
          case 4: pass = z <= old; break;
          case 5: pass = z > old; break;
          case 6: pass = z != old; break;
          case 7: pass = z >= old; break;
          default: break;
        }
        if (!pass) continue;
      }
      const float rhw = l0 * a.w + l1 * b.w + l2 * c.w;
      float u, v;
      if (perspective && rhw != 0) {
        u = (l0 * a.u * a.w + l1 * b.u * b.w + l2 * c.u * c.w) / rhw;
        v = (l0 * a.v * a.w + l1 * b.v * b.w + l2 * c.v * c.w) / rhw;
      } else {
        u = l0 * a.u + l1 * b.u + l2 * c.u;
        v = l0 * a.v + l1 * b.v + l2 * c.v;
      }
      const Corner& s = a0;
      auto mix = [&](float ca, float cb, float cc) { return flat ? ca : l0 * ca + l1 * cb + l2 * cc; };
      const uint32_t diffuse = uint32_t(std::clamp(flat ? s.a : mix(a.a, b.a, c.a), 0.0f, 255.0f)) << 24 |
                               uint32_t(std::clamp(flat ? s.r : mix(a.r, b.r, c.r), 0.0f, 255.0f)) << 16 |
                               uint32_t(std::clamp(flat ? s.g : mix(a.g, b.g, c.g), 0.0f, 255.0f)) << 8 |
                               uint32_t(std::clamp(flat ? s.b : mix(a.b, b.b, c.b), 0.0f, 255.0f));
      const uint32_t fog = uint32_t(std::clamp(l0 * a.fog + l1 * b.fog + l2 * c.fog, 0.0f, 1.0f) * 255.0f);
      uint8_t* p = lock_.bits + static_cast<ptrdiff_t>(y) * lock_.pitch + static_cast<ptrdiff_t>(x) * bytes;
      const uint32_t dest = ToArgb(*target_, ReadPixel(p, bytes));
      bool drawn = true;
      const uint32_t out = shade(a, u, v, diffuse, fog, rhw != 0 ? 1.0f / rhw : 0.0f, dest, &drawn);
      if (!drawn) continue;
      WritePixel(p, bytes, FromArgb(format, out));
      if (zp && depth_write) *zp = z;
    }
  }
}

void Device3d::line(const Corner& a, const Corner& b) {
  const Rect clip{std::max(viewport_.left, 0), std::max(viewport_.top, 0), std::min(viewport_.right, target_->width()),
                  std::min(viewport_.bottom, target_->height())};
  const float dx = b.x - a.x, dy = b.y - a.y;
  const int steps = std::min(8192, int(std::ceil(std::max(std::fabs(dx), std::fabs(dy)))));
  const int bytes = target_->format().bytes_per_pixel();
  const bool depth_on = render_[kZEnable] != 0 && !depth_.empty();
  for (int i = 0; i <= steps; ++i) {
    const float t = steps ? float(i) / float(steps) : 0.0f;
    const int x = int(std::floor(a.x + dx * t)), y = int(std::floor(a.y + dy * t));
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) continue;
    const float z = a.z + (b.z - a.z) * t;
    float* zp = depth_on ? &depth_[static_cast<size_t>(y) * static_cast<size_t>(target_->width()) + size_t(x)] : nullptr;
    if (zp && render_[kZCompare] != 8 && z > *zp) continue;
    uint8_t* p = lock_.bits + static_cast<ptrdiff_t>(y) * lock_.pitch + static_cast<ptrdiff_t>(x) * bytes;
    const uint32_t diffuse = uint32_t(std::clamp(a.a, 0.0f, 255.0f)) << 24 | uint32_t(std::clamp(a.r, 0.0f, 255.0f))
                                                                                 << 16 |
                             uint32_t(std::clamp(a.g, 0.0f, 255.0f)) << 8 | uint32_t(std::clamp(a.b, 0.0f, 255.0f));
    bool drawn = true;
    const uint32_t out = shade(a, a.u, a.v, diffuse, uint32_t(a.fog * 255.0f), a.w != 0 ? 1.0f / a.w : 0.0f,
                               ToArgb(*target_, ReadPixel(p, bytes)), &drawn);
    if (!drawn) continue;
    WritePixel(p, bytes, FromArgb(target_->format(), out));
    if (zp && render_[kZWrite]) *zp = z;
  }
}

SurfaceResult Device3d::draw(Primitive primitive, uint32_t layout, const void* vertices, int count,
                             const uint16_t* indices, int index_count, uint32_t flags) {
  if (!call(indices ? "DrawIndexedPrimitive" : "DrawPrimitive", [&] {
        return std::to_string(static_cast<int>(primitive)) + " " + Hex(layout) + " " + std::to_string(count) + " " +
               std::to_string(indices ? index_count : 0) + " " + std::to_string(flags);
      }))
    return SurfaceResult::Generic;
  if (!vertices || count < 0 || (indices && index_count < 0)) return SurfaceResult::InvalidParams;
  if (layout != kVertexLit && layout != kVertexScreen && layout != kVertexUnlit) return SurfaceResult::InvalidParams;
  const int n = indices ? index_count : count;
  if (indices)
    for (int i = 0; i < index_count; ++i)
      if (indices[i] >= count) return SurfaceResult::InvalidParams;
  if (const Device3dSystem& s = device3d_system(); s.draw_observer) {
    float wv[16], wvp[16];
    Multiply(transforms_[1].data(), transforms_[2].data(), wv);
    Multiply(wv, transforms_[3].data(), wvp);
    const bool depth = !depth_.empty() && render_[kZEnable] != 0;
    s.draw_observer(DrawCall{primitive, layout, vertices, count, indices, index_count,
                             texture_ ? texture_->surface : nullptr, wvp, viewport_,
                             render_[kAlphaBlend] && render_[kSourceBlend] == 5 && render_[kDestBlend] == 6, depth,
                             depth && render_[kZWrite] != 0});
  }
  std::vector<Corner> corners(static_cast<size_t>(count));
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  for (int i = 0; i < count; ++i)
    if (!to_corner(layout, bytes + static_cast<size_t>(i) * 32, corners[static_cast<size_t>(i)]))
      return SurfaceResult::InvalidParams;
  auto at = [&](int i) -> const Corner& { return corners[indices ? indices[i] : static_cast<size_t>(i)]; };

  SurfaceResult r = target_->lock(nullptr, lock_, true);
  if (r != SurfaceResult::Ok) {
    lock_ = LockedPixels{};
    return r;
  }
  const bool projected = layout == kVertexScreen;
  const float vx = float(viewport_.left), vy = float(viewport_.top), vw = float(viewport_.width()),
              vh = float(viewport_.height());
  auto project = [&](Corner c) {
    const float rhw = 1.0f / c.w;
    c.x = vx + (1.0f + c.x * rhw) * vw * 0.5f;
    c.y = vy + (1.0f - c.y * rhw) * vh * 0.5f;
    c.z = c.z * rhw;
    c.w = rhw;
    return c;
  };
  auto lerp = [](const Corner& p, const Corner& q, float t) {
    Corner c;
    c.x = p.x + (q.x - p.x) * t;
    c.y = p.y + (q.y - p.y) * t;
    c.z = p.z + (q.z - p.z) * t;
    c.w = p.w + (q.w - p.w) * t;
    c.r = p.r + (q.r - p.r) * t;
    c.g = p.g + (q.g - p.g) * t;
    c.b = p.b + (q.b - p.b) * t;
    c.a = p.a + (q.a - p.a) * t;
    c.fog = p.fog + (q.fog - p.fog) * t;
    c.u = p.u + (q.u - p.u) * t;
    c.v = p.v + (q.v - p.v) * t;
    c.depth = p.depth + (q.depth - p.depth) * t;
    return c;
  };
  // Transformed primitives are cut at the near plane (z = 0) before they are projected.
  auto emit_triangle = [&](const Corner& p, const Corner& q, const Corner& s) {
    if (projected) {
      triangle(p, q, s);
      return;
    }
    const Corner in[3] = {p, q, s};
    Corner out[4];
    int m = 0;
    for (int i = 0; i < 3; ++i) {
      const Corner& c = in[i];
      const Corner& d = in[(i + 1) % 3];
      const bool ci = c.z >= 0 && c.w > 0, di = d.z >= 0 && d.w > 0;
      if (ci) out[m++] = c;
      if (ci != di) {
        const float t = c.z / (c.z - d.z);
        out[m++] = lerp(c, d, t);
      }
    }
    for (int i = 0; i < m; ++i) {
      if (!(out[i].w > 0)) return;
      out[i] = project(out[i]);
    }
    for (int i = 2; i < m; ++i) triangle(out[0], out[i - 1], out[i]);
  };
  auto emit_line = [&](const Corner& p, const Corner& q) {
    if (projected) {
      line(p, q);
      return;
    }
    Corner c = p, d = q;
    const bool ci = c.z >= 0 && c.w > 0, di = d.z >= 0 && d.w > 0;
    if (!ci && !di) return;
    if (!ci) c = lerp(c, d, c.z / (c.z - d.z));
    if (!di) d = lerp(c, d, c.z / (c.z - d.z));
    if (!(c.w > 0) || !(d.w > 0)) return;
    line(project(c), project(d));
  };
  switch (primitive) {
    case Primitive::TriangleList:
      for (int i = 0; i + 2 < n; i += 3) emit_triangle(at(i), at(i + 1), at(i + 2));
      break;
    case Primitive::TriangleFan:
      for (int i = 2; i < n; ++i) emit_triangle(at(0), at(i - 1), at(i));
      break;
    case Primitive::TriangleStrip:
      for (int i = 2; i < n; ++i) {
        if (i % 2) emit_triangle(at(i - 1), at(i - 2), at(i));
        else emit_triangle(at(i - 2), at(i - 1), at(i));
      }
      break;
    case Primitive::LineList:
      for (int i = 0; i + 1 < n; i += 2) emit_line(at(i), at(i + 1));
      break;
    case Primitive::LineStrip:
      for (int i = 1; i < n; ++i) emit_line(at(i - 1), at(i));
      break;
    case Primitive::Points:
      for (int i = 0; i < n; ++i) emit_line(at(i), at(i));
      break;
  }
  target_->unlock();
  lock_ = LockedPixels{};
  return SurfaceResult::Ok;
}

}  // namespace platform
