#pragma once
// The Direct3D back end's frame as the platform's 3D device received it, drawn again by OSMesa:
// the renderer benchmarks' side-by-side reference for a scene drawn through the device. Capture
// takes every accepted draw call (through the device's draw observer) as triangles of homogeneous
// screen points; GlReplay draws the captured triangles with their textures and state into a 565
// frame of OSMesa's.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "osmesa_batches.h"
#include "platform/device3d.h"
#include "platform/video_device.h"

namespace draw_capture {

// 8-bit RGBA of a texture surface of any of the device's formats.
inline std::vector<uint8_t> Rgba(const platform::Surface& surface) {
  const platform::PixelFormat& f = surface.format();
  auto channel = [](uint32_t pixel, uint32_t mask) -> uint8_t {
    if (!mask) return 255;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255u / (mask >> shift));
  };
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(surface.width()) * static_cast<size_t>(surface.height()) * 4);
  for (int y = 0; y < surface.height(); ++y)
    for (int x = 0; x < surface.width(); ++x) {
      const uint32_t p = surface.pixel(x, y);
      out.insert(out.end(), {channel(p, f.red_mask), channel(p, f.green_mask), channel(p, f.blue_mask),
                             channel(p, f.alpha_mask)});
    }
  return out;
}

// The draw calls of one frame as GL batches of homogeneous screen points: the screen layout as
// it stands, the lit layout through the call's transforms and viewport as the device projects
// it. Calls of other layouts and lines are counted and left out.
class Capture {
 public:
  Capture() {
    platform::device3d_system().draw_observer = [this](const platform::DrawCall& call) { Take(call); };
  }
  ~Capture() { platform::device3d_system().draw_observer = nullptr; }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  struct Call {
    std::vector<float> xyzw, uv;
    std::vector<uint8_t> rgba;
    const platform::Surface* texture;
    bool blend, depth_test, depth_write;
  };
  std::vector<Call> calls;
  struct Texels {
    int width, height;
    std::vector<uint8_t> rgba;
  };
  std::map<const platform::Surface*, Texels> textures;
  int left_out = 0;

 private:
  void Take(const platform::DrawCall& c) {
    using platform::Primitive;
    if (c.layout == platform::kVertexUnlit ||
        (c.primitive != Primitive::TriangleList && c.primitive != Primitive::TriangleStrip &&
         c.primitive != Primitive::TriangleFan)) {
      ++left_out;
      return;
    }
    Call call{{}, {}, {}, c.texture, c.blend, c.depth_test, c.depth_write};
    if (c.texture && !textures.count(c.texture))
      textures[c.texture] = Texels{c.texture->width(), c.texture->height(), Rgba(*c.texture)};
    const int n = c.indices ? c.index_count : c.count;
    auto corner = [&](int i) {
      const int k = c.indices ? c.indices[i] : i;
      float f[8];
      uint32_t w[8];
      std::memcpy(f, static_cast<const uint8_t*>(c.vertices) + static_cast<size_t>(k) * 32, sizeof f);
      std::memcpy(w, f, sizeof w);
      if (c.layout == platform::kVertexScreen) {
        const float depth = f[3] != 0 ? 1.0f / f[3] : 1.0f;
        call.xyzw.insert(call.xyzw.end(), {f[0] * depth, f[1] * depth, f[2] * depth, depth});
      } else {
        const float* m = c.world_view_projection;
        float clip[4];
        for (int j = 0; j < 4; ++j) clip[j] = f[0] * m[j] + f[1] * m[4 + j] + f[2] * m[8 + j] + m[12 + j];
        const float vx = static_cast<float>(c.viewport.left), vy = static_cast<float>(c.viewport.top);
        const float vw = static_cast<float>(c.viewport.width()), vh = static_cast<float>(c.viewport.height());
        call.xyzw.insert(call.xyzw.end(), {(vx + vw * 0.5f) * clip[3] + clip[0] * vw * 0.5f,
                                           (vy + vh * 0.5f) * clip[3] - clip[1] * vh * 0.5f, clip[2], clip[3]});
      }
      call.uv.insert(call.uv.end(), {f[6], f[7]});
      call.rgba.insert(call.rgba.end(), {static_cast<uint8_t>(w[4] >> 16), static_cast<uint8_t>(w[4] >> 8),
                                         static_cast<uint8_t>(w[4]), static_cast<uint8_t>(w[4] >> 24)});
    };
    for (int i = 2; i < n; ++i) {
      if (c.primitive == Primitive::TriangleList) {
        if (i % 3 != 2) continue;
        for (int j : {i - 2, i - 1, i}) corner(j);
      } else if (c.primitive == Primitive::TriangleFan) {
        for (int j : {0, i - 1, i}) corner(j);
      } else if (i % 2) {
        for (int j : {i - 1, i - 2, i}) corner(j);
      } else {
        for (int j : {i - 2, i - 1, i}) corner(j);
      }
    }
    if (!call.xyzw.empty()) calls.push_back(std::move(call));
  }
};

// The captured calls drawn by OSMesa into a 565 frame of the size.
class GlReplay {
 public:
  GlReplay(const Capture& capture, int32_t width, int32_t height) : gl_(width, height) {
    if (!gl_.Ready()) return;
    osmesa_batches::SetUpScreen(width, height);
    std::map<const platform::Surface*, GLuint> names;
    for (const auto& [surface, texels] : capture.textures) {
      names[surface] = osmesa_batches::UploadRgba(texels.rgba.data(), texels.width, texels.height);
      gl_.textures.push_back(names[surface]);
    }
    for (const Capture::Call& call : capture.calls) {
      osmesa_batches::GlBatch batch;
      batch.xyz = call.xyzw;
      batch.uv = call.uv;
      batch.rgba = call.rgba;
      batch.components = 4;
      batch.texture = call.texture ? names[call.texture] : 0;
      batch.blend = call.blend;
      batch.depth_test = call.depth_test;
      batch.depth_write = call.depth_write;
      triangles_ += static_cast<int64_t>(batch.xyz.size() / 12);
      gl_.batches.push_back(std::move(batch));
    }
  }

  bool Ready() const { return gl_.Ready(); }
  int64_t Triangles() const { return triangles_; }
  void Render() { gl_.Render(); }

 private:
  osmesa_batches::GlFrame gl_;
  int64_t triangles_ = 0;
};

}  // namespace draw_capture
