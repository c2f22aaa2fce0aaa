// Texture files come from the game's folders and archives, which may be damaged or altered: any
// bytes given to the BMP or the TGA reader give an image or a result code, nothing else.
#include <cstddef>
#include <cstdint>

#include "engine/ge_engine.h"
#include "engine/ge_texture_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = geInitialize(nullptr) == 0;
  (void)initialised;
  if (size > 64u << 20) return 0;
  const auto length = static_cast<int32_t>(size);
  for (int reader = 0; reader < 2; ++reader) {
    geTextureImageDesc desc{};
    desc.placement = kGeInMemory;
    desc.memoryKind = 1;
    desc.texture = 1;
    // A level count exercises the level chain the readers build under the top image.
    desc.levelCount = size > 0 ? data[size - 1] % 4 : 0;
    const int32_t result =
        reader == 0 ? geParseBmpTextureImage(data, length, &desc) : geParseTgaTextureImage(data, length, &desc);
    if (result == 0) {
      geTextureImage* image = desc.image;
      // Converting touches every pixel and palette entry the reader produced.
      geTextureImageDesc converted{image->width, image->height, 0, nullptr, 8, 1, kGeInMemory, 1, 0, 0, nullptr};
      geTextureImage* made = nullptr;
      if (geCreateConvertedTextureImage(image, 1, &made, &converted) == 0) geDestroyTextureImage(made);
      geDestroyTextureImage(image);
    }
  }
  return 0;
}
