#pragma once
// Shapes for the world's models: a model is a tree of named nodes, each a set of boxes and
// prisms in the node's own frame with a material each, written as one engine object file with
// model_file::Writer. Also the procedural pictures the models and the ground are painted with:
// tileable value noise and the BMP and TGA writers.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/model_file_writer.h"

namespace world_shapes {

using model_file::Bytes;

// A box centred on (cx, cy, cz) with half sizes (hx, hy, hz); the top face is scaled by
// `top` on x and y (1: a plain box, below 1: tapered).
struct Box {
  float cx, cy, cz, hx, hy, hz;
  uint32_t material = 0;
  float top = 1.0f;
};

// A prism of `sides` sides around an axis through (cx, cy, cz): along z (axis 2), y (axis 1) or
// x (axis 0), `length` long, radius `r0` at the low end and `r1` at the high end.
struct Prism {
  float cx, cy, cz, r0, r1, length;
  int sides = 8;
  int axis = 2;
  uint32_t material = 0;
};

struct Node {
  std::string name;
  int parent = -1;  // index of an earlier node; -1 for the root
  float tx = 0, ty = 0, tz = 0;  // place in the parent's frame
  std::vector<Box> boxes;
  std::vector<Prism> prisms;
};

// One textured material: the texture's name and the material's factors.
struct Skin {
  std::string texture;
  float ambient = 1.0f, diffuse = 1.0f, third = 0.0f, alpha = 1.0f;
};

struct Geometry {
  std::vector<model_file::Vertex> vertices;
  std::vector<model_file::Polygon> polygons;

  uint32_t Add(float x, float y, float z, float u, float v) {
    vertices.push_back({x, y, z, u, v});
    return static_cast<uint32_t>(vertices.size() - 1);
  }
  // A polygon of the corners in the engine's front-facing order (counter-clockwise seen from
  // the front).
  void Face(std::vector<uint32_t> corners, uint32_t material) {
    model_file::Polygon p;
    p.corners = std::move(corners);
    p.material = material;
    polygons.push_back(p);
  }

  void AddBox(const Box& b) {
    // Corner (sx, sy, sz) with signs; the top corners pulled in by `top`.
    auto corner = [&](int sx, int sy, int sz, float u, float v) {
      const float s = sz > 0 ? b.top : 1.0f;
      return Add(b.cx + sx * b.hx * s, b.cy + sy * b.hy * s, b.cz + sz * b.hz, u, v);
    };
    // Each face: four corners counter-clockwise seen from outside.
    const int faces[6][4][3] = {
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},      // top
        {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}},  // bottom
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},      // +x
        {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},  // -x
        {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},      // +y
        {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},  // -y
    };
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& f : faces) {
      std::vector<uint32_t> corners;
      for (int i = 0; i < 4; ++i) corners.push_back(corner(f[i][0], f[i][1], f[i][2], uv[i][0], uv[i][1]));
      Face(corners, b.material);
    }
  }

  void AddPrism(const Prism& p) {
    constexpr float kTau = 6.2831853f;
    // Point at angle index i, end e (0 low, 1 high), in the frame where the axis is z.
    auto point = [&](int i, int e, float u, float v) {
      const float a = kTau * static_cast<float>(i % p.sides) / static_cast<float>(p.sides);
      const float r = e ? p.r1 : p.r0;
      const float along = (e ? 0.5f : -0.5f) * p.length;
      const float x = r * std::cos(a), w = r * std::sin(a);
      if (p.axis == 0) return Add(p.cx + along, p.cy + x, p.cz + w, u, v);
      if (p.axis == 1) return Add(p.cx + x, p.cy + along, p.cz - w, u, v);
      return Add(p.cx + x, p.cy + w, p.cz + along, u, v);
    };
    // An end of no radius is a point: the sides meet there in triangles and it has no cap (a
    // polygon whose corners coincide is no polygon).
    const bool low_point = p.r0 <= 0.0f, high_point = p.r1 <= 0.0f;
    const uint32_t low_apex = low_point ? point(0, 0, 0.5f, 0) : 0;
    const uint32_t high_apex = high_point ? point(0, 1, 0.5f, 1) : 0;
    for (int i = 0; i < p.sides; ++i) {
      const float u0 = static_cast<float>(i) / static_cast<float>(p.sides);
      const float u1 = static_cast<float>(i + 1) / static_cast<float>(p.sides);
      if (low_point)
        Face({low_apex, point(i + 1, 1, u1, 1), point(i, 1, u0, 1)}, p.material);
      else if (high_point)
        Face({point(i, 0, u0, 0), point(i + 1, 0, u1, 0), high_apex}, p.material);
      else
        Face({point(i, 0, u0, 0), point(i + 1, 0, u1, 0), point(i + 1, 1, u1, 1), point(i, 1, u0, 1)}, p.material);
    }
    // The caps: the high end seen from beyond it, the low end from below it.
    std::vector<uint32_t> high, low;
    for (int i = 0; i < p.sides; ++i) {
      const float a = kTau * static_cast<float>(i) / static_cast<float>(p.sides);
      const float u = 0.5f + 0.5f * std::cos(a), v = 0.5f + 0.5f * std::sin(a);
      if (!high_point) high.push_back(point(i, 1, u, v));
      if (!low_point) low.push_back(point(p.sides - i, 0, u, v));
    }
    // Caps of more than four corners become a fan of triangles and quads.
    auto fan = [&](const std::vector<uint32_t>& ring) {
      for (size_t i = 1; i + 1 < ring.size(); i += 2) {  // nothing for a point's empty ring
        if (i + 2 < ring.size())
          Face({ring[0], ring[i], ring[i + 1], ring[i + 2]}, p.material);
        else
          Face({ring[0], ring[i], ring[i + 1]}, p.material);
      }
    };
    fan(high);
    fan(low);
  }
};

// Writes the tree of nodes as one object file: nodes in the given (depth-first) order, every node
// with the model's whole material list, named meshes for the names given.
inline Bytes BuildModel(const std::vector<Node>& nodes, const std::vector<Skin>& skins) {
  model_file::Writer w;
  std::vector<uint32_t> entries;
  for (size_t i = 0; i < nodes.size(); ++i) entries.push_back(w.Reserve(model_file::kNode));
  std::vector<model_file::Material> materials;
  for (const Skin& s : skins) {
    model_file::Material m;
    m.values = {1, 1, 1, s.ambient, s.diffuse, s.third, s.alpha};
    m.texture = s.texture;
    materials.push_back(m);
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    Geometry g;
    for (const Box& b : nodes[i].boxes) g.AddBox(b);
    for (const Prism& p : nodes[i].prisms) g.AddPrism(p);
    std::vector<uint32_t> children;
    for (size_t c = i + 1; c < nodes.size(); ++c)
      if (nodes[c].parent == static_cast<int>(i)) children.push_back(entries[c]);
    const uint32_t v = w.AddVertices(g.vertices);
    const uint32_t m = w.AddMaterials(materials);
    const uint32_t p = w.AddPolygons(model_file::kPolygons, g.polygons);
    const uint32_t name = nodes[i].name.empty() ? 0 : w.AddName(nodes[i].name);
    w.SetNode(entries[i], v, p, m, children, model_file::Translation(nodes[i].tx, nodes[i].ty, nodes[i].tz),
              model_file::kIdentity, name);
  }
  w.AddObject(entries[0]);
  return w.Build();
}

// ---- Pictures.

// A whole-number hash of a lattice point and a seed, in 0..1.
inline float Hash(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xffff) / 65535.0f;
}

// Value noise that repeats every `period` lattice cells, sampled at (x, y) in cells.
inline float Noise(float x, float y, int period, uint32_t seed) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  auto at = [&](int i, int j) {
    return Hash(((i % period) + period) % period, ((j % period) + period) % period, seed);
  };
  auto smooth = [](float t) { return t * t * (3 - 2 * t); };
  const float sx = smooth(fx), sy = smooth(fy);
  const float top = at(x0, y0) + sx * (at(x0 + 1, y0) - at(x0, y0));
  const float bottom = at(x0, y0 + 1) + sx * (at(x0 + 1, y0 + 1) - at(x0, y0 + 1));
  return top + sy * (bottom - top);
}

// Noise of a few octaves over a picture `size` pixels wide that tiles seamlessly, in 0..1.
inline float Fractal(int px, int py, int size, int cells, uint32_t seed, int octaves = 3) {
  float sum = 0, weight = 0, amplitude = 1;
  for (int o = 0; o < octaves; ++o) {
    const int period = cells << o;
    const float scale = static_cast<float>(period) / static_cast<float>(size);
    sum += amplitude * Noise(static_cast<float>(px) * scale, static_cast<float>(py) * scale, period, seed + o);
    weight += amplitude;
    amplitude *= 0.5f;
  }
  return sum / weight;
}

struct Colour {
  float r, g, b;
};

inline Colour Mix(Colour a, Colour b, float t) {
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

inline uint32_t Pack(Colour c) {
  auto byte = [](float v) {
    const int i = static_cast<int>(std::lround(v));
    return static_cast<uint32_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
  };
  return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// An uncompressed 32-bit TGA (bottom row first) from a function giving 0xAARRGGBB at (x, y).
template <typename F>
inline Bytes Targa(int width, int height, F colour) {
  Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  b.push_back(static_cast<uint8_t>(width));
  b.push_back(static_cast<uint8_t>(width >> 8));
  b.push_back(static_cast<uint8_t>(height));
  b.push_back(static_cast<uint8_t>(height >> 8));
  b.push_back(32);
  b.push_back(8);  // eight alpha bits, bottom-left origin
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      for (int shift : {0, 8, 16, 24}) b.push_back(static_cast<uint8_t>(c >> shift));
    }
  return b;
}

}  // namespace world_shapes
