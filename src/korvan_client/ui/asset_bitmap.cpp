#include "korvan_client/ui/asset_bitmap.h"

#include <cstring>
#include <memory>

#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/ui/user_interface.h"
#include "shared_imagereader/bmp_reader.h"
#include "shared_imagereader/gif_decoder.h"
#include "shared_imagereader/stream.h"
#include "shared_kernel/exception.h"
#include "shared_kernel/kernel.h"

namespace {

CRendererPixelMap* Failed(const char* name) {
  KERNEL_LOG("ERROR: Unable to load asset: " << name);
  return nullptr;
}

CRendererPixelMap* Take(DECODED_IMAGE& image, const char* name) {
  if (image.status != kImageComplete || !image.pixel_map) return Failed(name);
  return static_cast<CRendererPixelMap*>(image.pixel_map.release());
}

// What the bitmap reader is handed when the archives alone are read: no bytes, only the picture's
// name for the asset list (the reader takes the bytes through the archives).
class PICTURE_NAME : public CStreamMemory {
 public:
  explicit PICTURE_NAME(const char* name) : CStreamMemory(nullptr, 0), name_(name) {}
  const char* GetName() override { return name_; }

 private:
  const char* name_;
};

}  // namespace

CRendererPixelMap* LoadAssetBitmap(CRendererDrawPort* port, const char* name, bool archive_only, bool colour_keyed,
                                   int key_colour) {
  if (!name || !port) return nullptr;
  try {
    if (std::strstr(name, ".bmp") || std::strstr(name, ".BMP")) {
      // Unless the archives alone are read, the picture must lie on the disk as well; the file is
      // opened for that only, the reader takes the archive copy whenever there is one.
      std::unique_ptr<CStreamFile> disk;
      if (!archive_only) disk = std::make_unique<CStreamFile>(name, "rb");
      PICTURE_NAME named(name);
      DECODED_IMAGE image;
      image.Create(port, -1, -1);
      BMP_READER_STATE state;
      if (!ReadBmpImage(disk ? static_cast<CStream*>(disk.get()) : &named, &image, &state, name, colour_keyed,
                        static_cast<uint32_t>(key_colour)))
        return nullptr;  // the reader logged it
      return Take(image, name);
    }
    if (std::strstr(name, ".gif") || std::strstr(name, ".GIF")) {
      // GIF art is decoded from the disk file itself, never from the archives.
      CStreamFile file(name, "rb");
      DECODED_IMAGE image;
      image.Create(port, -1, -1);
      GIF_READER_STATE state;
      GifDecoder::Decode(&file, &image, &state);
      return Take(image, name);
    }
  } catch (const CAbstractException&) {
    return Failed(name);
  }
  return nullptr;
}

CRendererPixelMap* LoadInterfaceArt(const char* name, bool keyed, int key) {
  return LoadAssetBitmap(USER_INTERFACE::GetScreenDrawPort(), name, varnel_art_flag != 0, keyed, key);
}

PIXEL_MAP* KV_LoadDialogArt(CRendererDrawPort* port, const char* name) {
  return LoadAssetBitmap(port, name, varnel_art_flag != 0, false, 0);
}
