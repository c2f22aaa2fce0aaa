#pragma once
// The texture registry: named textures by name, so that everything naming one file shares one
// texture. One registry is current at a time; geInitialize makes one and geTerminate destroys it.
//
// A texture is a named or unnamed handle over texture images with a reference count and one
// slot per renderer kind. A named texture's file is found along the engine's search paths and
// read as BMP or TGA on its first preparation; each renderer then asks for the image in the form
// it can draw with a surface request, and the texture converts its image accordingly.
#include <cstdint>

#include "engine/ge_texture_image.h"
#include "engine/ut_hash.h"

struct geTextureTable {
  int32_t count;  // named textures entered; the first word, read with utGetCount
  utHashTable* names;
};

struct geTexture {
  char* name;                    // the engine's copy; null for an unnamed texture
  geTextureImage* callerImage;   // an unnamed texture's image: the caller's, never freed here
  geTextureImage* currentImage;  // read from the file or made by the last conversion; owned
  geTextureImage* videoImage;    // the video-memory twin; owned
  int32_t furtherCount;
  geTextureImage** furtherImages;  // owned, freed with the images
  int32_t refCount;  // 0 for a texture created by name, 1 for one created around an image
  int32_t converted;
  int32_t colourKey;  // the current image came from a BMP whose found path holds "_t_"
  void* rendererParts[2];  // 0 Direct3D, 1 software
};

// What a renderer asks of a texture's image.
struct geTextureSurfaceRequest {
  int32_t memoryMode;  // below 1 nothing is loaded; 1 system memory; 2 managed; 3 with a video twin
  int32_t placement;
  int32_t convert;
  int32_t opaqueFormat;
  int32_t alphaFormat;  // for sources with alpha (4, 5, 8) or a colour key
  int32_t squareOnly;
  int32_t levelCount;
  int32_t detailDivisor;  // 1 full detail, above 1 halves sides of 16 or more
};

// The longest texture name the registry accepts (a texture name is also a file name).
constexpr int32_t kGeMaxTextureName = 255;

int32_t geCreateTextureTable(geTextureTable** out);
// Frees the name table and the record; the textures themselves are not touched.
int32_t geDestroyTextureTable(geTextureTable* table);
int32_t geSetTextureTable(geTextureTable* table);
int32_t geGetTextureTable(geTextureTable** table);

// The registered texture of that exact name (case matters), or a new one entered under it; a
// null name makes an unnamed texture outside the registry. kGeTextureNameTooLong for a name over
// kGeMaxTextureName characters.
int32_t geFindOrCreateTexture(const char* name, geTexture** out);
int32_t geLoadTexture(const char* name, const geTextureSurfaceRequest* request, geTexture** out);
int32_t geCreateTextureFromImage(geTextureImage* image, geTexture** out);
// Loads the file (memory mode 1 and up, no image yet), converts for the request and makes the
// video twin (memory mode 3). A null request does nothing. Names that leave the search folders
// (a ".." component, an absolute path or a drive) are not found.
int32_t gePrepareTexture(geTexture* texture, const geTextureSurfaceRequest* request);
// At most 33 characters of the name into `buffer` (33 bytes), zero-filled; "" for an unnamed one.
int32_t geGetTextureName(geTexture* texture, char* buffer);
int32_t geGetTextureImage(geTexture* texture, geTextureImage** out);
int32_t geGetTextureVideoImage(geTexture* texture, geTextureImage** out);
int32_t geFreeTextureImages(geTexture* texture);
int32_t geAddTextureRef(geTexture* texture);
// The last release frees the images, takes the name out of the registry and frees the record.
int32_t geReleaseTexture(geTexture* texture);
int32_t geSetTextureRendererPart(geTexture* texture, int32_t slot, void* part);
int32_t geGetTextureRendererPart(geTexture* texture, int32_t slot, void** part);
