#pragma once
// Writes the engine's chunked object and animation files: the header (magic, directory offset),
// the chunks in the order they were added, then the directory. Chunks name each other by entry
// number, so a chunk that lists others is reserved first and filled in once they exist.
// Used by korvan_make_models (the test fixtures), the engine's tests and its benchmark.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace model_file {

using Bytes = std::vector<uint8_t>;

inline void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void PutF32(Bytes& b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, sizeof(v));
  PutU32(b, v);
}

// A fixed field of `size` bytes, zero-padded (not terminated when the text fills it).
inline void PutField(Bytes& b, const std::string& text, size_t size) {
  for (size_t i = 0; i < size; ++i) b.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

inline void PatchU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

using Matrix = std::array<float, 16>;
constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

inline Matrix Translation(float x, float y, float z) {
  Matrix m = kIdentity;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

constexpr uint32_t kObject = 0x10001;
constexpr uint32_t kVertices = 0x10003;
constexpr uint32_t kPolygons = 0x10004;
constexpr uint32_t kMaterials16 = 0x10005;
constexpr uint32_t kAxisOrder = 0x10007;
constexpr uint32_t kPolygonsUV = 0x10008;
constexpr uint32_t kMaterials36 = 0x10009;
constexpr uint32_t kPolygonsUV2 = 0x1000A;
constexpr uint32_t kNode = 0x10002;  // not checked by the reader
constexpr uint32_t kName = 0x10006;  // not checked by the reader
constexpr uint32_t kFrameTable = 0x20001;
constexpr uint32_t kAnimationName = 0x20002;
constexpr uint32_t kFrame = 0x20003;  // not checked by the reader
constexpr uint32_t kKey = 0x20004;    // not checked by the reader
constexpr uint32_t kUserData = 0x20005;

struct Vertex {
  float x, y, z, u, v;
};

struct Material {
  std::array<float, 7> values = {1, 1, 1, 1, 1, 0, 1};  // colour r, g, b, three factors, alpha
  std::string texture;
};

struct Polygon {
  std::vector<uint32_t> corners;
  uint32_t material = 0;
  bool hasUV = false;
  std::array<float, 4> u{}, v{};
  bool hasSecondUV = false;
  std::string secondTexture;
  std::array<float, 4> u2{}, v2{};
};

class Writer {
 public:
  struct Entry {
    uint32_t kind;
    Bytes bytes;
  };

  uint32_t Add(uint32_t kind, Bytes bytes) {
    entries.push_back({kind, std::move(bytes)});
    return static_cast<uint32_t>(entries.size() - 1);
  }
  uint32_t Reserve(uint32_t kind) { return Add(kind, {}); }
  void Set(uint32_t entry, Bytes bytes) { entries[entry].bytes = std::move(bytes); }

  uint32_t AddVertices(const std::vector<Vertex>& vertices) {
    Bytes b;
    PutU32(b, static_cast<uint32_t>(vertices.size()));
    for (const Vertex& v : vertices)
      for (float f : {v.x, v.y, v.z, v.u, v.v}) PutF32(b, f);
    return Add(kVertices, std::move(b));
  }

  // 36-byte names (kind 0x10009) or 16-byte names (0x10005).
  uint32_t AddMaterials(const std::vector<Material>& materials, bool longNames = true) {
    Bytes b;
    PutU32(b, static_cast<uint32_t>(materials.size()));
    for (const Material& m : materials) {
      for (float f : m.values) PutF32(b, f);
      PutField(b, m.texture, longNames ? 36 : 16);
    }
    return Add(longNames ? kMaterials36 : kMaterials16, std::move(b));
  }

  uint32_t AddPolygons(uint32_t kind, const std::vector<Polygon>& polygons) {
    Bytes b;
    PutU32(b, static_cast<uint32_t>(polygons.size()));
    PutU32(b, 0);
    PutU32(b, 0);
    for (const Polygon& p : polygons) {
      PutU32(b, static_cast<uint32_t>(p.corners.size()));
      for (size_t i = 0; i < 4; ++i) PutU32(b, i < p.corners.size() ? p.corners[i] : 0);
      PutU32(b, p.material);
      if (kind == kPolygons) continue;
      PutU32(b, p.hasUV ? 1 : 0);
      for (float f : p.u) PutF32(b, f);
      for (float f : p.v) PutF32(b, f);
      if (kind == kPolygonsUV) continue;
      PutU32(b, p.hasSecondUV ? 1 : 0);
      PutField(b, p.secondTexture, 36);
      for (float f : p.u2) PutF32(b, f);
      for (float f : p.v2) PutF32(b, f);
    }
    return Add(kind, std::move(b));
  }

  uint32_t AddName(const std::string& name, bool terminated = true) {
    Bytes b(name.begin(), name.end());
    if (terminated) b.push_back(0);
    return Add(kName, std::move(b));
  }

  // Fills a reserved node chunk; name 0 means no name word, nameWord false leaves the word out.
  void SetNode(uint32_t entry, uint32_t vertices, uint32_t polygons, uint32_t materials,
               const std::vector<uint32_t>& children, const Matrix& a = kIdentity, const Matrix& b = kIdentity,
               uint32_t name = 0, bool nameWord = true) {
    Bytes n;
    PutU32(n, 0);
    PutU32(n, vertices);
    PutU32(n, 0);
    PutU32(n, polygons);
    PutU32(n, 0);
    PutU32(n, materials);
    PutU32(n, static_cast<uint32_t>(children.size()));
    for (float f : a) PutF32(n, f);
    for (float f : b) PutF32(n, f);
    for (uint32_t c : children) PutU32(n, c);
    if (nameWord) PutU32(n, name);
    Set(entry, std::move(n));
  }

  uint32_t AddObject(uint32_t root) {
    Bytes b;
    PutU32(b, 0);
    PutU32(b, root);
    return Add(kObject, std::move(b));
  }

  uint32_t AddAxisOrder(uint32_t x, uint32_t y, uint32_t z) {
    Bytes b;
    PutU32(b, x);
    PutU32(b, y);
    PutU32(b, z);
    return Add(kAxisOrder, std::move(b));
  }

  // A key: mesh index, type and its data (padded to the 56-byte record when `full`).
  uint32_t AddKey(uint32_t mesh, uint32_t type, const std::vector<float>& data, bool full = true) {
    Bytes b;
    PutU32(b, mesh);
    PutU32(b, type);
    for (float f : data) PutF32(b, f);
    if (full) b.resize(56, 0);
    return Add(kKey, std::move(b));
  }

  uint32_t AddFrame(const std::vector<uint32_t>& keys) {
    Bytes b;
    PutU32(b, static_cast<uint32_t>(keys.size()));
    for (uint32_t k : keys) PutU32(b, k);
    return Add(kFrame, std::move(b));
  }

  uint32_t AddFrameTable(const std::vector<uint32_t>& frames) {
    Bytes b;
    PutU32(b, static_cast<uint32_t>(frames.size()));
    PutU32(b, 0);
    for (uint32_t f : frames) PutU32(b, f);
    return Add(kFrameTable, std::move(b));
  }

  // The file: header, chunks in order, directory last. The node bound defaults to the entry count.
  Bytes Build() const {
    Bytes out;
    PutU32(out, 0x1234abcd);
    PutU32(out, 0);
    std::vector<uint32_t> offsets;
    for (const Entry& e : entries) {
      offsets.push_back(static_cast<uint32_t>(out.size()));
      out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    }
    PatchU32(out, 4, static_cast<uint32_t>(out.size()));
    PutU32(out, static_cast<uint32_t>(entries.size()));
    PutU32(out, nodeBound >= 0 ? static_cast<uint32_t>(nodeBound) : static_cast<uint32_t>(entries.size()));
    PutU32(out, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
      PutU32(out, entries[i].kind);
      PutU32(out, offsets[i]);
      PutU32(out, static_cast<uint32_t>(entries[i].bytes.size()));
    }
    return out;
  }

  std::vector<Entry> entries;
  int64_t nodeBound = -1;  // -1: the entry count
};

// Changes word `field` (0 kind, 1 offset, 2 size) of directory entry `entry` of a built file.
inline void PatchDirectory(Bytes& file, uint32_t entry, int field, uint32_t value) {
  uint32_t directory = 0;
  std::memcpy(&directory, file.data() + 4, 4);
  PatchU32(file, directory + 12 + 12 * entry + 4 * static_cast<uint32_t>(field), value);
}

// A unit quad at height z in the x-y plane: four vertices and one polygon of material 0.
inline void AddQuadMesh(Writer& w, uint32_t node, const std::string& texture, const std::vector<uint32_t>& children,
                        const Matrix& a = kIdentity, uint32_t name = 0) {
  uint32_t v = w.AddVertices({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}});
  Material m;
  m.texture = texture;
  uint32_t mat = w.AddMaterials({m});
  Polygon p;
  p.corners = {0, 1, 2, 3};
  uint32_t poly = w.AddPolygons(kPolygons, {p});
  w.SetNode(node, v, poly, mat, children, a, kIdentity, name);
}

// A model of one mesh with one textured material and plain polygons.
inline Bytes SingleMeshModel(const std::vector<Vertex>& vertices, const std::vector<Polygon>& polygons,
                             const std::string& texture) {
  Writer w;
  uint32_t node = w.Reserve(kNode);
  Material m;
  m.texture = texture;
  uint32_t v = w.AddVertices(vertices);
  uint32_t mat = w.AddMaterials({m});
  uint32_t poly = w.AddPolygons(kPolygons, polygons);
  w.SetNode(node, v, poly, mat, {});
  w.AddObject(node);
  return w.Build();
}

// A box around the origin stretched to half-width `half` on x and y and half-height `half_z` on z,
// lifted by `lift`, one textured quad per face (four vertices each, normals outward by the
// engine's corner order).
inline Bytes BoxModel(const std::string& texture, float half, float half_z, float lift) {
  std::vector<Vertex> vertices;
  std::vector<Polygon> polygons;
  // Centre direction and two edge directions per face, with first x second = outward.
  const float faces[6][3][3] = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
                                {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& f : faces) {
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    for (const auto& c : corners) {
      Vertex v{};
      v.x = (f[0][0] + c[0] * f[1][0] + c[1] * f[2][0]) * half;
      v.y = (f[0][1] + c[0] * f[1][1] + c[1] * f[2][1]) * half;
      v.z = (f[0][2] + c[0] * f[1][2] + c[1] * f[2][2]) * half_z + lift;
      v.u = (c[0] + 1) * 0.5f;
      v.v = (c[1] + 1) * 0.5f;
      vertices.push_back(v);
    }
    Polygon p;
    p.corners = {base, base + 1, base + 2, base + 3};
    polygons.push_back(p);
  }
  return SingleMeshModel(vertices, polygons, texture);
}

// A cube of side 2 around the origin.
inline Bytes CubeModel(const std::string& texture) { return BoxModel(texture, 1, 1, 0); }

// A terrain patch: n x n quads of `size` units in the x-y plane with gentle hills in z, the
// texture repeating once per quad, facing +z.
inline Bytes TerrainModel(int n, float size, const std::string& texture) {
  std::vector<Vertex> vertices;
  std::vector<Polygon> polygons;
  const float half = n * size * 0.5f;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const float x = i * size - half, y = j * size - half;
      // Heights from a small integer pattern, so the file is the same on every machine.
      const float z = static_cast<float>(((i * 7 + j * 13) % 5) - 2) * 0.1f;
      vertices.push_back({x, y, z, static_cast<float>(i), static_cast<float>(j)});
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const uint32_t a = static_cast<uint32_t>(j * (n + 1) + i);
      Polygon p;
      p.corners = {a, a + 1, a + static_cast<uint32_t>(n) + 2, a + static_cast<uint32_t>(n) + 1};
      polygons.push_back(p);
    }
  return SingleMeshModel(vertices, polygons, texture);
}

// A 24-bit BMP of width x height pixels from a function giving 0x00RRGGBB at (x, y), rows stored
// bottom row first as the format has them.
template <typename F>
inline Bytes Bitmap(int width, int height, F colour) {
  Bytes b;
  const int row = (width * 3 + 3) & ~3;
  const uint32_t size = static_cast<uint32_t>(54 + row * height);
  b.push_back('B');
  b.push_back('M');
  PutU32(b, size);
  PutU32(b, 0);
  PutU32(b, 54);
  PutU32(b, 40);
  PutU32(b, static_cast<uint32_t>(width));
  PutU32(b, static_cast<uint32_t>(height));
  PutU32(b, 1 | (24u << 16));
  PutU32(b, 0);
  PutU32(b, static_cast<uint32_t>(row * height));
  for (int i = 0; i < 4; ++i) PutU32(b, 0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      b.push_back(static_cast<uint8_t>(c));
      b.push_back(static_cast<uint8_t>(c >> 8));
      b.push_back(static_cast<uint8_t>(c >> 16));
    }
    for (int pad = width * 3; pad < row; ++pad) b.push_back(0);
  }
  return b;
}

// A model of `meshes` meshes under one root, each a strip of `quads` textured quads with corner
// coordinates: about 100 bytes per quad.
inline Bytes StripModel(int meshes, int quads) {
  Writer w;
  std::vector<uint32_t> nodes;
  for (int n = 0; n < meshes; ++n) nodes.push_back(w.Reserve(kNode));
  for (int n = 0; n < meshes; ++n) {
    std::vector<Vertex> vertices;
    std::vector<Polygon> polygons;
    for (int q = 0; q <= quads; ++q) {
      vertices.push_back({static_cast<float>(q), 0, static_cast<float>(n), 0, 0});
      vertices.push_back({static_cast<float>(q), 1, static_cast<float>(n), 0, 1});
    }
    for (int q = 0; q < quads; ++q) {
      Polygon p;
      uint32_t b = static_cast<uint32_t>(2 * q);
      p.corners = {b, b + 2, b + 3, b + 1};
      p.hasUV = true;
      p.u = {0, 1, 1, 0};
      p.v = {0, 0, 1, 1};
      polygons.push_back(p);
    }
    Material m;
    m.texture = "strip" + std::to_string(n % 4) + ".bmp";
    uint32_t v = w.AddVertices(vertices);
    uint32_t mat = w.AddMaterials({m});
    uint32_t poly = w.AddPolygons(kPolygonsUV, polygons);
    std::vector<uint32_t> children;
    if (n == 0)
      for (int c = 1; c < meshes; ++c) children.push_back(nodes[static_cast<size_t>(c)]);
    w.SetNode(nodes[static_cast<size_t>(n)], v, poly, mat, children, Translation(0, 0, static_cast<float>(n)));
  }
  w.AddObject(nodes[0]);
  return w.Build();
}

}  // namespace model_file
