// Writes the engine's test models and animations into a folder:
//   korvan_make_models tests/fixtures/engine
// tree.msh   a root with children A and B, A with a child A1; every polygon and material kind,
//            named meshes, an axis order, A raised by 2
// strip.msh  three meshes of textured quads with corner coordinates
// far.msh    a root quad with a child quad scaled by 2 whose fourth corner lies at y = 3e38: read,
//            it stands; merged, that corner passes a float's range
// walk.anm   three frames of two keys (a matrix key for mesh 0, a quaternion key for mesh 1), a
//            name and user data
// The software renderer's scene: cube.msh (a textured cube), terrain.msh (an 8 x 8 patch) and the
// textures checker.bmp (32 x 32), stone.bmp (64 x 64), spark.bmp and flame.bmp (16 x 16 sprite
// pictures)
#include <cstdio>
#include <string>

#include "tools/model_file_writer.h"

using namespace model_file;

namespace {

bool Save(const std::string& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

Bytes Tree() {
  Writer w;
  uint32_t root = w.Reserve(kNode), a = w.Reserve(kNode), a1 = w.Reserve(kNode), b = w.Reserve(kNode);
  // Root: plain polygons, 36-byte names, an untextured and a textured material.
  {
    uint32_t v = w.AddVertices({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}, {0, 0, 1, 0, 0}});
    Material plain;
    plain.values = {0.5f, 0.25f, 0.125f, 1, 1, 0, 1};
    Material wall;
    wall.texture = "wall.bmp";
    uint32_t m = w.AddMaterials({plain, wall});
    Polygon p0, p1;
    p0.corners = {0, 1, 2, 3};
    p0.material = 1;
    p1.corners = {0, 4, 1};
    p1.material = 0;
    uint32_t poly = w.AddPolygons(kPolygons, {p0, p1});
    w.SetNode(root, v, poly, m, {a, b});
  }
  // A: corner coordinates, 16-byte names, raised by 2, named.
  {
    uint32_t v = w.AddVertices({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 0, 1, 0, 1}});
    Material rock;
    rock.texture = "ROCK.TGA";
    uint32_t m = w.AddMaterials({rock}, false);
    Polygon p;
    p.corners = {0, 1, 2};
    p.hasUV = true;
    p.u = {0.25f, 0.5f, 0.75f, 0};
    p.v = {0.5f, 0.5f, 0.25f, 0};
    uint32_t poly = w.AddPolygons(kPolygonsUV, {p});
    w.SetNode(a, v, poly, m, {a1}, Translation(0, 2, 0), kIdentity, w.AddName("A"));
  }
  // A1: no name word at all.
  {
    uint32_t v = w.AddVertices({{0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}});
    uint32_t m = w.AddMaterials({Material{}});
    Polygon p;
    p.corners = {0, 1, 2};
    uint32_t poly = w.AddPolygons(kPolygons, {p});
    w.SetNode(a1, v, poly, m, {}, kIdentity, kIdentity, 0, false);
  }
  // B: corner and second-texture coordinates with a second texture name, named.
  {
    uint32_t v = w.AddVertices({{0, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {2, 2, 0, 1, 1}, {0, 2, 0, 0, 1}});
    Material sky;
    sky.texture = "sky.bmp";
    uint32_t m = w.AddMaterials({sky});
    Polygon p;
    p.corners = {0, 1, 2, 3};
    p.hasUV = true;
    p.u = {0, 1, 1, 0};
    p.v = {0, 0, 1, 1};
    p.hasSecondUV = true;
    p.secondTexture = "detail.bmp";
    p.u2 = {0, 4, 4, 0};
    p.v2 = {0, 0, 4, 4};
    uint32_t poly = w.AddPolygons(kPolygonsUV2, {p});
    w.SetNode(b, v, poly, m, {}, Translation(3, 0, 0), kIdentity, w.AddName("B"));
  }
  w.AddAxisOrder(0, 1, 2);
  w.AddObject(root);
  return w.Build();
}

Bytes Far() {
  Writer w;
  uint32_t root = w.Reserve(kNode), far = w.Reserve(kNode);
  AddQuadMesh(w, root, "", {far});
  uint32_t v = w.AddVertices({{0, 0, 1, 0, 0}, {1, 0, 1, 1, 0}, {1, 1, 1, 1, 1}, {0, 3e38f, 1, 0, 1}});
  uint32_t m = w.AddMaterials({Material{}});
  Polygon p;
  p.corners = {0, 1, 2, 3};
  uint32_t poly = w.AddPolygons(kPolygons, {p});
  w.SetNode(far, v, poly, m, {}, Matrix{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, kIdentity, w.AddName("far"));
  w.AddObject(root);
  return w.Build();
}

Bytes Walk() {
  Writer w;
  std::vector<uint32_t> frames;
  for (int f = 0; f < 3; ++f) {
    float y = static_cast<float>(f);
    uint32_t k0 = w.AddKey(0, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, y, 0});
    // A turn about z of f × 30 degrees.
    const float half[3][2] = {{0.0f, 1.0f}, {0.258819f, 0.965926f}, {0.5f, 0.866025f}};
    uint32_t k1 = w.AddKey(1, 2, {0, 0, half[f][0], half[f][1]});
    frames.push_back(w.AddFrame({k0, k1}));
  }
  w.AddFrameTable(frames);
  Bytes name{'w', 'a', 'l', 'k', 0};
  w.Add(kAnimationName, name);
  w.Add(kUserData, Bytes{'s', 'p', 'e', 'e', 'd', '=', '2'});
  return w.Build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvan_make_models FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = Save(folder + "/tree.msh", Tree()) && Save(folder + "/strip.msh", StripModel(3, 4)) &&
            Save(folder + "/far.msh", Far()) &&
            Save(folder + "/walk.anm", Walk()) && Save(folder + "/cube.msh", CubeModel("checker.bmp")) &&
            Save(folder + "/terrain.msh", TerrainModel(8, 1.0f, "stone.bmp")) &&
            Save(folder + "/checker.bmp", Bitmap(32, 32, [](int x, int y) {
              return ((x / 8 + y / 8) % 2) ? 0xe0e0e0u : 0x2040c0u;
            })) &&
            Save(folder + "/stone.bmp", Bitmap(64, 64, [](int x, int y) {
              const uint32_t k = static_cast<uint32_t>((x * 37 + y * 91 + (x * y) % 23) % 64);
              return (0x60u + k) << 16 | (0x50u + k) << 8 | (0x30u + k / 2);
            })) &&
            Save(folder + "/spark.bmp", Bitmap(16, 16, [](int x, int y) {
              const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
              return d < 40 ? 0xffd040u : 0x802000u;
            })) &&
            Save(folder + "/flame.bmp", Bitmap(16, 16, [](int x, int y) {
              return (x + y) % 4 < 2 ? 0xff4000u : 0xffa000u;
            }));
  if (!ok) std::fprintf(stderr, "korvan_make_models: cannot write into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
