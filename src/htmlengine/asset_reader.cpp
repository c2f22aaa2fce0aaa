/*
 * Turns the bytes an asset request has received into text progress or a decoded picture. Feed is
 * the entry point: the text reader compares the received count with the expected size, while the
 * image readers run a decoding pass and act on the status it leaves. Both end the request through
 * Finish and tell the owner through NotifyAssetOwner. The picture stays in the reader, which Draw
 * and the size queries use.
 */
#include "htmlengine/asset_reader.h"

#include <strings.h>

#include <algorithm>

#include "gui/draw_port.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "htmlengine/asset_request.h"
#include "shared_imagereader/stream.h"

// ---- text ----

void TEXT_ASSET_READER::Feed() {
  if (request_->received >= request_->expected_size) {
    request_->done = true;
    request_->Finish(true);
  }
  NotifyAssetOwner();
}

int32_t TEXT_ASSET_READER::GetContentKind() { return kAssetContentText; }

// ---- images ----

IMAGE_ASSET_READER::IMAGE_ASSET_READER(ASSET_REQUEST* request)
    : ASSET_READER(request), requested_width_(request->requested_width), requested_height_(request->requested_height) {
  image_.Create(request->owner_port, -1, -1);
}

int32_t IMAGE_ASSET_READER::GetContentKind() { return kAssetContentImage; }

PIXEL_MAP* IMAGE_ASSET_READER::GetPixelMap() const { return dynamic_cast<PIXEL_MAP*>(image_.pixel_map.get()); }

void IMAGE_ASSET_READER::Feed() {
  if (!image_.port) return;  // a request without an owner draw port never decodes
  // The stream is built anew in each call over everything received so far, starting at the first
  // byte; without a buffer it is empty.
  CStreamMemory stream(request_->data.get(), request_->data ? request_->received : 0);
  try {
    Decode(&stream);
  } catch (const CAbstractException&) {
    image_.status = kImageDamaged;
  }
  switch (image_.status) {
    case kImageInProgress:
      break;
    case kImageComplete:
      request_->done = true;
      request_->Finish(true);
      // Finish has detached the connection by now, so no later bytes are headed for the buffer
      // being freed.
      request_->FreeData();  // the pixels live in the image now
      break;
    case kImageUnsupported:
    case kImageDamaged:
    case kImageTooLarge:
      request_->message = image_.status == kImageUnsupported ? "Incompatible data format"
                          : image_.status == kImageDamaged   ? "Error reading data"
                                                             : "Allocation error";
      // Finish(false) leaves done alone, so it is set here.
      request_->done = true;
      request_->Finish(false);
      NotifyAssetOwner();
      request_->FreeData();
      break;
    default:
      request_->FreeData();
      break;
  }
  NotifyAssetOwner();
}

bool IMAGE_ASSET_READER::Draw(DRAW_PORT* port, int32_t x, int32_t y, int32_t width, int32_t height) {
  PIXEL_MAP* map = GetPixelMap();
  if (!map || !port) return false;
  port->SetTransferMode(kTransferKeyed);
  // The picture is cut to the area but not stretched: a 40 by 30 picture in a 100 by 20 area
  // copies 40 by 20.
  port->CopyBits(map, 0, 0, x, y, std::min(image_.width, width), std::min(image_.height, height));
  return true;
}

void BMP_ASSET_READER::Decode(CStream*) {
  // A bitmap is read whole: it is decoded from the downloaded bytes once they are all in.
  if (!request_->data || request_->received < request_->expected_size) return;
  DecodeBmpImage(request_->data.get(), static_cast<size_t>(request_->received), &image_, &info_, false, 0);
}

void GIF_ASSET_READER::Decode(CStream* stream) { GifDecoder::Decode(stream, &image_, &state_); }

// ---- choosing ----

ASSET_READER* CreateAssetReader(const std::string& text, ASSET_REQUEST* request) {
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos) return new TEXT_ASSET_READER(request);
  // The extension runs to the end of the text, so "a.b/page" gives ".b/page" and no reader.
  const char* extension = text.c_str() + dot;
  if (strcasecmp(extension, ".bmp") == 0) return new BMP_ASSET_READER(request);
  if (strcasecmp(extension, ".gif") == 0) return new GIF_ASSET_READER(request);
  for (const char* t : {".html", ".htm", ".txt", ".doc"})
    if (strcasecmp(extension, t) == 0) return new TEXT_ASSET_READER(request);
  return nullptr;
}
