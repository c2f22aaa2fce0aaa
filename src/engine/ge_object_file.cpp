/*
 * Loads object trees and keyframe animations from chunk files through the engine's file callbacks.
 * A ChunkFile is opened, its directory is read, and from then on chunks are fetched by entry
 * number, so ReadDirectory has to come before everything that looks up an entry. For an object,
 * the last object chunk names the root node, and the nodes are read recursively, each through a
 * mesh builder, and linked into a tree that is added to the object at the end. For an animation, a
 * frame table leads to frame chunks and these to key chunks. Partly built results hang on the
 * object or animation early, so that the two public functions at the end can destroy them when a
 * read fails.
 */
#include "engine/ge_object_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/ae_animation.h"
#include "engine/ge_assets.h"
#include "engine/ge_errors.h"
#include "engine/ge_files.h"
#include "engine/ge_object.h"
#include "engine/ut_alloc.h"
#include "engine/ut_text.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes because words in a chunk need not be aligned, and takes them in the machine's
// own byte order. There is no bounds check: the caller must have made sure that at + 4 bytes are
// present.
uint32_t U32(const Bytes& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, sizeof(v));
  return v;
}

// Same precondition as U32; the bits are taken as they are, so infinities and NaNs pass through.
float F32(const Bytes& b, size_t at) {
  float v;
  std::memcpy(&v, b.data() + at, sizeof(v));
  return v;
}

struct Entry {
  uint32_t kind;
  uint64_t offset;  // absolute, P included
  uint32_t size;
};

// An open chunk file: the header, the directory and chunk reads, every one checked against the
// directory and, when the callbacks tell it, against the file's size.
class ChunkFile {
 public:
  // Runs on every way out of a reader, so early returns need no close of their own. The result of
  // closing is dropped, since a destructor has nowhere to report it.
  ~ChunkFile() {
    if (handle_) {
      int32_t unused = 0;
      control_(handle_, kGeFileClose, &unused);
    }
  }

  // Takes the position after opening as the start of the chunk file, so one that begins inside a
  // larger file can be read too. Use it once per instance: a second call would overwrite the
  // handle without closing the first.
  int32_t Open(const char* name) {
    geFileOpenCallback open;
    geFileTransferCallback transfer;
    geGetFileCallbacks(&open, &control_, &transfer);
    transfer_ = transfer;
    int32_t result = open(name, kGeFileRead, &handle_);
    if (result != kGeNoError) {
      // The destructor closes any non-null handle, so whatever a failed open left here is cleared.
      handle_ = nullptr;
      return result;
    }
    if (!handle_) return kGeNullPtrParam;
    int32_t position = 0;
    if ((result = control_(handle_, kGeFileTell, &position)) != kGeNoError) return result;
    base_ = static_cast<uint64_t>(position < 0 ? 0 : position);
    int32_t size = 0;
    // Callbacks that cannot tell the size leave the reads to find the end.
    if (control_(handle_, kGeFileSize, &size) == kGeNoError && size >= 0) {
      // The size is held as an absolute end, on the same scale as base_, and not as a length
      // counted from it.
      end_ = static_cast<uint64_t>(size);
      sized_ = true;
      if (end_ < base_) return kGeCantParseFile;
    }
    return kGeNoError;
  }

  // The header and the directory; entries of a non-zero size get P added to their offsets.
  int32_t ReadDirectory(uint32_t* nodeBound) {
    Bytes header;
    int32_t result = ReadAt(base_, 8, &header);
    if (result != kGeNoError) return result;
    if (U32(header, 0) != kGeObjectFileMagic) return kGeCantParseFile;
    // The directory offset counts from the start of the chunk file. With base_ 100 and a stored
    // word of 40, the count is read at 140 and the table at 144.
    const uint64_t directory = base_ + U32(header, 4);
    Bytes word;
    if ((result = ReadAt(directory, 4, &word)) != kGeNoError) return result;
    const uint64_t count = U32(word, 0);
    // The table is two words followed by 12 bytes per entry, so two entries take 32 bytes and the
    // second starts at byte 20. The product is computed in 64 bits because a 32-bit count times 12
    // can exceed 32 bits; the check below makes the later cast lossless.
    const uint64_t bytes = 12 * count + 8;
    // Without a known size the directory is still bounded, so a bad count cannot ask for gigabytes.
    if (bytes > (sized_ ? end_ : uint64_t{1} << 28)) return kGeCantParseFile;
    Bytes table;
    if ((result = ReadAt(directory + 4, static_cast<uint32_t>(bytes), &table)) != kGeNoError) return result;
    *nodeBound = U32(table, 0);
    // Grown only after the table was really read, so a count that the file cannot back allocates
    // no entries.
    entries_.resize(count);
    for (uint64_t i = 0; i < count; ++i) {
      Entry& e = entries_[i];
      e.kind = U32(table, 8 + 12 * i);
      e.offset = U32(table, 12 + 12 * i);
      e.size = U32(table, 16 + 12 * i);
      if (e.size != 0) e.offset += base_;
    }
    return kGeNoError;
  }

  size_t EntryCount() const { return entries_.size(); }
  // Entry numbers come straight from the file. Kind and Size index without a check, so call this
  // first; ReadChunk makes the check itself.
  bool Valid(uint32_t entry) const { return entry < entries_.size(); }
  uint32_t Kind(uint32_t entry) const { return entries_[entry].kind; }
  uint32_t Size(uint32_t entry) const { return entries_[entry].size; }

  // The last entry of a kind, or -1.
  int64_t Last(uint32_t kind) const {
    // Testing before decrementing lets the unsigned index reach 0 without wrapping, and an empty
    // directory skips the loop.
    for (size_t i = entries_.size(); i-- > 0;)
      if (entries_[i].kind == kind) return static_cast<int64_t>(i);
    return -1;
  }

  int32_t ReadChunk(uint32_t entry, Bytes* out) {
    if (!Valid(entry)) return kGeCantParseFile;
    return ReadAt(entries_[entry].offset, entries_[entry].size, out);
  }

 private:
  // Reads from an absolute position and replaces the contents of out. The sum is in 64 bits, so a
  // large offset plus a large size cannot wrap round and slip under the end.
  int32_t ReadAt(uint64_t position, uint32_t size, Bytes* out) {
    if (sized_ && position + size > end_) return kGeCantParseFile;
    // The seek callback takes its position through a signed 32-bit value, so anything beyond that
    // cannot be expressed.
    if (position > static_cast<uint64_t>(INT32_MAX)) return kGeCantParseFile;
    int32_t value = static_cast<int32_t>(position);
    int32_t result = control_(handle_, kGeFileSeekSet, &value);
    if (result != kGeNoError) return result;
    out->assign(size, 0);
    // An empty vector may have a null data pointer, so the transfer callback is not called for
    // zero bytes. The seek has already been made and can still fail.
    if (size == 0) return kGeNoError;
    return transfer_(handle_, kGeFileReadBytes, static_cast<int32_t>(size), out->data());
  }

  void* handle_ = nullptr;
  geFileControlCallback control_ = nullptr;
  geFileTransferCallback transfer_ = nullptr;
  uint64_t base_ = 0;
  uint64_t end_ = 0;
  bool sized_ = false;  // the callbacks told the file's size
  std::vector<Entry> entries_;
};

// A zero-terminated name that ends at its chunk at the latest.
// An empty chunk is an empty name.
int32_t ChunkName(const Bytes& chunk, std::vector<char>* out) {
  out->assign(chunk.begin(), std::find(chunk.begin(), chunk.end(), uint8_t{0}));
  out->push_back('\0');
  return kGeNoError;
}

// Fits a bounded name with ".bmp" appended where it has no texture extension into the field.
int32_t TextureName(const uint8_t* field, size_t limit, char* name) {
  // The field may lack a terminator, so the scan stops at limit. The name buffer needs room for
  // limit + 1 characters.
  size_t length = strnlen(reinterpret_cast<const char*>(field), limit);
  std::memcpy(name, field, length);
  name[length] = '\0';
  if (length == 0) return kGeNoError;
  char extension[4];
  int32_t result = geGetFileExtension(name, extension, 3);
  if (result != kGeNoError) return result;
  if (utEqualIgnoringCase(extension, "tga") || utEqualIgnoringCase(extension, "bmp")) return kGeNoError;
  // Four characters and the terminator must fit. "wood" becomes "wood.bmp", and a name with some
  // other extension also gets the suffix: "wood.pcx" becomes "wood.pcx.bmp".
  if (length + 4 >= static_cast<size_t>(kGeMaterialTextureName)) return kGeCantParseFile;
  std::memcpy(name + length, ".bmp", 5);
  return kGeNoError;
}

// Builds the mesh tree from node chunks. Create it after ReadDirectory, since open_ gets one flag
// per directory entry at construction, and use one reader for the whole tree, since the mesh count
// runs across all its nodes.
class ObjectReader {
 public:
  explicit ObjectReader(ChunkFile* file) : file_(file), open_(file->EntryCount(), 0) {}

  // A node listed under several parents is read again for each place (each mesh owns its own
  // copy); a node listed below itself would make the tree endless and is refused, and the
  // number of meshes bounds what shared branches can multiply to.
  int32_t ReadNode(uint32_t entry, int32_t depth, geMesh** out) {
    if (!file_->Valid(entry) || open_[entry] || depth > kGeMaxNodeDepth) return kGeCantParseFile;
    // The count never goes down. Depth alone would not bound the work: if each of 20 levels lists
    // the next one twice, the lowest node is read 2^20 times.
    if (++meshes_ > kGeMaxFileMeshes) return kGeCantParseFile;
    open_[entry] = 1;
    const int32_t result = ReadOpenNode(entry, depth, out);
    // Cleared on failure as well as success, so the flags mark just the current path and a sibling
    // branch may use the same node again.
    open_[entry] = 0;
    return result;
  }

 private:
  // Reads geometry first, then matrices and name, then the children. out is written only at the
  // very end; on failure the mesh made so far is destroyed here and the caller gets nothing to
  // clean up.
  int32_t ReadOpenNode(uint32_t entry, int32_t depth, geMesh** out) {
    Bytes node;
    int32_t result = file_->ReadChunk(entry, &node);
    if (result != kGeNoError) return result;
    if (node.size() < kGeNodeChunkSize) return kGeCantParseFile;
    const uint64_t children = U32(node, 24);
    // Child entry numbers follow the fixed part, four bytes each, and an optional name word
    // follows them. The 64-bit sum keeps a huge child count from wrapping below the chunk's size.
    const uint64_t listed = kGeNodeChunkSize + 4 * children;
    if (node.size() < listed) return kGeCantParseFile;
    // A name word that does not fit whole is no name word.
    if (node.size() > listed && node.size() < listed + 4) return kGeCantParseFile;

    geMeshBuilder* builder = nullptr;
    if ((result = geCreateMeshBuilder(&builder)) != kGeNoError) return result;
    int32_t vertices = 0, materials = 0;
    // The order matters: polygons refer to vertices and materials by number, and ReadPolygons
    // needs both counts to check those numbers.
    if ((result = ReadVertices(U32(node, 4), builder, &vertices)) != kGeNoError ||
        (result = ReadMaterials(U32(node, 20), builder, &materials)) != kGeNoError ||
        (result = ReadPolygons(U32(node, 12), builder, vertices, materials)) != kGeNoError) {
      geDestroyMeshBuilder(builder);
      return result;
    }
    geMesh* mesh = nullptr;
    if ((result = geBuildMesh(builder, &mesh)) != kGeNoError) return result;
    // Both matrices are 16 consecutive floats: the local one fills bytes 28 to 91 of the node, the
    // pose one bytes 92 to 155.
    for (int i = 0; i < 16; ++i) {
      mesh->local->m[i] = F32(node, 28 + 4 * i);
      mesh->pose->m[i] = F32(node, 92 + 4 * i);
    }
    if (node.size() >= listed + 4) {
      const uint32_t name_entry = U32(node, listed);
      // Zero stands for "no name", so directory entry 0 cannot serve as a mesh's name.
      if (name_entry != 0) {
        Bytes chunk;
        std::vector<char> name;
        if ((result = file_->ReadChunk(name_entry, &chunk)) != kGeNoError ||
            (result = ChunkName(chunk, &name)) != kGeNoError || (result = geSetMeshName(mesh, name.data())) != kGeNoError) {
          geDestroyMesh(mesh);
          return result;
        }
      }
    }
    // Each child is inserted after the one before it, which keeps the siblings in file order; the
    // depth-first indices of the tree depend on that order.
    geMesh* previous = nullptr;
    for (uint64_t i = 0; i < children; ++i) {
      geMesh* child = nullptr;
      if ((result = ReadNode(U32(node, kGeNodeChunkSize + 4 * i), depth + 1, &child)) == kGeNoError) {
        result = previous ? geInsertMeshAfter(mesh, previous, child) : geAddMeshChild(mesh, child);
        // A child that could not be linked is not part of the mesh yet, so destroying the mesh
        // below would not reach it.
        if (result != kGeNoError) geDestroyMesh(child);
      }
      if (result != kGeNoError) {
        geDestroyMesh(mesh);
        return result;
      }
      previous = child;
    }
    *out = mesh;
    return kGeNoError;
  }

  // Expects a count word and then 20 bytes per vertex: three position floats and two texture
  // coordinates. Three vertices need 64 bytes; surplus bytes are ignored.
  int32_t ReadVertices(uint32_t entry, geMeshBuilder* builder, int32_t* count) {
    if (!file_->Valid(entry) || file_->Kind(entry) != kGeChunkVertices) return kGeCantParseFile;
    Bytes chunk;
    int32_t result = file_->ReadChunk(entry, &chunk);
    if (result != kGeNoError) return result;
    if (chunk.size() < 4) return kGeCantParseFile;
    const uint64_t n = U32(chunk, 0);
    if (4 + 20 * n > chunk.size()) return kGeCantParseFile;
    for (uint64_t i = 0; i < n; ++i) {
      const size_t at = 4 + 20 * i;
      const float pos[3] = {F32(chunk, at), F32(chunk, at + 4), F32(chunk, at + 8)};
      const float uv[2] = {F32(chunk, at + 12), F32(chunk, at + 16)};
      int32_t index = 0;
      // The returned index is not used. Polygons pass on the file's vertex numbers unchanged, so
      // vertices must be added in file order to a builder that has none yet.
      if ((result = geAddMeshBuilderVertex(builder, pos, uv, &index)) != kGeNoError) return result;
    }
    *count = static_cast<int32_t>(n);
    return kGeNoError;
  }

  // Both kinds share a layout of seven floats and a texture field, and differ only in the length
  // of that field. As with vertices, the order of adding gives the numbers that polygons use.
  int32_t ReadMaterials(uint32_t entry, geMeshBuilder* builder, int32_t* count) {
    if (!file_->Valid(entry)) return kGeCantParseFile;
    const uint32_t kind = file_->Kind(entry);
    if (kind != kGeChunkMaterials16 && kind != kGeChunkMaterials36) return kGeCantParseFile;
    const uint64_t field = kind == kGeChunkMaterials16 ? 16 : 36;
    // Records are 44 or 64 bytes long. Two of the shorter kind need 4 + 88 = 92 bytes.
    const uint64_t stride = 28 + field;
    Bytes chunk;
    int32_t result = file_->ReadChunk(entry, &chunk);
    if (result != kGeNoError) return result;
    if (chunk.size() < 4) return kGeCantParseFile;
    const uint64_t m = U32(chunk, 0);
    if (4 + stride * m > chunk.size()) return kGeCantParseFile;
    for (uint64_t i = 0; i < m; ++i) {
      const size_t at = 4 + stride * i;
      geMaterialDescriptor d{};
      float values[7];
      for (int k = 0; k < 7; ++k) values[k] = F32(chunk, at + 4 * k);
      std::memcpy(d.color, values, sizeof(d.color));
      d.ambient = values[3];
      d.diffuse = values[4];
      d.third = values[5];
      d.alpha = values[6];
      // At most 15 characters of a 16-byte field, 33 of a 36-byte one.
      if ((result = TextureName(chunk.data() + at + 28, field == 16 ? 15 : 33, d.textureName)) != kGeNoError)
        return result;
      int32_t index = 0;
      if ((result = geAddMeshBuilderMaterial(builder, &d, 0, &index)) != kGeNoError) return result;
    }
    *count = static_cast<int32_t>(m);
    return kGeNoError;
  }

  // The three kinds begin alike: a corner count, four index slots and a material number, 24 bytes
  // in all. The textured kinds append a flag and coordinates, and the longest adds a second set.
  // Records follow a 12-byte header of which only the count is used.
  int32_t ReadPolygons(uint32_t entry, geMeshBuilder* builder, int32_t vertices, int32_t materials) {
    if (!file_->Valid(entry)) return kGeCantParseFile;
    const uint32_t kind = file_->Kind(entry);
    uint64_t stride;
    if (kind == kGeChunkPolygons)
      stride = 24;
    else if (kind == kGeChunkPolygonsUV)
      stride = 60;
    else if (kind == kGeChunkPolygonsUV2)
      stride = 132;
    else
      return kGeCantParseFile;
    Bytes chunk;
    int32_t result = file_->ReadChunk(entry, &chunk);
    if (result != kGeNoError) return result;
    if (chunk.size() < 12) return kGeCantParseFile;
    const uint64_t p = U32(chunk, 0);
    if (12 + stride * p > chunk.size()) return kGeCantParseFile;
    for (uint64_t i = 0; i < p; ++i) {
      const size_t at = 12 + stride * i;
      const uint32_t corners = U32(chunk, at);
      // Has to come before the index loop, as the local array and the record both have four slots.
      // A triangle still occupies all four, so the material stays at byte 20.
      if (corners > 4) return kGeUnimplemented;
      // A plain polygon of fewer than three corners is the builder's size refusal; the other
      // kinds would make polygons without area and are refused as unreadable.
      if (corners < 3) return kind == kGeChunkPolygons ? kGeSizeOutOfRange : kGeCantParseFile;
      int32_t indices[4] = {};
      for (uint32_t k = 0; k < corners; ++k) {
        const uint32_t v = U32(chunk, at + 4 + 4 * k);
        // Compared as unsigned, so a word that would be negative as a signed index is refused by
        // the same test.
        if (v >= static_cast<uint32_t>(vertices)) return kGeCantParseFile;
        indices[k] = static_cast<int32_t>(v);
      }
      const uint32_t material = U32(chunk, at + 20);
      if (material >= static_cast<uint32_t>(materials)) return kGeCantParseFile;
      if (kind == kGeChunkPolygons) {
        int32_t index = 0;
        result = geAddMeshBuilderPolygon(builder, static_cast<int32_t>(material), static_cast<int32_t>(corners),
                                         indices, &index);
      } else {
        gePolygonDescriptor d{};
        d.cornerCount = static_cast<int32_t>(corners);
        std::memcpy(d.indices, indices, sizeof(d.indices));
        d.material = static_cast<int32_t>(material);
        // The file's flag says that coordinates are present and the descriptor's says that they
        // are absent, hence the inversion.
        d.noCornerUVs = U32(chunk, at + 24) == 0 ? 1 : 0;
        // The file stores four u values and then four v values, not pairs: corner 1 takes u from
        // byte 32 and v from byte 48. The slots are read even when the flag says they do not
        // count.
        for (uint32_t k = 0; k < corners; ++k) d.cornerUVs[k] = {F32(chunk, at + 28 + 4 * k), F32(chunk, at + 44 + 4 * k)};
        if (kind == kGeChunkPolygonsUV2) {
          // The second texture's name is not taken: these polygons get no second texture.
          d.hasSecondUVs = U32(chunk, at + 60) != 0 ? 1 : 0;
          for (uint32_t k = 0; k < corners; ++k)
            d.secondUVs[k] = {F32(chunk, at + 100 + 4 * k), F32(chunk, at + 116 + 4 * k)};
        }
        result = geAddMeshBuilderPolygons(builder, 1, &d);
      }
      if (result != kGeNoError) return result;
    }
    return kGeNoError;
  }

  ChunkFile* file_;
  std::vector<uint8_t> open_;  // the nodes on the path being read
  int32_t meshes_ = 0;
};

// Hands the object out as soon as it exists, before the mesh tree is read. On failure the caller
// must therefore destroy whatever it finds in out.
int32_t ReadObject(ChunkFile* file, geObject** out) {
  uint32_t node_bound = 0;
  int32_t result = file->ReadDirectory(&node_bound);
  if (result != kGeNoError) return result;
  const int64_t object_entry = file->Last(kGeChunkObject);
  if (object_entry < 0) return kGeCantParseFile;
  Bytes chunk;
  if ((result = file->ReadChunk(static_cast<uint32_t>(object_entry), &chunk)) != kGeNoError) return result;
  if (chunk.size() != 8) return kGeCantParseFile;
  // The root's entry number is the second word. It is kept in a local because chunk is reused for
  // the axis order.
  const uint32_t root_entry = U32(chunk, 4);
  geObject* object = nullptr;
  if ((result = geCreateObject(&object)) != kGeNoError) return result;
  *out = object;
  const int64_t axis_entry = file->Last(kGeChunkAxisOrder);
  if (axis_entry >= 0) {
    if ((result = file->ReadChunk(static_cast<uint32_t>(axis_entry), &chunk)) != kGeNoError) return result;
    if (chunk.size() != 12) return kGeCantParseFile;
    // Done while the object still has no meshes. The result is not looked at, so a refused axis
    // order does not stop the load.
    geReorientObject(object, static_cast<int32_t>(U32(chunk, 0)), static_cast<int32_t>(U32(chunk, 4)),
                     static_cast<int32_t>(U32(chunk, 8)));
  }
  // The directory's first word is an exclusive upper limit for the root's entry number; ReadNode
  // checks it again against the real number of entries.
  if (root_entry >= node_bound) return kGeCantParseFile;
  ObjectReader reader(file);
  geMesh* root = nullptr;
  if ((result = reader.ReadNode(root_entry, 0, &root)) != kGeNoError) return result;
  // Until the tree is added the object does not own it, so on failure the root is destroyed here
  // and the object is left to the caller.
  if ((result = geAddMeshToObject(object, root)) != kGeNoError) geDestroyMesh(root);
  return result;
}

// An array of `count` records of `size` bytes; the byte count is computed in 64 bits and must fit
// the allocator's 32-bit size.
int32_t AllocArray(uint64_t count, uint64_t size, void** out) {
  const uint64_t bytes = count * size;  // count < 2^32 and size is a record's size: no wrap
  // Without this test the cast would shorten the request: 2^28 records of 16 bytes make 2^32
  // bytes, which becomes 0 in 32 bits, and the array would then be filled far past its end.
  if (bytes > UINT32_MAX) return kGeOutOfMemory;
  return utAlloc(static_cast<uint32_t>(bytes), out);
}

// Fills key only when the whole read succeeds as far as data is concerned: the pointer is set
// last, and the caller counts the key after this returns without error.
int32_t ReadKey(ChunkFile* file, uint32_t entry, aeKey* key) {
  Bytes chunk;
  int32_t result = file->ReadChunk(entry, &chunk);
  if (result != kGeNoError) return result;
  // A key is at most 56 bytes: the mesh index, the type and 48 data bytes, zero past the chunk.
  if (chunk.size() < 8 || chunk.size() > 56) return kGeCantParseFile;
  chunk.resize(56, 0);
  const uint32_t type = U32(chunk, 4);
  // Refused before the type is used to look up a data size; type 3 is not accepted.
  if (type != 0 && type != 1 && type != 2 && type != 4 && type != 5) return kGeCantParseFile;
  key->mesh = static_cast<int32_t>(U32(chunk, 0));
  key->type = static_cast<int32_t>(type);
  // The type decides the size of the block, not the chunk. A shorter chunk gives zeros for what it
  // lacks and a longer one loses its tail. The copy relies on this size being at most 48, the data
  // bytes held after padding.
  const int32_t size = aeKeyDataSize(key->type);
  void* block = nullptr;
  if ((result = utAlloc(static_cast<uint32_t>(size), &block)) != kGeNoError) return result;
  std::memcpy(block, chunk.data() + 8, static_cast<size_t>(size));
  key->data = block;
  return kGeNoError;
}

// Fills an animation that the caller owns and destroys on failure. Counts are raised step by step,
// so that at each return they cover only the parts already in place.
int32_t ReadAnimation(ChunkFile* file, aeAnimation* animation) {
  uint32_t node_bound = 0;
  int32_t result = file->ReadDirectory(&node_bound);
  if (result != kGeNoError) return result;
  const int64_t table_entry = file->Last(kAeChunkFrameTable);
  if (table_entry < 0) return kGeCantParseFile;
  Bytes table;
  if ((result = file->ReadChunk(static_cast<uint32_t>(table_entry), &table)) != kGeNoError) return result;
  if (table.size() < 8) return kGeCantParseFile;
  const uint64_t frames = U32(table, 0);
  // Frame entry numbers start at byte 8 of the table, so three frames need 20 bytes.
  if (8 + 4 * frames > table.size()) return kGeCantParseFile;
  void* block = nullptr;
  if ((result = AllocArray(frames, sizeof(aeFrame), &block)) != kGeNoError) return result;
  animation->frames = static_cast<aeFrame*>(block);
  // Frames may share a frame chunk and keys a key chunk: each frame gets its own copy of the keys.
  // Every key costs a key read and a record, so the keys of the whole file are bounded, and a
  // frame chunk's size is checked against what is left before it is read.
  uint64_t total_keys = 0;
  for (uint64_t f = 0; f < frames; ++f) {
    const uint32_t frame_entry = U32(table, 8 + 4 * f);
    if (!file->Valid(frame_entry)) return kGeCantParseFile;
    // A frame chunk of n keys holds n + 1 words, hence the extra one. With 10 keys left, up to 11
    // whole words pass: the count and ten key entries.
    if ((file->Size(frame_entry) / 4) > kAeMaxFileKeys - total_keys + 1) return kGeCantParseFile;
    Bytes chunk;
    if ((result = file->ReadChunk(frame_entry, &chunk)) != kGeNoError) return result;
    if (chunk.size() < 4) return kGeCantParseFile;
    const uint64_t keys = U32(chunk, 0);
    // The size test above bounds the chunk, this one the stated count. Since total_keys never
    // passes the limit, the unsigned subtraction cannot wrap.
    if (4 + 4 * keys > chunk.size() || keys > kAeMaxFileKeys - total_keys) return kGeCantParseFile;
    total_keys += keys;
    aeFrame& frame = animation->frames[f];
    frame.index = static_cast<int32_t>(f);
    frame.mask = 0xffffffffu;
    if ((result = AllocArray(keys, sizeof(aeKey), &block)) != kGeNoError) return result;
    frame.keys = static_cast<aeKey*>(block);
    // Raised only once the frame has its key array, so a frame whose allocation failed is not
    // counted. The key counts below likewise wait until ReadKey has succeeded.
    ++animation->frameCount;
    for (uint64_t k = 0; k < keys; ++k) {
      if ((result = ReadKey(file, U32(chunk, 4 + 4 * k), &frame.keys[k])) != kGeNoError) return result;
      ++frame.keyCount;
      ++animation->keyCount;
    }
  }
  Bytes chunk;
  const int64_t name_entry = file->Last(kAeChunkName);
  if (name_entry >= 0) {
    if ((result = file->ReadChunk(static_cast<uint32_t>(name_entry), &chunk)) != kGeNoError) return result;
    std::vector<char> name;
    ChunkName(chunk, &name);
    // The size includes the terminator that ChunkName appends, so an empty name still takes one
    // byte.
    if ((result = utAlloc(static_cast<uint32_t>(name.size()), &block)) != kGeNoError) return result;
    std::memcpy(block, name.data(), name.size());
    animation->name = static_cast<char*>(block);
  }
  const int64_t user_entry = file->Last(kAeChunkUserData);
  if (user_entry >= 0) {
    if ((result = file->ReadChunk(static_cast<uint32_t>(user_entry), &chunk)) != kGeNoError) return result;
    if ((result = utAlloc(static_cast<uint32_t>(chunk.size()), &block)) != kGeNoError) return result;
    // An empty chunk may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!chunk.empty()) std::memcpy(block, chunk.data(), chunk.size());
    animation->userData = block;
    animation->userDataSize = static_cast<int32_t>(chunk.size());
  }
  return kGeNoError;
}

}  // namespace

// Once the arguments are accepted, out is null after any failure to open or read. A loaded object
// belongs to the caller.
int32_t geReadAssetFile(geObject** out, const char* name) {
  if (!out || !name) return kGeNullPtrParam;
  *out = nullptr;
  int32_t result;
  {
    ChunkFile file;
    if ((result = file.Open(name)) != kGeNoError) return result;
    if ((result = ReadObject(&file, out)) != kGeNoError) {
      // A refused file leaves no object behind: what was made of it goes.
      if (*out) geDestroyObject(*out);
      *out = nullptr;
      return result;
    }
  }  // closed here
  // Reached only after the block above has ended, so the file is already closed while the asset is
  // logged.
  return geLogAsset(1, name);
}

// Stores into out only on full success and leaves it untouched otherwise. A failed open, read or
// log all meet at one place below, where the animation is destroyed together with whatever was
// attached to it.
int32_t aeReadAnimationFile(const char* name, aeAnimation** out) {
  if (!out || !name) return kGeNullPtrParam;
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(aeAnimation), &block);
  if (result != kGeNoError) return result;
  auto* animation = static_cast<aeAnimation*>(block);
  {
    ChunkFile file;
    if ((result = file.Open(name)) == kGeNoError) result = ReadAnimation(&file, animation);
  }
  if (result == kGeNoError) result = geLogAsset(2, name);
  if (result != kGeNoError) {
    aeDestroyAnimation(animation);
    return result;
  }
  *out = animation;
  return kGeNoError;
}
