/*
 * Keeps texture records shared by name and turns their images into the form a renderer asks for.
 * geFindOrCreateTexture finds or makes the record without touching the disk; gePrepareTexture
 * later loads the file, converts the image and builds the video twin, in that order. Lookup, entry
 * and removal go through one current table, so release a named texture while the table that holds
 * it is current. With no table set, named textures are still made but not shared. Records made by
 * name start without a reference, so geAddTextureRef must come before geReleaseTexture.
 */
#include "engine/ge_texture_table.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_renderer_parts.h"
#include "engine/ge_files.h"
#include "engine/ut_alloc.h"

namespace {

// Borrowed: geSetTextureTable just stores the pointer, and null means that names are not shared.
geTextureTable* g_ge_texture_table_current = nullptr;

constexpr int32_t kNameBuffer = 33;

// Texture names come from meshes and effect data: a name may only name a file below the search
// folders (or an archive entry), never climb out of them or name a place of its own.
bool NameStaysInAssetFolders(const char* name) {
  // A colon is refused anywhere in the name, which covers drive prefixes such as "c:".
  if (name[0] == '/' || name[0] == '\\' || std::strchr(name, ':')) return false;
  const char* component = name;
  // Runs onto the terminator so that the last component is tested too. "a/../b" fails at its
  // second slash, where the component is exactly two dots, while "a..b" passes because its
  // component is four characters long.
  for (const char* c = name;; ++c) {
    if (*c == '/' || *c == '\\' || *c == '\0') {
      if (c - component == 2 && component[0] == '.' && component[1] == '.') return false;
      if (*c == '\0') return true;
      component = c + 1;
    }
  }
}

int32_t GeTextureTableSetMessage(const char* text, const char* detail) {
  geSetErrorText(text);
  return geAppendErrorText(detail);
}

int32_t LoadFile(geTexture* texture) {
  char path[kGeMaxPath + 1];
  // A refused name takes the same path as a file that is not found, error text included.
  int32_t result = NameStaysInAssetFolders(texture->name) ? geFindFileOnSearchPaths(texture->name, path)
                                                          : kGeCantFindFile;
  if (result != kGeNoError) {
    GeTextureTableSetMessage("Can't find texture with name ", texture->name);
    return result;
  }
  char extension[4];
  if (geGetFileExtension(texture->name, extension, 3) != kGeNoError) return kGeStringTooLong;
  const bool bmp = strcasecmp(extension, "bmp") == 0;
  // Case is ignored, so "Wall.TGA" goes to the TGA reader. The extension is checked only after the
  // file has been found.
  if (!bmp && strcasecmp(extension, "tga") != 0) return kGeUnknownFileExtension;
  geTextureImageDesc desc{};
  desc.texture = 1;
  desc.placement = kGeInMemory;
  desc.memoryKind = 1;
  result = bmp ? geReadBmpTextureImage(path, &desc) : geReadTgaTextureImage(path, &desc);
  if (result != kGeNoError) {
    GeTextureTableSetMessage("Error when reading texture file ", path);
    return result;
  }
  texture->currentImage = desc.image;
  // The mark is looked for in the found path, so a folder name holding "_t_" counts as well.
  // Convert uses the flag up.
  texture->colourKey = bmp && std::strstr(path, "_t_") ? 1 : 0;
  return kGeNoError;
}

bool HasAlpha(int32_t format) { return format == 4 || format == 5 || format == 8; }

int32_t Convert(geTexture* texture, const geTextureSurfaceRequest* request) {
  // A named texture converts from its current image, so a second conversion starts from the result
  // of the first. An unnamed one starts from the caller's image each time.
  geTextureImage* source = texture->name ? texture->currentImage : texture->callerImage;
  if (!source) return kGeNullPtrParam;
  const int32_t target =
      HasAlpha(source->pixelFormat) || texture->colourKey ? request->alphaFormat : request->opaqueFormat;
  // Nothing to do only if format, placement and level count already match. A square request, a
  // divisor other than 1 or a pending colour key forces a conversion even then.
  if (target == source->pixelFormat && request->placement == source->placement &&
      request->levelCount == source->levelCount && !request->squareOnly && request->detailDivisor == 1 &&
      !texture->colourKey)
    return kGeNoError;
  geTextureImageDesc desc;
  geGetTextureImageDesc(source, &desc);
  if (request->detailDivisor > 1) {
    // Each side is judged alone and halved once, whatever the divisor: 256x8 becomes 128x8.
    if (desc.width >= 16) desc.width /= 2;
    if (desc.height >= 16) desc.height /= 2;
  }
  // Squaring comes after halving and takes the shorter side: 256x64 with divisor 2 is first
  // 128x32, then 32x32.
  if (request->squareOnly) desc.width = desc.height = std::min(desc.width, desc.height);
  desc.pixelFormat = target;
  desc.memoryKind = request->memoryMode == 2 ? 2 : 1;
  desc.placement = request->placement;
  // The description was copied from the source, so its pitch, pixels and image are cleared before
  // it describes the new one.
  desc.pitch = 0;
  desc.pixels = nullptr;
  desc.levelCount = request->levelCount;
  desc.image = nullptr;
  geTextureImage* made = nullptr;
  // The new image is made before the old one is destroyed, so a failure leaves the texture with
  // the image it had.
  int32_t result = geCreateConvertedTextureImage(source, texture->colourKey, &made, &desc);
  if (result != kGeNoError) return result;
  // The image this one replaces is the texture's own (a file image or an earlier conversion);
  // only an unnamed texture's caller image stays with its owner.
  if (texture->currentImage && texture->currentImage != texture->callerImage)
    geDestroyTextureImage(texture->currentImage);
  texture->currentImage = made;
  texture->converted = 1;
  // The key has gone into the conversion. Clearing it keeps the next call from applying it again
  // and lets the early return match.
  texture->colourKey = 0;
  return kGeNoError;
}

}  // namespace

int32_t geCreateTextureTable(geTextureTable** out) {
  if (!out) return kGeNullPtrParam;
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(geTextureTable), &block);
  if (result != kGeNoError) return result;
  // utAlloc hands out zeroed memory, so count starts at 0 without being set.
  auto* table = static_cast<geTextureTable*>(block);
  result = utCreateHashTable(256, &table->names);
  if (result != kGeNoError) {
    utFree(table);
    return result;
  }
  *out = table;
  return kGeNoError;
}

int32_t geDestroyTextureTable(geTextureTable* table) {
  if (!table) return kGeNullPtrParam;
  // Otherwise the global would point at freed memory and the next lookup by name would use it.
  if (table == g_ge_texture_table_current) g_ge_texture_table_current = nullptr;
  if (table->names) utDestroyHashTable(table->names);
  return utFree(table);
}

int32_t geSetTextureTable(geTextureTable* table) {
  // The table that was current is not destroyed; whoever made it still has to do that.
  g_ge_texture_table_current = table;
  return kGeNoError;
}

int32_t geGetTextureTable(geTextureTable** table) {
  if (!table) return kGeNullPtrParam;
  *table = g_ge_texture_table_current;
  return kGeNoError;
}

// A texture that is found comes back with its reference count unchanged, so each holder adds its
// own reference. `*out` is written only on success.
int32_t geFindOrCreateTexture(const char* name, geTexture** out) {
  if (!out) return kGeNullPtrParam;
  const size_t length = name ? std::strlen(name) : 0;
  if (length > static_cast<size_t>(kGeMaxTextureName)) return kGeTextureNameTooLong;
  const auto key_length = static_cast<int32_t>(length);
  int32_t result;
  if (g_ge_texture_table_current && name) {
    void* found = nullptr;
    if ((result = utFindHash(g_ge_texture_table_current->names, name, key_length, &found)) != kGeNoError) return result;
    if (found) {
      *out = static_cast<geTexture*>(found);
      return kGeNoError;
    }
  }
  void* block = nullptr;
  if ((result = utAlloc(sizeof(geTexture), &block)) != kGeNoError) return result;
  auto* texture = static_cast<geTexture*>(block);
  if (name) {
    if ((result = utAlloc(static_cast<uint32_t>(length + 1), &block)) != kGeNoError) {
      utFree(texture);
      return result;
    }
    texture->name = static_cast<char*>(block);
    std::memcpy(texture->name, name, length + 1);
    if (g_ge_texture_table_current) {
      int32_t present = 0;
      // The record is not in the table if this fails, so both blocks are freed here and nothing
      // half made is left behind.
      if ((result = utInsertHash(g_ge_texture_table_current->names, name, key_length, texture, &present)) != kGeNoError) {
        utFree(texture->name);
        utFree(texture);
        return result;
      }
      ++g_ge_texture_table_current->count;
    }
  }
  *out = texture;
  return kGeNoError;
}

int32_t geLoadTexture(const char* name, const geTextureSurfaceRequest* request, geTexture** out) {
  if (!out) return kGeNullPtrParam;
  int32_t result = geFindOrCreateTexture(name, out);
  if (result != kGeNoError) return result;
  // If preparation fails, `*out` already holds the texture. A registered one stays in the table,
  // so a later call with the same name finds it and tries again.
  return gePrepareTexture(*out, request);
}

int32_t geCreateTextureFromImage(geTextureImage* image, geTexture** out) {
  if (!image || !out) return kGeNullPtrParam;
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(geTexture), &block);
  if (result != kGeNoError) return result;
  auto* texture = static_cast<geTexture*>(block);
  texture->callerImage = image;
  // This reference is the caller's, so a single geReleaseTexture frees the record.
  texture->refCount = 1;
  *out = texture;
  return kGeNoError;
}

int32_t gePrepareTexture(geTexture* texture, const geTextureSurfaceRequest* request) {
  if (!texture) return kGeNullPtrParam;
  if (!request || request->memoryMode < 1) return kGeNoError;
  int32_t result;
  // The file is read only while there is no current image. After geFreeTextureImages the next
  // preparation reads it again.
  if (texture->name && !texture->currentImage && (result = LoadFile(texture)) != kGeNoError) return result;
  if (request->convert && (result = Convert(texture, request)) != kGeNoError) return result;
  // Comes after the conversion so that the twin is made from the converted image. A twin that
  // exists is kept until geFreeTextureImages drops it.
  if (request->memoryMode == 3 && !texture->videoImage) {
    geTextureImage* source = texture->currentImage ? texture->currentImage : texture->callerImage;
    if (!source) return kGeNullPtrParam;
    return geCreateVideoTextureImage(source, &texture->videoImage);
  }
  return kGeNoError;
}

int32_t geGetTextureName(geTexture* texture, char* buffer) {
  if (!texture || !buffer) return kGeNullPtrParam;
  std::memset(buffer, 0, kNameBuffer);
  if (texture->name) std::strncpy(buffer, texture->name, kNameBuffer);
  return kGeNoError;
}

int32_t geGetTextureImage(geTexture* texture, geTextureImage** out) {
  if (!texture || !out) return kGeNullPtrParam;
  *out = texture->currentImage ? texture->currentImage : texture->callerImage;
  return kGeNoError;
}

int32_t geGetTextureVideoImage(geTexture* texture, geTextureImage** out) {
  if (!texture || !out) return kGeNullPtrParam;
  *out = texture->videoImage;
  return kGeNoError;
}

// Leaves the record usable: the pointers are cleared once their images are gone, so a second call
// finds nothing to free and gePrepareTexture can start over. The name, the references and the
// renderer parts stay.
int32_t geFreeTextureImages(geTexture* texture) {
  if (!texture) return kGeNullPtrParam;
  if (texture->videoImage) geDestroyTextureImage(texture->videoImage);
  texture->videoImage = nullptr;
  if (texture->currentImage && texture->currentImage != texture->callerImage)
    geDestroyTextureImage(texture->currentImage);
  texture->currentImage = nullptr;
  texture->converted = 0;
  for (int32_t i = 0; i < texture->furtherCount; ++i)
    if (texture->furtherImages[i]) geDestroyTextureImage(texture->furtherImages[i]);
  if (texture->furtherImages) utFree(texture->furtherImages);
  texture->furtherImages = nullptr;
  texture->furtherCount = 0;
  return kGeNoError;
}

int32_t geAddTextureRef(geTexture* texture) {
  if (!texture) return kGeNullPtrParam;
  if (texture->refCount < 0) return kGeInternalError;
  ++texture->refCount;
  return kGeNoError;
}

int32_t geReleaseTexture(geTexture* texture) {
  if (!texture) return kGeNullPtrParam;
  // Catches a release without a matching reference, including one on a texture made by name that
  // nobody has added a reference to.
  if (texture->refCount <= 0) return kGeInternalError;
  if (--texture->refCount > 0) return kGeNoError;
  geFreeTextureImages(texture);
  if (texture->name) {
    if (g_ge_texture_table_current) {
      int32_t result =
          utRemoveHash(g_ge_texture_table_current->names, texture->name, static_cast<int32_t>(std::strlen(texture->name)));
      // kGeNotFound is accepted because the texture may have been created while no table was
      // current; count was not raised for it then, so it is not lowered now.
      if (result == kGeNoError)
        --g_ge_texture_table_current->count;
      else if (result != kGeNotFound)
        return result;
    }
    // The name is the key for the removal above, so it is freed afterwards.
    utFree(texture->name);
  }
  return utFree(texture);
}

int32_t geSetTextureRendererPart(geTexture* texture, int32_t slot, void* part) {
  if (!texture) return kGeNullPtrParam;
  return geSetRendererPartSlot(texture->rendererParts, slot, part);
}

int32_t geGetTextureRendererPart(geTexture* texture, int32_t slot, void** part) {
  if (!texture) return kGeNullPtrParam;
  return geGetRendererPartSlot(texture->rendererParts, slot, part);
}
