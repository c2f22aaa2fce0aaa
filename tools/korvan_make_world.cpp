// Writes the world's own models, animations and pictures into a folder laid out as the archive
// holds them, for korvan_varnel_pack:
//   korvan_make_world build/dev/world_data
// T1..T4/tile0..2.bmp  the ground's four tile sets (grassland, steppe, red rock, dunes)
// forcefield.tga       the force field's glow
// mesh/sky.msh, mesh/stars.msh and their pictures: the day sky and the night's stars;
// bmp/visitormap.bmp the world map's globe
// mesh/avatar.msh, avatar_lo.msh  the avatar (two levels of detail, one tree of named meshes:
//                      body, legs, chest, head, arms, weapon, muzzle) and its a_*.anm animations
// mesh/a_first.msh     the first-person view's arms
// mesh/blaster.msh, wr_blaster.msh, placeholder.msh  the weapon as the avatar and a rover hold it
// mesh/rover.msh and its r_*.anm animations; mesh/shadow_*.msh the shadows
// mesh/b_*.msh         the buildings, one shape per kind
// mesh/transium.msh, item.msh, bolt.msh, jitter.msh, pylon.msh, crystal.msh, s_crystal.msh,
//                      fx_*.msh  items, the shot, anything not yet built, the region's edge markers,
//                      crystals and the effects' meshes; smsh/*.smsh every model's collision file
//                      (a building's holds its footprint alone: its boxes come from its model's parts)
// bmp/*.bmp            the models' and effects' pictures ("_t_" names: black is see-through)
// Every file comes from fixed numbers: the same tool writes the same bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/model_file_writer.h"
#include "tools/world_shapes.h"

using namespace world_shapes;
using model_file::Bitmap;

namespace {

std::string g_folder;
bool g_ok = true;

void Save(const std::string& name, const Bytes& bytes) {
  const std::filesystem::path path = std::filesystem::path(g_folder) / name;
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file) ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "korvan_make_world: cannot write %s\n", path.string().c_str());
    g_ok = false;
  }
}

constexpr float kPi = 3.14159265f;

// A model's collision file: the footprint block (its length, the model's centre, an 11 by 11
// grid of four orientation bytes per cell with the centre square's edges closed), then the box
// section: solid boxes, each given by its two corners. Words big-endian, as the collision reader
// takes them.
void CollisionFile(const std::string& name, const std::vector<std::array<float, 6>>& boxes) {
  Bytes b;
  auto u32 = [&](uint32_t v) {
    for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<uint8_t>(v >> shift));
  };
  auto f32 = [&](float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  };
  u32(492);
  f32(0.0f);
  f32(0.0f);
  Bytes cells(484, 0);
  for (int q = 0; q < 4; ++q) {
    cells[(5 * 11 + 5) * 4 + q] = 3;
    cells[(5 * 11 + 4) * 4 + q] = 2;
    cells[(6 * 11 + 5) * 4 + q] = 1;
  }
  b.insert(b.end(), cells.begin(), cells.end());
  for (char c : {'S', 'M', 'S', 'H'}) b.push_back(static_cast<uint8_t>(c));
  u32(static_cast<uint32_t>(boxes.size()));
  for (const auto& box : boxes) {
    for (float f : box) f32(f);
    b.insert(b.end(), {0, 1, 0, 0});
  }
  Save("smsh/" + name + ".smsh", b);
}

// One solid box `half` wide each way from the centre and `height` tall.
void Collision(const std::string& name, float half, float height) {
  CollisionFile(name, {{-half, -half, 0.0f, half, half, height}});
}

// ---- The ground.

struct GroundLook {
  Colour low, high, patch;
  uint32_t seed;
};

// How far a texel lies inside a tile of `size` texels: 0 on the border, rising smoothly to 1
// twelve texels in.
float TileInterior(int x, int y, int size) {
  const float d = static_cast<float>(std::min(std::min(x, y), std::min(size - 1 - x, size - 1 - y)));
  const float t = std::min(1.0f, d / 12.0f);
  return t * t * (3.0f - 2.0f * t);
}

// A tile: two colours blended by noise, patches of a third, and fine grain; tile `n` of a set
// varies the patches so that neighbouring tiles differ. The patches fade out before the tile's
// border: the ground lays a tile over a whole cell, turned or mirrored, beside another tile, and a
// patch running into the border would end there in a straight line as wide as the cell.
Bytes GroundTile(const GroundLook& look, int n) {
  return Bitmap(64, 64, [&](int x, int y) {
    const float base = Fractal(x, y, 64, 4, look.seed, 3);
    const float patch = Fractal(x, y, 64, 2, look.seed + 17 + static_cast<uint32_t>(n) * 5, 2);
    const float grain = Hash(x, y, look.seed + 99 + static_cast<uint32_t>(n)) - 0.5f;
    Colour c = Mix(look.low, look.high, base);
    c = Mix(c, look.patch, (patch - (0.62f - 0.06f * static_cast<float>(n))) * 6.0f * TileInterior(x, y, 64));
    c = {c.r * (1 + 0.12f * grain), c.g * (1 + 0.12f * grain), c.b * (1 + 0.12f * grain)};
    return Pack(c);
  });
}

void Ground() {
  const GroundLook sets[4] = {
      {{70, 104, 44}, {112, 140, 62}, {118, 94, 60}, 11},    // grassland with bare earth
      {{128, 118, 70}, {170, 156, 96}, {104, 112, 60}, 23},   // dry steppe with tufts
      {{120, 62, 40}, {168, 98, 64}, {92, 80, 72}, 37},       // red rock with grey stone
      {{182, 150, 100}, {216, 186, 132}, {150, 116, 76}, 41},  // dunes with darker ripples
  };
  for (int set = 0; set < 4; ++set)
    for (int tile = 0; tile < 3; ++tile)
      Save("T" + std::to_string(set + 1) + "/tile" + std::to_string(tile) + ".bmp", GroundTile(sets[set], tile));
  // The force field: a blue glow fading upward, with faint bands.
  Save("forcefield.tga", Targa(32, 32, [](int x, int y) {
         const float band = 0.5f + 0.5f * std::sin(static_cast<float>(x) * kPi / 4.0f);
         const float a = 0.25f + 0.45f * static_cast<float>(y) / 31.0f + 0.1f * band;
         const uint32_t alpha = static_cast<uint32_t>(a * 255.0f);
         return alpha << 24 | Pack({60.0f + 40 * band, 140.0f + 40 * band, 255.0f});
       }));
}

// ---- The sky: a 3 by 3 grid of quads, each two triangles, facing down; the scene scrolls its
// corner coordinates, the triangles in the order it sets them.
Bytes SkyModel(const std::string& texture, float span, float droop) {
  Geometry g;
  for (int i = 0; i <= 3; ++i)
    for (int k = 0; k <= 3; ++k) {
      const bool rim = i == 0 || i == 3 || k == 0 || k == 3;
      g.Add(-span + static_cast<float>(k) * span * 2 / 3, -span + static_cast<float>(i) * span * 2 / 3,
            rim ? -droop : 0.0f, static_cast<float>(k), static_cast<float>(i));
    }
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = static_cast<uint32_t>(4 * i + k);
      g.Face({a, a + 4, a + 5}, 0);
      g.Face({a + 5, a + 1, a}, 0);
    }
  for (auto& p : g.polygons) {
    p.hasUV = true;
    for (size_t c = 0; c < 3; ++c) {
      p.u[c] = g.vertices[p.corners[c]].u;
      p.v[c] = g.vertices[p.corners[c]].v;
    }
  }
  model_file::Writer w;
  const uint32_t node = w.Reserve(model_file::kNode);
  model_file::Material m;
  m.values = {1, 1, 1, 1, 0, 0, 1};
  m.texture = texture;
  const uint32_t v = w.AddVertices(g.vertices);
  const uint32_t mat = w.AddMaterials({m});
  const uint32_t poly = w.AddPolygons(model_file::kPolygonsUV, g.polygons);
  w.SetNode(node, v, poly, mat, {});
  w.AddObject(node);
  return w.Build();
}

void Sky() {
  // Soft clouds on a deep blue that repeats across the quads.
  Save("bmp/sky.bmp", Bitmap(64, 64, [](int x, int y) {
         const float cloud = Fractal(x, y, 64, 4, 7, 4);
         return Pack(Mix({66, 112, 184}, {236, 240, 248}, (cloud - 0.45f) * 2.5f));
       }));
  // Stars are single texels on the night's blue-black (not pure black, which some pictures take
  // as see-through), at most one in each 4 by 4 cell and never on a cell's
  // edge, so no two touch: the world map's backdrop stretches a texel over about two pixels and
  // the stars stay points, where a coarser picture would show patches and, filtered, grey smears.
  Save("bmp/stars.bmp", Bitmap(256, 256, [](int x, int y) {
         const int cx = x / 4, cy = y / 4;
         const float chance = Hash(cx, cy, 5);
         if (chance > 0.22f) return 0x04040cu;
         const int sx = 1 + static_cast<int>(Hash(cx, cy, 6) * 1.99f), sy = 1 + static_cast<int>(Hash(cx, cy, 7) * 1.99f);
         if (x % 4 != sx || y % 4 != sy) return 0x04040cu;
         return chance < 0.08f ? 0xffffffu : chance < 0.15f ? 0xc8d0e8u : 0x8890b0u;
       }));
  // The world map's globe: seas and lands, wrapping round east to west.
  Save("bmp/visitormap.bmp", Bitmap(128, 64, [](int x, int y) {
         const float land = Fractal(x, y, 128, 4, 61, 4) - 0.08f * std::fabs(static_cast<float>(y) - 31.5f) / 31.5f;
         if (land < 0.5f) return Pack(Mix({20, 50, 120}, {40, 90, 170}, land * 2.0f));
         const float high = (land - 0.5f) * 4.0f;
         return Pack(Mix({70, 120, 50}, {150, 130, 90}, high));
       }));
  // A low dome over the region, its rim below the ground (the scene sets it 20000 up): near
  // enough that the haze does not swallow it.
  Save("mesh/sky.msh", SkyModel("sky.bmp", 40000.0f, 19000.0f));
  Save("mesh/stars.msh", SkyModel("stars.bmp", 40000.0f, 19000.0f));
}

// ---- Pictures of the models.

// A panel texture: a base colour with darker seams every `cell` pixels and noise.
Bytes Panels(Colour base, int cell, uint32_t seed) {
  return Bitmap(32, 32, [=](int x, int y) {
    const bool seam = x % cell == 0 || y % cell == 0;
    const float n = 0.9f + 0.2f * Fractal(x, y, 32, 4, seed, 2);
    Colour c{base.r * n, base.g * n, base.b * n};
    if (seam) c = {c.r * 0.6f, c.g * 0.6f, c.b * 0.6f};
    return Pack(c);
  });
}

void ModelPictures() {
  // The suit is violet and the walls deep green: colours the ground and the sky never take, so
  // that figures and buildings stand out (and tests can find them on screen).
  Save("bmp/suit.bmp", Panels({190, 50, 220}, 8, 3));
  Save("bmp/suit_trim.bmp", Panels({200, 160, 60}, 16, 4));
  Save("bmp/visor.bmp", Bitmap(16, 16, [](int x, int y) {
         return Pack(Mix({40, 200, 230}, {10, 60, 90}, static_cast<float>(x + y) / 30.0f));
       }));
  Save("bmp/metal.bmp", Panels({120, 124, 130}, 16, 6));
  Save("bmp/dark_metal.bmp", Panels({56, 58, 64}, 16, 8));
  Save("bmp/wall.bmp", Panels({30, 150, 40}, 8, 9));
  Save("bmp/roof.bmp", Panels({90, 100, 110}, 4, 10));
  Save("bmp/glow.bmp", Bitmap(16, 16, [](int x, int y) {
         const float d = std::hypot(static_cast<float>(x) - 7.5f, static_cast<float>(y) - 7.5f) / 10.6f;
         return Pack(Mix({200, 255, 255}, {40, 160, 220}, d));
       }));
  Save("bmp/rover.bmp", Panels({150, 120, 50}, 8, 12));
  Save("bmp/tyre.bmp", Panels({40, 40, 40}, 4, 13));
  Save("bmp/crystal.bmp", Bitmap(16, 16, [](int x, int y) {
         return Pack(Mix({110, 255, 230}, {20, 140, 150}, static_cast<float>(std::abs(x - y)) / 15.0f));
       }));
  // The shadow: a soft dark oval; black round it is see-through.
  Save("bmp/shadow_t_.bmp", Bitmap(32, 32, [](int x, int y) {
         const float d = std::hypot((static_cast<float>(x) - 15.5f) / 15.5f, (static_cast<float>(y) - 15.5f) / 15.5f);
         return d < 1.0f ? 0x202020u : 0u;
       }));
}

// ---- The avatar: a figure facing +x, 240 units tall, standing on z 0.
// Meshes in depth-first order: 0 body, 1 leg_l, 2 leg_r, 3 chest, 4 head, 5 arm_l, 6 arm_r,
// 7 weapon, 8 muzzle. The animations key meshes 0 to 6.
constexpr int kAvatarKeyed = 7;
const float kAvatarRest[kAvatarKeyed][3] = {{0, 0, 0}, {0, 14, 100}, {0, -14, 100}, {0, 0, 118},
                                            {0, 0, 76}, {0, 40, 60},  {0, -40, 60}};

std::vector<Node> AvatarNodes(bool detailed) {
  enum { kSuit, kTrim, kVisor, kMetal };
  std::vector<Node> n(9);
  n[0] = {"body", -1, 0, 0, 0, {{0, 0, 110, 18, 26, 14, kTrim}}, {}};
  for (int side = 0; side < 2; ++side) {
    Node& leg = n[static_cast<size_t>(1 + side)];
    leg = {side ? "leg_r" : "leg_l", 0, kAvatarRest[1 + side][0], kAvatarRest[1 + side][1], kAvatarRest[1 + side][2],
           {{0, 0, -26, 11, 10, 26, kSuit, 0.9f}, {0, 0, -72, 9, 8, 22, kSuit}, {6, 0, -95, 15, 9, 5, kMetal}}, {}};
  }
  n[3] = {"chest", 0, 0, 0, 118, {{0, 0, 34, 20, 34, 34, kSuit, 0.8f}, {-26, 0, 40, 8, 22, 24, kMetal}}, {}};
  n[4] = {"head", 3, 0, 0, 76, {{0, 0, 16, 15, 14, 16, kSuit, 0.8f}, {12, 0, 17, 5, 11, 6, kVisor}}, {}};
  for (int side = 0; side < 2; ++side) {
    Node& arm = n[static_cast<size_t>(5 + side)];
    arm = {side ? "arm_r" : "arm_l", 3, kAvatarRest[5 + side][0], kAvatarRest[5 + side][1], kAvatarRest[5 + side][2],
           {{0, 0, -22, 8, 8, 22, kSuit}, {14, 0, -46, 16, 7, 7, kTrim}}, {}};
  }
  // The weapon's place in the right hand, and the muzzle at its end.
  n[7] = {"weapon", 6, 30, 0, -46, {{0, 0, 0, 2, 2, 2, kMetal}}, {}};
  n[8] = {"muzzle", 7, 40, 0, 0, {{0, 0, 0, 1, 1, 1, kMetal}}, {}};
  if (detailed) {
    // Shoulder pads, knee guards and a helmet crest on the near level only.
    n[5].boxes.push_back({0, 0, 2, 11, 11, 7, kTrim, 0.7f});
    n[6].boxes.push_back({0, 0, 2, 11, 11, 7, kTrim, 0.7f});
    n[1].boxes.push_back({10, 0, -50, 3, 7, 6, kTrim});
    n[2].boxes.push_back({10, 0, -50, 3, 7, 6, kTrim});
    n[4].prisms.push_back({-2, 0, 34, 4, 1, 6, 6, 2, kTrim});
    n[3].prisms.push_back({-26, 0, 70, 2, 1, 18, 6, 2, kMetal});  // the pack's aerial
  }
  return n;
}

const std::vector<Skin> kAvatarSkins = {{"suit.bmp"}, {"suit_trim.bmp"}, {"visor.bmp", 1, 0.4f}, {"metal.bmp"}};

// A rotation about x (0), y (1) or z (2) by `a` radians with the translation, as the twelve
// numbers of a matrix key (three rows of the rotation, then the place).
std::vector<float> Turn(int axis, float a, const float place[3]) {
  const float c = std::cos(a), s = std::sin(a);
  std::vector<float> m;
  if (axis == 0) m = {1, 0, 0, 0, c, s, 0, -s, c};
  else if (axis == 1) m = {c, 0, -s, 0, 1, 0, s, 0, c};
  else m = {c, s, 0, -s, c, 0, 0, 0, 1};
  m.insert(m.end(), place, place + 3);
  return m;
}

// A pose: per keyed mesh an axis, an angle and an offset added to its rest place.
struct Pose {
  int axis[kAvatarKeyed] = {1, 1, 1, 1, 1, 1, 1};
  float angle[kAvatarKeyed] = {};
  float shift[kAvatarKeyed][3] = {};
};

// An animation of the poses, one frame each, every frame keying every keyed mesh. A key is the
// mesh's pose: turned about its own origin (the joint) and shifted, before its place in the
// parent applies.
Bytes Animation(const std::string& name, const std::vector<Pose>& poses, int keyed) {
  model_file::Writer w;
  std::vector<uint32_t> frames;
  for (const Pose& pose : poses) {
    std::vector<uint32_t> keys;
    for (int m = 0; m < keyed; ++m)
      keys.push_back(w.AddKey(static_cast<uint32_t>(m), 0, Turn(pose.axis[m], pose.angle[m], pose.shift[m])));
    frames.push_back(w.AddFrame(keys));
  }
  w.AddFrameTable(frames);
  Bytes text(name.begin(), name.end());
  text.push_back(0);
  w.Add(model_file::kAnimationName, text);
  return w.Build();
}

void Avatar() {
  ModelPictures();
  Save("mesh/avatar.msh", BuildModel(AvatarNodes(true), kAvatarSkins));
  Collision("avatar", 40, 240);
  Save("mesh/avatar_lo.msh", BuildModel(AvatarNodes(false), kAvatarSkins));
  enum { kBody, kLegL, kLegR, kChest, kHead, kArmL, kArmR };
  auto avatar = [](const std::string& name, const std::vector<Pose>& poses) {
    Save("mesh/" + name + ".anm", Animation(name, poses, kAvatarKeyed));
  };
  // Idle: a slow stride in place, arms swinging against the legs (eight frames, looped).
  std::vector<Pose> idle;
  for (int f = 0; f < 8; ++f) {
    Pose p;
    const float s = std::sin(2 * kPi * static_cast<float>(f) / 8.0f);
    p.angle[kLegL] = 0.35f * s;
    p.angle[kLegR] = -0.35f * s;
    p.angle[kArmL] = -0.3f * s;
    p.angle[kArmR] = 0.1f * s;
    p.shift[kBody][2] = 2.0f * std::fabs(s);
    idle.push_back(p);
  }
  avatar("a_idle", idle);
  // Leaning into a turn: the chest rolls about x towards the turn, over five frames.
  for (int side = 0; side < 2; ++side) {
    std::vector<Pose> lean;
    for (int f = 0; f < 5; ++f) {
      Pose p;
      const float a = (side ? -0.35f : 0.35f) * static_cast<float>(f) / 4.0f;
      p.axis[kChest] = p.axis[kHead] = 0;
      p.angle[kChest] = a;
      p.angle[kHead] = -a * 0.5f;
      lean.push_back(p);
    }
    avatar(side ? "a_leanr" : "a_leanl", lean);
  }
  // Firing: the right arm kicks up and back.
  std::vector<Pose> fire;
  for (float a : {0.0f, -0.45f, -0.3f, -0.15f, 0.0f}) {
    Pose p;
    p.angle[kArmR] = a;
    p.shift[kChest][0] = a * 6.0f;
    fire.push_back(p);
  }
  avatar("a_fire", fire);
  // Jumping: crouch, spring with the legs tucked; landing: the crouch and back up.
  std::vector<Pose> jump, land;
  for (float t : {0.3f, 0.6f, 0.2f, -0.3f, -0.5f}) {
    Pose p;
    p.angle[kLegL] = p.angle[kLegR] = t > 0 ? -0.5f * t : 0.8f * t;
    p.angle[kArmL] = p.angle[kArmR] = -0.6f * std::fabs(t);
    p.shift[kBody][2] = t > 0 ? -10.0f * t : 0.0f;
    jump.push_back(p);
  }
  for (float t : {0.6f, 0.4f, 0.2f, 0.0f}) {
    Pose p;
    p.angle[kLegL] = p.angle[kLegR] = -0.4f * t;
    p.shift[kBody][2] = -12.0f * t;
    land.push_back(p);
  }
  avatar("a_jump", jump);
  avatar("a_land", land);
  // Dying: the whole figure tips over backwards onto the ground.
  std::vector<Pose> die;
  for (int f = 0; f <= 6; ++f) {
    Pose p;
    const float t = static_cast<float>(f) / 6.0f;
    p.angle[kBody] = -1.5f * t * t;
    p.shift[kBody][2] = -6.0f * t;
    p.angle[kArmL] = p.angle[kArmR] = -1.2f * t;
    p.angle[kHead] = -0.3f * t;
    die.push_back(p);
  }
  avatar("a_die", die);
  // The first-person view: both forearms reaching forward, below the eye.
  Save("mesh/a_first.msh", BuildModel({{"arms", -1, 0, 0, 0,
                                        {{30, 18, -20, 24, 6, 6, 0}, {30, -18, -20, 24, 6, 6, 0},
                                         {58, -14, -16, 22, 4, 5, 3}}, {}}},
                                      kAvatarSkins));
}

// ---- Weapons, items and the shot.

void Weapons() {
  // The weapon as the avatar holds it: its root replaces the hand's "weapon" mesh and brings its
  // own muzzle.
  auto blaster = [](float scale) {
    return BuildModel({{"weapon", -1, 0, 0, 0,
                        {{12 * scale, 0, 0, 14 * scale, 4 * scale, 5 * scale, 0},
                         {0, 0, -8 * scale, 3 * scale, 3 * scale, 6 * scale, 1}},
                        {{30 * scale, 0, 0, 2.5f * scale, 2 * scale, 12 * scale, 8, 0, 0}}},
                       {"muzzle", 0, 38 * scale, 0, 0, {{0, 0, 0, 1, 1, 1, 0}}, {}}},
                      {{"dark_metal.bmp"}, {"metal.bmp"}});
  };
  Save("mesh/blaster.msh", blaster(1.0f));
  // On a rover's turret: the same gun, larger.
  Save("mesh/wr_blaster.msh", blaster(2.0f));
  // An empty hand: a weapon mesh too small to see.
  Save("mesh/placeholder.msh", BuildModel({{"weapon", -1, 0, 0, 0, {{0, 0, 0, 0.5f, 0.5f, 0.5f, 0}}, {}},
                                           {"muzzle", 0, 1, 0, 0, {{0, 0, 0, 0.5f, 0.5f, 0.5f, 0}}, {}}},
                                          {{"dark_metal.bmp"}}));
  // Transium on the ground: a cluster of green crystals.
  Save("mesh/transium.msh", BuildModel({{"crystals", -1, 0, 0, 0, {},
                                         {{0, 0, 18, 8, 0, 36, 5, 2, 0}, {10, 6, 12, 6, 0, 24, 5, 2, 0},
                                          {-8, 8, 10, 5, 0, 20, 5, 2, 0}, {4, -10, 9, 5, 0, 18, 5, 2, 0}}}},
                                       {{"crystal.bmp", 1, 0.6f}}));
  // A carried item lying about (armor, gear, modifiers): a small case.
  Save("mesh/item.msh", BuildModel({{"case", -1, 0, 0, 0,
                                     {{0, 0, 8, 16, 11, 8, 0}, {0, 0, 17, 5, 3, 1, 1}}, {}}},
                                   {{"metal.bmp"}, {"suit_trim.bmp"}}));
  // The shot: a glowing bolt along +x.
  Save("mesh/bolt.msh", BuildModel({{"bolt", -1, 0, 0, 0, {}, {{0, 0, 0, 4, 1, 24, 6, 0, 0}}}},
                                   {{"glow.bmp", 1, 0, 0}}));
  // Anything not yet built: a packed kit, a crate with glowing bands.
  Save("mesh/jitter.msh", BuildModel({{"kit", -1, 0, 0, 0,
                                       {{0, 0, 30, 40, 40, 30, 0, 0.9f}, {0, 0, 30, 42, 10, 31, 1}, {0, 0, 30, 10, 42, 31, 1}},
                                       {}}},
                                     {{"dark_metal.bmp"}, {"glow.bmp", 1, 0.3f}}));
  // The region's edge markers: a post with a glowing head.
  Save("mesh/pylon.msh", BuildModel({{"pylon", -1, 0, 0, 0, {{0, 0, 10, 30, 30, 10, 0, 0.8f}},
                                      {{0, 0, 160, 12, 8, 300, 6, 2, 0}, {0, 0, 330, 18, 18, 40, 6, 2, 1}}}},
                                    {{"dark_metal.bmp"}, {"glow.bmp", 1, 0.3f}}));
  Collision("pylon", 30, 350);
  // A transium crystal standing out of the ground, in both display modes' forms (the software
  // renderer's "s_" form without the see-through facets).
  Save("mesh/crystal.msh", BuildModel({{"crystal", -1, 0, 0, 0, {},
                                        {{0, 0, 40, 18, 0, 80, 6, 2, 0}, {0, 0, -10, 0, 18, 20, 6, 2, 0}}}},
                                      {{"crystal.bmp", 1, 0.6f, 0, 0.8f}}));
  Save("mesh/s_crystal.msh", BuildModel({{"crystal", -1, 0, 0, 0, {},
                                          {{0, 0, 40, 18, 0, 80, 6, 2, 0}, {0, 0, -10, 0, 18, 20, 6, 2, 0}}}},
                                        {{"crystal.bmp", 1, 0.6f}}));
  Collision("crystal", 20, 80);
  Collision("blaster", 30, 20);
  Collision("transium", 20, 40);
  Collision("item", 20, 20);
  Collision("bolt", 10, 10);
  Collision("jitter", 45, 60);
}

// ---- Rovers: a wheeled body facing +x with a turret. Meshes: 0 hull, 1..4 wheels, 5 turret,
// 6 weapon, 7 muzzle. The animations key the hull and the wheels.
constexpr int kRoverKeyed = 5;
const float kRoverRest[kRoverKeyed][3] = {{0, 0, 0}, {50, 44, 22}, {-50, 44, 22}, {50, -44, 22}, {-50, -44, 22}};

void Rover() {
  std::vector<Node> n = {{"hull", -1, 0, 0, 0, {{0, 0, 46, 70, 38, 18, 0, 0.85f}, {40, 0, 66, 22, 26, 6, 2}}, {}}};
  for (int w = 0; w < 4; ++w)
    n.push_back({"wheel", 0, kRoverRest[1 + w][0], kRoverRest[1 + w][1], kRoverRest[1 + w][2], {},
                 {{0, 0, 0, 22, 22, 14, 8, 1, 1}}});
  n.push_back({"turret", 0, -6, 0, 66, {{0, 0, 10, 24, 22, 10, 0, 0.7f}}, {}});
  n.push_back({"weapon", 5, 20, 0, 12, {{0, 0, 0, 3, 3, 3, 2}}, {}});
  n.push_back({"muzzle", 6, 40, 0, 0, {{0, 0, 0, 1, 1, 1, 2}}, {}});
  Save("mesh/rover.msh", BuildModel(n, {{"rover.bmp"}, {"tyre.bmp"}, {"dark_metal.bmp"}}));
  Collision("rover", 75, 90);
  auto rover = [](const std::string& name, const std::vector<Pose>& poses) {
    Save("mesh/" + name + ".anm", Animation(name, poses, kRoverKeyed));
  };
  auto still = [] {
    Pose p;
    for (int i = 0; i < kRoverKeyed; ++i) p.axis[i] = 1;
    return p;
  };
  rover("r_idle", {still()});
  // Moving: the wheels turn a quarter round over four frames, the hull rocks a little.
  std::vector<Pose> move;
  for (int f = 0; f < 4; ++f) {
    Pose p = still();
    for (int w = 1; w < kRoverKeyed; ++w) p.angle[w] = kPi / 2 * static_cast<float>(f) / 4.0f;
    p.shift[0][2] = f % 2 ? 1.5f : 0.0f;
    move.push_back(p);
  }
  rover("r_move", move);
  // Stopping: the hull dips forward and settles.
  std::vector<Pose> stop;
  for (float a : {0.06f, 0.03f, 0.0f}) {
    Pose p = still();
    p.angle[0] = a;
    stop.push_back(p);
  }
  rover("r_stop", stop);
  // Destroyed: the hull slumps and rolls on its side.
  std::vector<Pose> wreck;
  for (int f = 0; f <= 4; ++f) {
    Pose p = still();
    p.axis[0] = 0;
    p.angle[0] = 0.5f * static_cast<float>(f) / 4.0f;
    p.shift[0][2] = -8.0f * static_cast<float>(f) / 4.0f;
    wreck.push_back(p);
  }
  rover("r_die", wreck);
}

// ---- Shadows: a dark oval on the ground under the figure.
void Shadows() {
  auto shadow = [](float half_x, float half_y) {
    Geometry g;
    g.Add(-half_x, -half_y, 0, 0, 0);
    g.Add(half_x, -half_y, 0, 1, 0);
    g.Add(half_x, half_y, 0, 1, 1);
    g.Add(-half_x, half_y, 0, 0, 1);
    g.Face({0, 1, 2, 3}, 0);
    return model_file::SingleMeshModel(g.vertices, g.polygons, "shadow_t_.bmp");
  };
  Save("mesh/shadow_avatar.msh", shadow(40, 50));
  Save("mesh/shadow_rover.msh", shadow(90, 70));
  Save("mesh/shadow_j.msh", shadow(30, 30));
}

// ---- Buildings, one shape per kind, each within the 500 by 500 square it stands on. A building's
// collision file holds its footprint and no box: the client takes its boxes from the model's parts
// (a solid box round each part, a door zone round the part named "door", the paddock over the part
// named "paddock"), so that what blocks, what lets in and where things are built lie where the
// model draws them.
enum BuildingSkin { kWall, kRoof, kMetal, kGlow };

// A paddock: a floor plate (x cx - hx to cx + hx, y cy - hy to cy + hy, 4 thick) with a glowing
// post, 8 wide and 80 tall, inside each of its corners.
Node Paddock(float cx, float cy, float hx, float hy) {
  Node pad{"paddock", 0, 0, 0, 0, {{cx, cy, 2, hx, hy, 2, kMetal}}, {}};
  for (float sx : {-1.0f, 1.0f})
    for (float sy : {-1.0f, 1.0f}) pad.boxes.push_back({cx + sx * (hx - 4), cy + sy * (hy - 4), 40, 4, 4, 40, kGlow});
  return pad;
}

struct BuildingShape {
  const char* name;
  std::vector<Node> parts;  // the root first
};

// The root part of a building: its boxes and prisms.
Node Body(std::vector<Box> boxes, std::vector<Prism> prisms = {}) {
  return {"building", -1, 0, 0, 0, std::move(boxes), std::move(prisms)};
}

void Buildings() {
  const std::vector<Skin> skins = {{"wall.bmp"}, {"roof.bmp"}, {"dark_metal.bmp"}, {"glow.bmp", 1, 0.3f}};
  // The factories' hall and lab and the warehouse stand back from their paddock, a pad 300 by 120
  // along their front.
  const std::vector<BuildingShape> shapes = {
      // A stepped tower with a glowing crown, its door in the middle of its west face, taller than
      // an avatar, and its pad along its east face, where the camp's rovers come home.
      {"b_nerve", {Body({{-60, 0, 150, 140, 200, 150, kWall}, {-60, 0, 350, 90, 130, 50, kWall, 0.8f}},
                        {{-60, 0, 450, 60, 30, 100, 8, 2, kGlow}}),
                   {"door", 0, 0, 0, 0, {{-204, 0, 130, 6, 60, 130, kMetal}}, {}},
                   Paddock(165, 0, 75, 200)}},
      // A hall with two chimneys.
      {"b_factory", {Body({{0, -50, 80, 190, 150, 80, kWall}, {0, -50, 170, 190, 150, 10, kRoof, 0.9f}},
                          {{-100, 0, 230, 20, 16, 140, 6, 2, kMetal}, {-40, 0, 230, 20, 16, 140, 6, 2, kMetal}}),
                     Paddock(0, 180, 150, 60)}},
      // A block under a dome.
      {"b_lab", {Body({{0, -50, 60, 170, 150, 60, kWall}}, {{0, -50, 170, 130, 40, 100, 10, 2, kRoof}}),
                 Paddock(0, 180, 150, 60)}},
      // A low shed beside its pad, where rovers are built.
      {"b_yard", {Body({{-120, 0, 60, 110, 220, 60, kWall}, {-120, 0, 126, 116, 226, 6, kRoof}}),
                  Paddock(125, 0, 115, 200)}},
      // A long warehouse standing back from its pad, where what it stores is loaded.
      {"b_store", {Body({{0, -50, 70, 210, 130, 70, kWall}, {0, -50, 150, 214, 134, 10, kRoof, 0.6f}}),
                   Paddock(0, 180, 150, 60)}},
      // A derrick over a glowing pool.
      {"b_well", {Body({{0, 0, 10, 150, 150, 10, kMetal}},
                       {{0, 0, 200, 110, 20, 380, 4, 2, kMetal}, {0, 0, 30, 70, 70, 20, 8, 2, kGlow}})}},
      // A tall tank.
      {"b_silo", {Body({}, {{0, 0, 170, 130, 130, 340, 10, 2, kWall}, {0, 0, 370, 130, 40, 60, 10, 2, kRoof}})}},
      // A base with a gun.
      {"b_turret", {Body({{0, 0, 50, 110, 110, 50, kMetal, 0.7f}, {0, 0, 130, 50, 50, 30, kWall}},
                         {{90, 0, 140, 10, 8, 120, 6, 0, kMetal}})}},
      // A stretch of wall with posts.
      {"b_wall", {Body({{0, 0, 90, 200, 24, 90, kWall, 0.9f}, {-190, 0, 110, 30, 34, 110, kMetal},
                        {190, 0, 110, 30, 34, 110, kMetal}})}},
      // A gate over its pad, where what a teleport carries stands: two pillars, each a part that
      // blocks where it stands, and a lintel high over the pad.
      {"b_teleport", {Body({{0, 150, 155, 30, 30, 155, kWall}}),
                      {"pillar", 0, 0, 0, 0, {{0, -150, 155, 30, 30, 155, kWall}}, {}},
                      {"lintel", 0, 0, 0, 0, {{0, 0, 320, 40, 190, 20, kGlow}}, {}},
                      Paddock(0, 0, 190, 116)}},
      // A flat disc.
      {"b_mine", {Body({}, {{0, 0, 8, 50, 40, 16, 8, 2, kMetal}, {0, 0, 20, 10, 6, 8, 6, 2, kGlow}})}},
      // A spiked pylon.
      {"b_chaos", {Body({{0, 0, 60, 120, 120, 60, kMetal, 0.6f}}, {{0, 0, 220, 60, 4, 200, 5, 2, kGlow}})}},
      // A tall mast with a lookout.
      {"b_tower", {Body({{0, 0, 520, 70, 70, 30, kWall}, {0, 0, 560, 80, 80, 8, kRoof}},
                        {{0, 0, 250, 60, 30, 500, 6, 2, kMetal}})}},
  };
  for (const BuildingShape& s : shapes) {
    Save(std::string("mesh/") + s.name + ".msh", BuildModel(s.parts, skins));
    CollisionFile(s.name, {});
  }
}

// ---- The effects' pictures and meshes. Black is see-through in the "_t_" pictures.
void Effects() {
  auto radial = [](Colour inner, Colour outer, float edge, float spikes) {
    return Bitmap(32, 32, [=](int x, int y) {
      const float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 15.5f;
      const float d = std::hypot(dx, dy) / 15.5f;
      const float a = std::atan2(dy, dx);
      const float reach = edge * (1.0f + spikes * std::cos(5.0f * a));
      if (d > reach) return 0u;
      return Pack(Mix(inner, outer, d / reach)) | 0x010101u;  // never pure black inside
    });
  };
  Save("bmp/fx_flash_t_.bmp", radial({255, 255, 220}, {255, 170, 40}, 0.8f, 0.25f));
  Save("bmp/fx_spark_t_.bmp", radial({255, 240, 160}, {240, 110, 20}, 0.5f, 0.0f));
  Save("bmp/fx_fire1_t_.bmp", radial({255, 230, 120}, {220, 60, 10}, 0.9f, 0.15f));
  Save("bmp/fx_fire2_t_.bmp", radial({255, 160, 60}, {150, 30, 10}, 1.0f, 0.2f));
  Save("bmp/fx_smoke_t_.bmp", Bitmap(32, 32, [](int x, int y) {
         const float d = std::hypot(static_cast<float>(x) - 15.5f, static_cast<float>(y) - 15.5f) / 15.5f;
         const float n = Fractal(x, y, 32, 4, 21, 2);
         if (d > 0.6f + 0.4f * n) return 0u;
         return Pack(Mix({150, 150, 146}, {80, 80, 84}, d)) | 0x010101u;
       }));
  Save("bmp/fx_ring_t_.bmp", Bitmap(32, 32, [](int x, int y) {
         const float d = std::hypot(static_cast<float>(x) - 15.5f, static_cast<float>(y) - 15.5f) / 15.5f;
         if (d < 0.6f || d > 0.95f) return 0u;
         return Pack(Mix({200, 255, 255}, {40, 140, 255}, std::fabs(d - 0.78f) * 5.0f)) | 0x010101u;
       }));
  Save("bmp/fx_hit_t_.bmp", radial({255, 40, 30}, {150, 0, 0}, 1.0f, 0.3f));
  Save("bmp/fx_heal_t_.bmp", Bitmap(32, 32, [](int x, int y) {
         const bool bar = (std::abs(x - 16) < 4 && y > 5 && y < 27) || (std::abs(y - 16) < 4 && x > 5 && x < 27);
         return bar ? 0x40f060u : 0u;
       }));
  Save("bmp/fx_dust_t_.bmp", radial({190, 170, 130}, {120, 100, 70}, 0.7f, 0.1f));
  Save("bmp/fx_trail.bmp", Bitmap(16, 16, [](int x, int) {
         return Pack(Mix({255, 250, 200}, {255, 140, 40}, static_cast<float>(std::abs(x - 8)) / 8.0f));
       }));
  // A shock ring lying flat and a column of light, for the expanding-mesh effects.
  Save("mesh/fx_ring.msh", BuildModel({{"ring", -1, 0, 0, 0, {}, {{0, 0, 2, 10, 10, 2, 12, 2, 0}}}},
                                      {{"fx_ring_t_.bmp", 1, 0, 0, 0.8f}}));
  Save("mesh/fx_beam.msh", BuildModel({{"beam", -1, 0, 0, 0, {}, {{0, 0, 100, 20, 14, 200, 8, 2, 0}}}},
                                      {{"glow.bmp", 1, 0, 0, 0.6f}}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvan_make_world FOLDER\n");
    return 2;
  }
  g_folder = argv[1];
  Ground();
  Sky();
  Avatar();
  Weapons();
  Rover();
  Shadows();
  Buildings();
  Effects();
  return g_ok ? 0 : 1;
}
