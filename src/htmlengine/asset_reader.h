#pragma once
// The readers an asset request gets by content type or URL extension. A reader belongs to one
// request and decides, each time more of the body has arrived (Feed), whether the request is done
// and announces the progress. The text reader leaves the page in the request's buffer for the
// HTML engine; the image readers decode the buffer into a picture and free it once the picture is
// complete.
#include <cstdint>
#include <string>

#include "shared_imagereader/bmp_reader.h"
#include "shared_imagereader/decoded_image.h"
#include "shared_imagereader/gif_decoder.h"

class ASSET_REQUEST;
class DRAW_PORT;
class PIXEL_MAP;

class ASSET_READER {
 public:
  explicit ASSET_READER(ASSET_REQUEST* request) : request_(request) {}
  virtual ~ASSET_READER() = default;
  ASSET_READER(const ASSET_READER&) = delete;
  ASSET_READER& operator=(const ASSET_READER&) = delete;

  virtual void Feed() = 0;
  virtual bool Draw(DRAW_PORT*, int32_t, int32_t, int32_t, int32_t) { return false; }
  virtual int32_t GetContentKind() = 0;
  virtual int32_t GetWidth() { return 0; }
  virtual int32_t GetHeight() { return 0; }

 protected:
  ASSET_REQUEST* request_;
};

class TEXT_ASSET_READER : public ASSET_READER {
 public:
  using ASSET_READER::ASSET_READER;
  void Feed() override;
  int32_t GetContentKind() override;
};

class IMAGE_ASSET_READER : public ASSET_READER {
 public:
  explicit IMAGE_ASSET_READER(ASSET_REQUEST* request);
  void Feed() override;
  bool Draw(DRAW_PORT* port, int32_t x, int32_t y, int32_t width, int32_t height) override;
  int32_t GetContentKind() override;
  int32_t GetWidth() override { return image_.width < 0 ? 0 : image_.width; }
  int32_t GetHeight() override { return image_.height < 0 ? 0 : image_.height; }

  const DECODED_IMAGE& GetImage() const { return image_; }
  // The picture, for tiling page backgrounds; null until the size is known.
  PIXEL_MAP* GetPixelMap() const;

 protected:
  // One decoding pass over the bytes received so far.
  virtual void Decode(CStream* stream) = 0;

  DECODED_IMAGE image_;
  int32_t requested_width_;
  int32_t requested_height_;
};

class BMP_ASSET_READER : public IMAGE_ASSET_READER {
 public:
  using IMAGE_ASSET_READER::IMAGE_ASSET_READER;

 protected:
  void Decode(CStream* stream) override;

 private:
  BMP_READER_STATE info_;
};

class GIF_ASSET_READER : public IMAGE_ASSET_READER {
 public:
  using IMAGE_ASSET_READER::IMAGE_ASSET_READER;

 protected:
  void Decode(CStream* stream) override;

 private:
  GIF_READER_STATE state_;
};

// The reader that the extension of `text` (from its last '.', any case) selects: ".bmp", ".gif",
// ".html", ".htm", ".txt", ".doc", or no '.' at all (text); none for any other extension.
ASSET_READER* CreateAssetReader(const std::string& text, ASSET_REQUEST* request);
