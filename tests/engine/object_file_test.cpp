// The object and animation file reader: the fixtures read through the default file callbacks, a
// file inside a container, the texture name rules, and every malformed file refused with
// kGeCantParseFile: each prefix and byte flips of every fixture, and one file for each check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "engine/ae_animation.h"
#include "engine/ge_assets.h"
#include "engine/ge_errors.h"
#include "engine/ge_files.h"
#include "engine/ge_mesh_merge.h"
#include "engine/ge_object.h"
#include "engine/ge_object_file.h"
#include "engine/ge_texture_table.h"
#include "engine_fixture.h"
#include "mesh_fixtures.h"
#include "tools/model_file_writer.h"

namespace engine_test {
namespace {

using model_file::Bytes;
using model_file::Writer;

const std::string kFixtures = std::string(KORVAN_FIXTURES_DIR) + "/engine/";

Bytes Load(const std::string& path) {
  Bytes bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  return bytes;
}

// Files in memory, each opened at its own base position, like a file inside an archive.
struct MemoryFile {
  const Bytes* bytes;
  size_t position;
};
std::map<std::string, std::pair<Bytes, size_t>> g_files;

int32_t MemoryOpen(const char* name, int32_t mode, void** handle) {
  auto it = g_files.find(name);
  if (it == g_files.end() || mode != kGeFileRead) return kGeCantOpenFile;
  *handle = new MemoryFile{&it->second.first, it->second.second};
  return kGeNoError;
}

int32_t MemoryControl(void* handle, int32_t operation, int32_t* value) {
  auto* file = static_cast<MemoryFile*>(handle);
  switch (operation) {
    case kGeFileClose:
      delete file;
      return kGeNoError;
    case kGeFileSize:
      *value = static_cast<int32_t>(file->bytes->size());
      return kGeNoError;
    case kGeFileSeekSet:
      file->position = static_cast<size_t>(*value);
      return kGeNoError;
    case kGeFileTell:
      *value = static_cast<int32_t>(file->position);
      return kGeNoError;
    default:
      return kGeIndexOutOfRange;
  }
}

int32_t MemoryRead(void* handle, int32_t, int32_t count, void* buffer) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (file->position + static_cast<size_t>(count) > file->bytes->size()) return kGeCantReadFromFile;
  std::memcpy(buffer, file->bytes->data() + file->position, static_cast<size_t>(count));
  file->position += static_cast<size_t>(count);
  return kGeNoError;
}

class ObjectFileTest : public EngineTest {
 protected:
  void TearDown() override {
    g_files.clear();
    EngineTest::TearDown();
  }
  void UseMemoryFiles() { ASSERT_EQ(geSetFileCallbacks(MemoryOpen, MemoryControl, MemoryRead), kGeNoError); }

  // Reads `bytes` as an object file; the object (when one was made) is kept for the checks.
  int32_t ReadObject(const Bytes& bytes, size_t base = 0, const Bytes& before = {}) {
    Bytes file = before;
    file.insert(file.end(), bytes.begin(), bytes.end());
    g_files["model.msh"] = {file, base};
    DropObject();
    return geReadAssetFile(&object_, "model.msh");
  }
  int32_t ReadAnimation(const Bytes& bytes) {
    g_files["motion.anm"] = {bytes, 0};
    DropAnimation();
    return aeReadAnimationFile("motion.anm", &animation_);
  }
  void DropObject() {
    if (object_) {
      EXPECT_EQ(geDestroyObject(object_), kGeNoError);
    }
    object_ = nullptr;
  }
  void DropAnimation() {
    if (animation_) {
      EXPECT_EQ(aeDestroyAnimation(animation_), kGeNoError);
    }
    animation_ = nullptr;
  }
  void TearDownObjects() {
    DropObject();
    DropAnimation();
  }
  ~ObjectFileTest() override = default;

  std::string TextureOf(geMesh* mesh, int32_t material) {
    const geTexture* texture = mesh->materials[material]->texture;
    return texture && texture->name ? texture->name : "";
  }

  geObject* object_ = nullptr;
  aeAnimation* animation_ = nullptr;
};

// A one-mesh model: a triangle with one material named `texture`; `change` edits the chunks
// before the file is written.
Bytes OneMesh(const std::function<void(Writer&, uint32_t node)>& change = nullptr, const std::string& texture = "") {
  Writer w;
  uint32_t node = w.Reserve(model_file::kNode);
  uint32_t v = w.AddVertices({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}});
  model_file::Material m;
  m.texture = texture;
  uint32_t mat = w.AddMaterials({m});
  model_file::Polygon p;
  p.corners = {0, 1, 2};
  uint32_t poly = w.AddPolygons(model_file::kPolygons, {p});
  w.SetNode(node, v, poly, mat, {});
  w.AddObject(node);
  if (change) change(w, node);
  return w.Build();
}

TEST_F(ObjectFileTest, TreeFixtureReadsThroughTheDefaultCallbacks) {
  const std::string path = kFixtures + "tree.msh";
  ASSERT_EQ(geSetAssetCategoryLogging(1, 1), kGeNoError);
  ASSERT_EQ(geReadAssetFile(&object_, path.c_str()), kGeNoError);
  EXPECT_EQ(object_->meshCount, 4);
  // Depth first: root 0, A 1, A1 2, B 3, whatever order the chunks were written in.
  EXPECT_EQ(Names(object_), (std::vector<std::string>{"", "A", "", "B"}));
  std::vector<geMesh*> meshes = MeshList(object_);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(meshes[static_cast<size_t>(i)]->index, i);
  geMesh *root = meshes[0], *a = meshes[1], *b = meshes[3];
  // Materials: an untextured one keeps its colour, textured ones turn white and keep a name with
  // a texture extension as it is.
  EXPECT_FLOAT_EQ(root->materials[0]->color[0], 0.5f);
  EXPECT_EQ(root->materials[0]->texture, nullptr);
  EXPECT_EQ(TextureOf(root, 1), "wall.bmp");
  EXPECT_EQ(root->materials[1]->color[1], 1.0f);
  EXPECT_EQ(TextureOf(a, 0), "ROCK.TGA");
  // A 0x10008 polygon keeps its corner pairs; a 0x1000A polygon gets no second texture.
  ASSERT_NE(a->polygons[0]->cornerUVs, nullptr);
  EXPECT_FLOAT_EQ(a->polygons[0]->cornerUVs[2]->u, 0.75f);
  EXPECT_EQ(b->polygons[0]->secondTexture, nullptr);
  ASSERT_NE(b->polygons[0]->cornerUVs, nullptr);
  EXPECT_EQ(root->polygons[0]->cornerUVs, nullptr);
  // A is raised by 2: its vertices lie 2 units up in the object.
  float box[6];
  ASSERT_EQ(geGetMeshWorldBoundingBox(a, nullptr, box), kGeNoError);
  EXPECT_FLOAT_EQ(box[1], 2.0f);
  EXPECT_TRUE(object_->orientationSet);
  geAssetCategoryTable* table = nullptr;
  geGetAssetCategories(&table);
  ASSERT_EQ(table->categories[1]->names->count, 1);
  EXPECT_STREQ(static_cast<char*>(table->categories[1]->names->first->item), path.c_str());
  TearDownObjects();
}

// A model whose child quad lies within a float's range in its own frame reads; merged, its placement
// (a scale of 2) takes the fourth corner, at y = 3e38, past that range: the merge fails and the
// model stays as it was read, two meshes, the child's corner where the file put it.
TEST_F(ObjectFileTest, AModelThatCannotMergeStaysAsItWasRead) {
  ASSERT_EQ(geReadAssetFile(&object_, (kFixtures + "far.msh").c_str()), kGeNoError);
  ASSERT_EQ(object_->meshCount, 2);
  EXPECT_EQ(geMergeObjectMeshes(object_), kGePolygonHasNoArea);
  ASSERT_EQ(object_->meshCount, 2);
  EXPECT_EQ(Names(object_), (std::vector<std::string>{"", "far"}));
  const geMesh* far = MeshList(object_)[1];
  ASSERT_EQ(far->vertexCount, 4);
  EXPECT_EQ(far->vertices[3].y, 3e38f);
  EXPECT_EQ(far->polygonCount, 1);
  TearDownObjects();
}

TEST_F(ObjectFileTest, AnimationFixtureReadsFramesKeysNameAndUserData) {
  ASSERT_EQ(geSetAssetCategoryLogging(2, 1), kGeNoError);
  const std::string path = kFixtures + "walk.anm";
  ASSERT_EQ(aeReadAnimationFile(path.c_str(), &animation_), kGeNoError);
  EXPECT_EQ(animation_->frameCount, 3);
  EXPECT_EQ(animation_->keyCount, 6);
  EXPECT_STREQ(animation_->name, "walk");
  ASSERT_EQ(animation_->userDataSize, 7);
  EXPECT_EQ(std::memcmp(animation_->userData, "speed=2", 7), 0);
  const aeFrame& frame = animation_->frames[2];
  EXPECT_EQ(frame.index, 2);
  EXPECT_EQ(frame.mask, 0xffffffffu);
  ASSERT_EQ(frame.keyCount, 2);
  EXPECT_EQ(frame.keys[0].type, 0);
  EXPECT_FLOAT_EQ(static_cast<float*>(frame.keys[0].data)[10], 2.0f);  // translation y
  EXPECT_EQ(frame.keys[1].mesh, 1);
  EXPECT_EQ(frame.keys[1].type, 2);
  EXPECT_FLOAT_EQ(static_cast<float*>(frame.keys[1].data)[3], 0.866025f);
  geAssetCategoryTable* table = nullptr;
  geGetAssetCategories(&table);
  EXPECT_EQ(table->categories[2]->names->count, 1);
  TearDownObjects();
}

TEST_F(ObjectFileTest, FileInsideAContainerReadsTheSame) {
  UseMemoryFiles();
  const Bytes tree = Load(kFixtures + "tree.msh");
  ASSERT_FALSE(tree.empty());
  const Bytes junk(37, 0xEE);
  ASSERT_EQ(ReadObject(tree, junk.size(), junk), kGeNoError);
  EXPECT_EQ(Names(object_), (std::vector<std::string>{"", "A", "", "B"}));
  TearDownObjects();
}

TEST_F(ObjectFileTest, LastObjectChunkCounts) {
  UseMemoryFiles();
  Bytes file = OneMesh([](Writer& w, uint32_t node) {
    // The first object chunk names a root far beyond the node bound; the second the real one.
    w.AddObject(9999);
    w.AddObject(node);
  });
  EXPECT_EQ(ReadObject(file), kGeNoError);
  file = OneMesh([](Writer& w, uint32_t) { w.AddObject(9999); });
  EXPECT_EQ(ReadObject(file), kGeCantParseFile);
  TearDownObjects();
}

TEST_F(ObjectFileTest, TextureNamesGetAnExtensionOrAreRefused) {
  UseMemoryFiles();
  struct Case {
    std::string name;
    int32_t result;
    std::string texture;
  } cases[] = {
      {"wall", kGeStringTooLong, ""},
      {"wall.pcx", kGeNoError, "wall.pcx.bmp"},
      {"WALL.TGA", kGeNoError, "WALL.TGA"},
      {"wall.Bmp", kGeNoError, "wall.Bmp"},
      {"wall.bmpx", kGeStringTooLong, ""},
      {"dir.x\\wall", kGeStringTooLong, ""},
      // 31 characters and ".bmp" still fit the material's name; 32 do not.
      {std::string(27, 'n') + ".pcx", kGeNoError, std::string(27, 'n') + ".pcx.bmp"},
      {std::string(28, 'n') + ".pcx", kGeCantParseFile, ""},
      // A full field without a terminator is cut at 33 characters.
      {std::string(33, 'm') + ".bmp", kGeStringTooLong, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadObject(OneMesh(nullptr, c.name)), c.result);
    if (c.result == kGeNoError) {
      EXPECT_EQ(TextureOf(object_->root, 0), c.texture);
    }
  }
  TearDownObjects();
}

TEST_F(ObjectFileTest, NamesAreBoundedByTheirChunk) {
  UseMemoryFiles();
  // A name chunk without a terminator ends with its chunk.
  ASSERT_EQ(ReadObject(OneMesh([](Writer& w, uint32_t node) {
              uint32_t name = w.AddName("hull", false);
              auto& bytes = w.entries[node].bytes;
              model_file::PatchU32(bytes, bytes.size() - 4, name);
            })),
            kGeNoError);
  EXPECT_STREQ(object_->root->name, "hull");
  // An empty name chunk is an empty name.
  ASSERT_EQ(ReadObject(OneMesh([](Writer& w, uint32_t node) {
              uint32_t name = w.Add(model_file::kName, {});
              auto& bytes = w.entries[node].bytes;
              model_file::PatchU32(bytes, bytes.size() - 4, name);
            })),
            kGeNoError);
  EXPECT_STREQ(object_->root->name, "");
  // A node of exactly 156 + 4C bytes has no name.
  ASSERT_EQ(ReadObject(OneMesh([](Writer& w, uint32_t node) { w.entries[node].bytes.resize(156); })), kGeNoError);
  EXPECT_EQ(object_->root->name, nullptr);
  TearDownObjects();
}

// Every check of the reader, each on a file that is whole but for one thing.
TEST_F(ObjectFileTest, MalformedObjectFilesAreRefused) {
  UseMemoryFiles();
  using Change = std::function<void(Writer&, uint32_t)>;
  auto at = [](uint32_t entry, size_t offset, uint32_t value) -> Change {
    return [=](Writer& w, uint32_t) { model_file::PatchU32(w.entries[entry].bytes, offset, value); };
  };
  // Entries of OneMesh: 0 node, 1 vertices, 2 materials, 3 polygons, 4 object.
  const std::pair<const char*, Change> cases[] = {
      {"bad magic", nullptr},
      {"no object chunk", [](Writer& w, uint32_t) { w.entries[4].kind = 0x77; }},
      {"object chunk too long", [](Writer& w, uint32_t) { w.entries[4].bytes.resize(12); }},
      {"axis order too short", [](Writer& w, uint32_t) { w.AddAxisOrder(0, 1, 2); w.entries.back().bytes.resize(8); }},
      {"root at the node bound", [](Writer& w, uint32_t) { w.nodeBound = 0; }},
      {"root beyond the directory", [](Writer& w, uint32_t) { w.nodeBound = 0xffffffff; w.entries[4].bytes[4] = 200; }},
      {"node too short for its children", at(0, 24, 3)},
      {"node with a partial name word", [](Writer& w, uint32_t n) { w.entries[n].bytes.resize(158); }},
      {"child beyond the directory", [](Writer& w, uint32_t n) { w.SetNode(n, 1, 3, 2, {77}); }},
      {"node its own child", [](Writer& w, uint32_t n) { w.SetNode(n, 1, 3, 2, {n}); }},
      {"name beyond the directory", [](Writer& w, uint32_t n) { w.SetNode(n, 1, 3, 2, {}, model_file::kIdentity, model_file::kIdentity, 90); }},
      {"vertex entry of another kind", at(0, 4, 2)},
      {"vertex entry beyond the directory", at(0, 4, 1000)},
      {"vertex count beyond the chunk", at(1, 0, 4)},
      {"vertex count that wraps", at(1, 0, 0xCCCCCCCD)},
      {"material count beyond the chunk", at(2, 0, 2)},
      {"material entry of another kind", at(0, 20, 1)},
      {"polygon count beyond the chunk", at(3, 0, 2)},
      {"polygon entry of another kind", at(0, 12, 2)},
      {"vertex index out of range", at(3, 24, 3)},
      {"material index out of range", at(3, 32, 1)},
  };
  for (const auto& [what, change] : cases) {
    SCOPED_TRACE(what);
    Bytes file = OneMesh(change);
    if (!change) file[0] ^= 1;
    EXPECT_EQ(ReadObject(file), kGeCantParseFile);
    EXPECT_EQ(object_, nullptr) << "a refused file leaves an object behind";
  }
  // The directory itself: a chunk reaching past the end, a count beyond the file.
  Bytes file = OneMesh();
  model_file::PatchDirectory(file, 1, 2, static_cast<uint32_t>(file.size()));
  EXPECT_EQ(ReadObject(file), kGeCantParseFile);
  file = OneMesh();
  model_file::PatchDirectory(file, 1, 1, 0xFFFFFFF0u);
  EXPECT_EQ(ReadObject(file), kGeCantParseFile);
  file = OneMesh();
  model_file::PatchU32(file, file.size() - 12 * 5 - 12, 0x40000000);
  EXPECT_EQ(ReadObject(file), kGeCantParseFile);
  // Corner counts: more than four is unimplemented, fewer than three a plain polygon's size refusal.
  for (const auto& [corners, code] : {std::pair{5u, kGeUnimplemented}, {2u, kGeSizeOutOfRange}, {0u, kGeSizeOutOfRange}}) {
    SCOPED_TRACE(corners);
    EXPECT_EQ(ReadObject(OneMesh(at(3, 12, corners))), code);
  }
  // A cycle through a child: the root lists A, A lists the root.
  Writer w;
  uint32_t root = w.Reserve(model_file::kNode), a = w.Reserve(model_file::kNode);
  model_file::AddQuadMesh(w, root, "", {a});
  model_file::AddQuadMesh(w, a, "", {root});
  w.AddObject(root);
  EXPECT_EQ(ReadObject(w.Build()), kGeCantParseFile);
  TearDownObjects();
}

TEST_F(ObjectFileTest, MalformedAnimationFilesAreRefused) {
  UseMemoryFiles();
  auto animation = [](const std::function<void(Writer&)>& change) {
    Writer w;
    uint32_t k0 = w.AddKey(0, 2, {0, 0, 0, 1});
    uint32_t k1 = w.AddKey(1, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    uint32_t f0 = w.AddFrame({k0, k1}), f1 = w.AddFrame({k0, k1});
    w.AddFrameTable({f0, f1});
    if (change) change(w);
    return w.Build();
  };
  ASSERT_EQ(ReadAnimation(animation(nullptr)), kGeNoError);
  EXPECT_EQ(animation_->keyCount, 4);
  EXPECT_EQ(animation_->name, nullptr);
  EXPECT_EQ(animation_->userData, nullptr);
  // A short key chunk is taken with zeros after it.
  ASSERT_EQ(ReadAnimation(animation([](Writer& w) { w.entries[0].bytes.resize(20); })), kGeNoError);
  EXPECT_EQ(static_cast<float*>(animation_->frames[0].keys[0].data)[3], 0.0f);
  const std::pair<const char*, std::function<void(Writer&)>> cases[] = {
      {"no frame table", [](Writer& w) { w.entries[4].kind = 1; }},
      {"frame count beyond the table", [](Writer& w) { model_file::PatchU32(w.entries[4].bytes, 0, 3); }},
      {"frame beyond the directory", [](Writer& w) { model_file::PatchU32(w.entries[4].bytes, 8, 50); }},
      {"key count beyond the frame", [](Writer& w) { model_file::PatchU32(w.entries[2].bytes, 0, 3); }},
      {"key beyond the directory", [](Writer& w) { model_file::PatchU32(w.entries[2].bytes, 4, 9); }},
      {"key longer than its record", [](Writer& w) { w.entries[0].bytes.resize(60); }},
      {"key without a type", [](Writer& w) { w.entries[0].bytes.resize(6); }},
      {"key type without a size", [](Writer& w) { model_file::PatchU32(w.entries[0].bytes, 4, 3); }},
  };
  for (const auto& [what, change] : cases) {
    SCOPED_TRACE(what);
    Bytes file = animation(change);
    EXPECT_EQ(ReadAnimation(file), kGeCantParseFile);
    EXPECT_EQ(animation_, nullptr);
  }
  TearDownObjects();
}

// A node listed under two parents gives each place its own copy of the branch; shared branches
// that would multiply past the mesh bound are refused.
TEST_F(ObjectFileTest, SharedNodesAreCopiedAndBounded) {
  UseMemoryFiles();
  Writer w;
  uint32_t root = w.Reserve(model_file::kNode), a = w.Reserve(model_file::kNode);
  uint32_t name = w.AddName("A");
  model_file::AddQuadMesh(w, root, "", {a, a});
  model_file::AddQuadMesh(w, a, "", {}, model_file::kIdentity, name);
  w.AddObject(root);
  ASSERT_EQ(ReadObject(w.Build()), kGeNoError);
  EXPECT_EQ(Names(object_), (std::vector<std::string>{"", "A", "A"}));
  std::vector<geMesh*> meshes = MeshList(object_);
  ASSERT_EQ(meshes.size(), 3u);
  EXPECT_NE(meshes[1], meshes[2]);
  EXPECT_NE(meshes[1]->vertices, meshes[2]->vertices);
  // A chain of nodes, each listing the next twice: 13 would make 2^13 - 1 meshes, 12 make 4095.
  auto chain = [](size_t length) {
    Writer c;
    std::vector<uint32_t> nodes;
    for (size_t i = 0; i < length; ++i) nodes.push_back(c.Reserve(model_file::kNode));
    for (size_t i = 0; i < length; ++i) {
      std::vector<uint32_t> children;
      if (i + 1 < length) children = {nodes[i + 1], nodes[i + 1]};
      model_file::AddQuadMesh(c, nodes[i], "", children);
    }
    c.AddObject(nodes[0]);
    return c.Build();
  };
  EXPECT_EQ(ReadObject(chain(13)), kGeCantParseFile);
  ASSERT_EQ(ReadObject(chain(12)), kGeNoError);
  EXPECT_EQ(object_->meshCount, 4095);
  TearDownObjects();
}

// Frames sharing a frame chunk, and keys sharing a key chunk, each get their own keys.
TEST_F(ObjectFileTest, SharedFrameChunksAreCopied) {
  UseMemoryFiles();
  Writer w;
  uint32_t k0 = w.AddKey(0, 2, {0, 0, 0, 1});
  uint32_t f0 = w.AddFrame({k0, k0});
  w.AddFrameTable({f0, f0, f0});
  ASSERT_EQ(ReadAnimation(w.Build()), kGeNoError);
  EXPECT_EQ(animation_->frameCount, 3);
  EXPECT_EQ(animation_->keyCount, 6);
  for (int32_t f = 0; f < 3; ++f) {
    EXPECT_EQ(animation_->frames[f].index, f);
    ASSERT_EQ(animation_->frames[f].keyCount, 2);
    EXPECT_FLOAT_EQ(static_cast<float*>(animation_->frames[f].keys[1].data)[3], 1.0f);
  }
  EXPECT_NE(animation_->frames[0].keys, animation_->frames[1].keys);
  EXPECT_NE(animation_->frames[0].keys[0].data, animation_->frames[0].keys[1].data);
  TearDownObjects();
}

// A file that cannot tell its size and names 2^28 + 1 keys in one frame, all sharing key chunk 0:
// the key records would take 2^32 + 16 bytes. The reader refuses the frame from its directory
// entry without reading it or allocating for it.
struct UnsizedFile {
  Bytes bytes;  // what lies past these bytes reads as zeros
  size_t position = 0;
  size_t largest_read = 0;
};
UnsizedFile g_unsized;

int32_t UnsizedOpen(const char*, int32_t, void** handle) {
  g_unsized.position = 0;
  *handle = &g_unsized;
  return kGeNoError;
}
int32_t UnsizedControl(void*, int32_t operation, int32_t* value) {
  switch (operation) {
    case kGeFileClose:
      return kGeNoError;
    case kGeFileSeekSet:
      g_unsized.position = static_cast<size_t>(*value);
      return kGeNoError;
    case kGeFileTell:
      *value = static_cast<int32_t>(g_unsized.position);
      return kGeNoError;
    default:
      return kGeIndexOutOfRange;  // the size is not told
  }
}
int32_t UnsizedRead(void*, int32_t, int32_t count, void* buffer) {
  const size_t n = static_cast<size_t>(count);
  g_unsized.largest_read = std::max(g_unsized.largest_read, n);
  auto* out = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < n; ++i) {
    const size_t at = g_unsized.position + i;
    out[i] = at < g_unsized.bytes.size() ? g_unsized.bytes[at] : 0;
  }
  g_unsized.position += n;
  return kGeNoError;
}

TEST_F(ObjectFileTest, KeyCountsAreCheckedBeforeAllocating) {
  ASSERT_EQ(geSetFileCallbacks(UnsizedOpen, UnsizedControl, UnsizedRead), kGeNoError);
  const uint32_t keys = (1u << 28) + 1;
  Writer w;
  w.AddKey(0, 2, {0, 0, 0, 1});          // entry 0: every zero key entry names it
  uint32_t frame = w.AddFrame({});      // entry 1: the key count, then zeros
  model_file::PatchU32(w.entries[frame].bytes, 0, keys);
  w.AddFrameTable({frame});
  Bytes file = w.Build();
  // The directory gives the frame chunk the size its keys need; what follows its count word are
  // the file's other bytes, then zeros.
  model_file::PatchDirectory(file, frame, 2, 4 + 4 * keys);
  g_unsized.bytes = file;
  g_unsized.largest_read = 0;
  aeAnimation* animation = nullptr;
  EXPECT_EQ(aeReadAnimationFile("huge.anm", &animation), kGeCantParseFile);
  EXPECT_EQ(animation, nullptr);
  EXPECT_LT(g_unsized.largest_read, size_t{1} << 20);
}

// Every prefix of every fixture is refused; byte flips give a model or a refusal, never a read
// outside the file or the records (the sanitizers watch every run).
TEST_F(ObjectFileTest, PrefixesAndByteFlipsOfEveryFixture) {
  UseMemoryFiles();
  for (const char* name : {"tree.msh", "strip.msh", "walk.anm"}) {
    SCOPED_TRACE(name);
    const Bytes whole = Load(kFixtures + name);
    ASSERT_FALSE(whole.empty());
    const bool is_animation = std::string(name).ends_with(".anm");
    auto read = [&](const Bytes& file) {
      int32_t result = is_animation ? ReadAnimation(file) : ReadObject(file);
      TearDownObjects();
      return result;
    };
    ASSERT_EQ(read(whole), kGeNoError);
    for (size_t length = 0; length < whole.size(); ++length)
      ASSERT_EQ(read(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length))), kGeCantParseFile)
          << "prefix of " << length;
    int models = 0;
    for (size_t at = 0; at < whole.size(); ++at) {
      for (uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
        Bytes flipped = whole;
        flipped[at] ^= mask;
        int32_t result = read(flipped);
        // Besides 25: a texture name that lost its extension (11), a polygon that lost its area (74),
        // a corner count above four (53) or below three (9).
        const bool allowed = result == kGeNoError || result == kGeCantParseFile ||
                             (!is_animation && (result == kGeStringTooLong || result == kGePolygonHasNoArea ||
                                                result == kGeUnimplemented || result == kGeSizeOutOfRange));
        ASSERT_TRUE(allowed) << "byte " << at << " ^ " << int{mask} << " gave " << result;
        models += result == kGeNoError;
      }
    }
    EXPECT_GT(models, 0);  // flips in unread bytes and in values still give a model
  }
}

}  // namespace
}  // namespace engine_test
