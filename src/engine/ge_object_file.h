#pragma once
// The engine's object and animation files: one chunked little-endian container. A file starts
// with the magic 0x1234abcd and the offset of its chunk directory; the directory lists every chunk
// by kind, offset and size, and chunks name each other by their entry number in the directory.
// Both readers go through the engine's file callbacks, so files may also come from archives.
//
// The files are outside input: every count, size, offset and entry number is checked before use,
// and a file that does not hold together is refused with kGeCantParseFile.
#include <cstdint>

struct geObject;
struct aeAnimation;

constexpr uint32_t kGeObjectFileMagic = 0x1234abcd;

// Chunk kinds of object files.
constexpr uint32_t kGeChunkObject = 0x10001;
constexpr uint32_t kGeChunkVertices = 0x10003;
constexpr uint32_t kGeChunkPolygons = 0x10004;
constexpr uint32_t kGeChunkMaterials16 = 0x10005;
constexpr uint32_t kGeChunkAxisOrder = 0x10007;
constexpr uint32_t kGeChunkPolygonsUV = 0x10008;
constexpr uint32_t kGeChunkMaterials36 = 0x10009;
constexpr uint32_t kGeChunkPolygonsUV2 = 0x1000A;
// Chunk kinds of animation files.
constexpr uint32_t kAeChunkFrameTable = 0x20001;
constexpr uint32_t kAeChunkName = 0x20002;
constexpr uint32_t kAeChunkUserData = 0x20005;

// A node chunk is 156 bytes and four per child, then optionally the entry of its name chunk.
constexpr uint32_t kGeNodeChunkSize = 156;
// The deepest mesh tree a file may hold.
constexpr int32_t kGeMaxNodeDepth = 256;
// The most meshes one object file may make: a node listed under several parents is read once
// for each place, so shared branches are bounded by this count.
constexpr int32_t kGeMaxFileMeshes = 4096;
// The most keys one animation file may make: a frame chunk or key chunk named by several frames
// is copied for each, so shared chunks are bounded by this count.
constexpr uint64_t kAeMaxFileKeys = uint64_t{1} << 20;

// Reads an object file into a new object (left in *out, partly built, when a failure comes after
// its creation). The name is recorded in asset category 1.
int32_t geReadAssetFile(geObject** out, const char* name);
// Reads an animation file; nothing is delivered on failure. The name is recorded in category 2.
int32_t aeReadAnimationFile(const char* name, aeAnimation** out);
