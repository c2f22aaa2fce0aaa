#include "korvan_client/ui/asset_bitmap.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/ui/user_interface.h"
#include "platform/files.h"
#include "shared_imagereader/bmp_reader.h"
#include "shared_imagereader/gif_decoder.h"
#include "shared_imagereader/stream.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/varnel.h"

namespace {

CRendererPixelMap* Failed(const char* name) {
  KERNEL_LOG("ERROR: Unable to load asset: " << name);
  return nullptr;
}

bool ReadDiskFile(const char* name, std::string& bytes) {
  std::optional<std::vector<char>> file = platform::read_whole_file(name);
  if (!file) return false;
  bytes.assign(file->begin(), file->end());
  return true;
}

CRendererPixelMap* Take(DECODED_IMAGE& image, const char* name) {
  if (image.status != kImageComplete || !image.pixel_map) return Failed(name);
  return static_cast<CRendererPixelMap*>(image.pixel_map.release());
}

}  // namespace

CRendererPixelMap* LoadAssetBitmap(CRendererDrawPort* port, const char* name, bool archive_only, bool colour_keyed,
                                   int key_colour) {
  if (!name || !port) return nullptr;
  if (std::strstr(name, ".bmp") || std::strstr(name, ".BMP")) {
    std::string check;
    if (!archive_only && !ReadDiskFile(name, check)) return Failed(name);
    DECODED_IMAGE image;
    image.Create(port, -1, -1);
    BMP_READER_STATE state;
    // The reader takes the archive copy whenever there is one.
    int size = 0;
    char* bytes = varnel ? varnel->ReadFile(name, &size) : nullptr;
    if (bytes) {
      DecodeBmpImage(reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(size < 0 ? 0 : size), &image,
                     &state, colour_keyed, static_cast<uint32_t>(key_colour));
      std::free(bytes);
    } else if (!archive_only && !check.empty()) {
      DecodeBmpImage(reinterpret_cast<const uint8_t*>(check.data()), check.size(), &image, &state, colour_keyed,
                     static_cast<uint32_t>(key_colour));
    } else {
      return Failed(name);
    }
    return Take(image, name);
  }
  if (std::strstr(name, ".gif") || std::strstr(name, ".GIF")) {
    std::string bytes;
    if (!ReadDiskFile(name, bytes)) return Failed(name);
    CStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    DECODED_IMAGE image;
    image.Create(port, -1, -1);
    GIF_READER_STATE state;
    GifDecoder::Decode(&stream, &image, &state);
    return Take(image, name);
  }
  return nullptr;
}

CRendererPixelMap* LoadInterfaceArt(const char* name, bool keyed, int key) {
  return LoadAssetBitmap(USER_INTERFACE::GetScreenDrawPort(), name, varnel_art_flag != 0, keyed, key);
}

PIXEL_MAP* KV_LoadDialogArt(CRendererDrawPort* port, const char* name) {
  return LoadAssetBitmap(port, name, varnel_art_flag != 0, false, 0);
}
