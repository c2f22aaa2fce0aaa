/*
 * Sets up the picture that a reader fills, making its pixel map through the port either at once in
 * Create or later, when the reader knows the size, and passes picture names to an optional logger.
 */
#include "shared_imagereader/decoded_image.h"

namespace {

ImageAssetLogger g_asset_logger = nullptr;

bool SizeAllowed(int32_t w, int32_t h) { return w > 0 && h > 0 && w <= kImageMaxDimension && h <= kImageMaxDimension; }

}  // namespace

void DECODED_IMAGE::Create(IMAGE_PIXEL_MAP_MAKER* draw_port, int32_t w, int32_t h) {
  port = draw_port;
  width = w;
  height = h;
  pixel_map.reset();
  resume_position = 0;
  status = kImageInProgress;
  if (port && SizeAllowed(w, h)) pixel_map.reset(port->NewImagePixelMap(w, h, false, 0));
}

bool DECODED_IMAGE::CreatePixelMap(int32_t w, int32_t h, bool has_key, uint32_t key) {
  // An existing map wins: w, h and the key are then ignored, and width and height keep the
  // caller's size.
  if (!pixel_map && port && SizeAllowed(w, h)) {
    width = w;
    height = h;
    pixel_map.reset(port->NewImagePixelMap(w, h, has_key, key));
  }
  return pixel_map != nullptr;
}

ImageAssetLogger SetImageAssetLogger(ImageAssetLogger logger) {
  ImageAssetLogger previous = g_asset_logger;
  g_asset_logger = logger;
  return previous;
}

void LogImageAsset(const char* name) {
  if (name && g_asset_logger) g_asset_logger(name);
}
