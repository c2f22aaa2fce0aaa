/*
 * Keeps rectangles of pixels in system, video or caller memory and draws into them with bounds
 * checks. Lock, fill, blit and flip first pass check_usable, which reports injected faults, loss
 * and a busy device, and then test the lock flags before touching pixels. Writes to a primary
 * surface end in after_write, which hands the surface to the device core to be shown. Video memory
 * is charged to that shared core on allocation and refunded on release, so the amounts recorded in
 * each surface must match what was taken. Losing a surface frees its own pixels, and restoring
 * allocates cleared ones of the same size.
 */
#include "platform/surface.h"

#include <algorithm>
#include <cstring>

#include "platform/device_core.h"
#include "platform/presenter.h"
#include "platform/video_device.h"

namespace platform {

namespace {

// Rounds a row up to a multiple of 4 bytes: 5 pixels of 16 bits take 10 bytes, and (10 + 3) & ~3
// gives 12.
int row_pitch(int width, const PixelFormat& format) {
  return ((width * format.bytes_per_pixel()) + 3) & ~3;
}

// Assembles the value byte by byte, low byte first, so p needs no alignment; a 24-bit pixel often
// starts at an odd address. The casts in the 4-byte case keep the top byte from being shifted into
// the sign bit of an int.
uint32_t read_pixel(const uint8_t* p, int bytes) {
  switch (bytes) {
    case 1: return p[0];
    case 2: return static_cast<uint32_t>(p[0] | (p[1] << 8));
    case 3: return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    default: return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                    (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
}

// Stores the low byte first and drops what does not fit: 0x1234 in 2 bytes becomes 34 12.
void write_pixel(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Clips a rectangle to (0, 0, width, height); false when nothing is left.
bool clip_to(Rect& r, int width, int height) {
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, width);
  r.bottom = std::min(r.bottom, height);
  return !r.empty();
}

// A rectangle of zero width or height is not inverted. Callers rely on that difference: an empty
// rectangle is a harmless no-op, an inverted one is an error.
bool inverted(const Rect& r) { return r.right < r.left || r.bottom < r.top; }

bool inside(const Rect& r, int width, int height) {
  return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && !inverted(r);
}

}  // namespace

// 15 bits per pixel is accepted too; bytes_per_pixel rounds it up, (15 + 7) / 8 = 2, so it is
// stored like a 16-bit format.
bool format_is_usable(const PixelFormat& f) {
  return f.bits_per_pixel == 8 || f.bits_per_pixel == 15 || f.bits_per_pixel == 16 || f.bits_per_pixel == 24 ||
         f.bits_per_pixel == 32;
}

const char* surface_result_name(SurfaceResult result) {
  switch (result) {
    case SurfaceResult::Ok: return "ok";
    case SurfaceResult::InvalidParams: return "invalid parameters";
    case SurfaceResult::InvalidRect: return "invalid rectangle";
    case SurfaceResult::Busy: return "surface busy";
    case SurfaceResult::NotLocked: return "not locked";
    case SurfaceResult::Lost: return "surface lost";
    case SurfaceResult::StillDrawing: return "still drawing";
    case SurfaceResult::OutOfVideoMemory: return "out of video memory";
    case SurfaceResult::OutOfMemory: return "out of memory";
    case SurfaceResult::NotFound: return "not found";
    case SurfaceResult::NotFlippable: return "not flippable";
    case SurfaceResult::Unsupported: return "unsupported";
    case SurfaceResult::InvalidMode: return "invalid mode";
    case SurfaceResult::NoExclusiveMode: return "no exclusive mode";
    case SurfaceResult::AlreadyAttached: return "already attached";
    case SurfaceResult::PrimaryExists: return "primary exists";
    case SurfaceResult::Generic: return "generic failure";
  }
  // Reached only by a value outside the enumeration, such as a cast integer.
  return "unknown";
}

bool Palette::set(int first, int count, const PaletteEntry* entries) {
  // Compares against size() - count because first + count could overflow. With 256 entries and
  // first 250, a count of 6 passes (250 > 250 is false) and 7 is refused (250 > 249).
  if (!entries || first < 0 || count < 0 || first > size() - count) return false;
  std::copy(entries, entries + count, entries_.begin() + first);
  return true;
}

bool Palette::get(int first, int count, PaletteEntry* entries) const {
  if (!entries || first < 0 || count < 0 || first > size() - count) return false;
  std::copy(entries_.begin() + first, entries_.begin() + first + count, entries);
  return true;
}

// The pitch is computed from the clamped width_, which works because width_ is declared, and so
// initialised, before pitch_.
Surface::Surface(int width, int height, PixelFormat format)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pitch_(row_pitch(width_, format)),
      format_(format),
      memory_(SurfaceMemory::System) {
  allocate();
}

// Takes no memory: data_ stays null until allocate() runs, which can fail for video memory and
// answers that as a bool.
Surface::Surface(Private, std::shared_ptr<DeviceCore> core, int width, int height, PixelFormat format,
                 SurfaceMemory memory, SurfaceRole role)
    : width_(width),
      height_(height),
      pitch_(row_pitch(width, format)),
      format_(format),
      memory_(memory),
      role_(role),
      core_(std::move(core)) {}

std::shared_ptr<Surface> Surface::over_memory(int width, int height, PixelFormat format, int pitch, void* pixels) {
  if (!pixels || width <= 0 || height <= 0 || !format_is_usable(format) || pitch < width * format.bytes_per_pixel())
    return nullptr;
  // Built empty first, then pointed at the caller's pixels. Setting memory_ to Caller is what
  // keeps allocate() and release_memory() from replacing or dropping that pointer later.
  auto s = std::make_shared<Surface>(0, 0, format);
  s->width_ = width;
  s->height_ = height;
  s->pitch_ = pitch;
  s->memory_ = SurfaceMemory::Caller;
  s->data_ = static_cast<uint8_t*>(pixels);
  return s;
}

Surface::~Surface() {
  release_memory();
  // Cleared only when it still names this surface, so destroying an older surface does not
  // unregister a newer primary.
  if (core_ && core_->primary == this) core_->primary = nullptr;
}

bool Surface::allocate() {
  if (memory_ == SurfaceMemory::Caller) return true;
  pitch_ = row_pitch(width_, format_);
  const size_t bytes = size_bytes();
  if (memory_ == SurfaceMemory::Video) {
    // The charge comes before the buffer, so a refusal leaves the surface without new pixels and
    // with nothing to refund.
    if (!core_ || !core_->charge(bytes)) return false;
    charged_ = bytes;
  }
  own_.assign(bytes, 0);
  // Must follow every change of own_, since the vector may have moved its storage.
  data_ = own_.data();
  return true;
}

// May run twice, as when a lost surface is destroyed: the recorded charges are zeroed once
// refunded, so the second run gives nothing back. Caller memory is left alone.
void Surface::release_memory() {
  if (charged_ && core_) core_->refund(charged_);
  charged_ = 0;
  evict();
  if (memory_ != SurfaceMemory::Caller) {
    own_.clear();
    own_.shrink_to_fit();
    data_ = nullptr;
  }
}

// An injected result wins over loss, and loss over a busy device. With wait set the loop keeps
// asking until the device is no longer reported as drawing; without it the first such report is
// returned.
SurfaceResult Surface::check_usable(int op, bool wait) {
  SurfaceResult injected = SurfaceFaults::take(static_cast<SurfaceOp>(op));
  if (injected != SurfaceResult::Ok) return injected;
  if (lost_) return SurfaceResult::Lost;
  while (SurfaceFaults::take_still_drawing(static_cast<SurfaceOp>(op)))
    if (!wait) return SurfaceResult::StillDrawing;
  return SurfaceResult::Ok;
}

// Drawing to a back buffer shows nothing by itself; its pixels reach the presenter once flip moves
// them to the primary.
void Surface::after_write() {
  if (role_ == SurfaceRole::Primary && core_) core_->show(*this);
}

bool Surface::chain_locked() const {
  if (locked_) return true;
  for (const auto& s : chain_)
    if (s->locked_) return true;
  return false;
}

SurfaceResult Surface::lock(const Rect* area, LockedPixels& out, bool wait) {
  SurfaceResult r = check_usable(static_cast<int>(SurfaceOp::Lock), wait);
  if (r != SurfaceResult::Ok) return r;
  // One lock covers the whole surface, even when only a rectangle was asked for, so a second lock
  // of a separate area is refused as well.
  if (locked_) return SurfaceResult::Busy;
  Rect a = area ? *area : bounds();
  if (!inside(a, width_, height_)) return SurfaceResult::InvalidRect;
  // With a pitch of 12 and 16-bit pixels, left 3 and top 2 give the offset 2 * 12 + 3 * 2 = 30.
  out.bits = data_ + static_cast<size_t>(a.top) * static_cast<size_t>(pitch_) +
             static_cast<size_t>(a.left) * static_cast<size_t>(format_.bytes_per_pixel());
  out.pitch = pitch_;
  out.width = a.width();
  out.height = a.height();
  locked_ = true;
  return SurfaceResult::Ok;
}

SurfaceResult Surface::unlock() {
  SurfaceResult injected = SurfaceFaults::take(SurfaceOp::Unlock);
  // An injected failure returns before locked_ is cleared, so the surface remains locked and
  // unlock has to be called again.
  if (injected != SurfaceResult::Ok) return injected;
  if (!locked_) return SurfaceResult::NotLocked;
  locked_ = false;
  if (lost_) return SurfaceResult::Lost;
  // The caller wrote through the raw pointer while holding the lock, so this is the first moment
  // the new pixels can be shown.
  after_write();
  return SurfaceResult::Ok;
}

SurfaceResult Surface::fill(const Rect* area, uint32_t colour, bool wait) {
  SurfaceResult r = check_usable(static_cast<int>(SurfaceOp::Fill), wait);
  if (r != SurfaceResult::Ok) return r;
  if (locked_) return SurfaceResult::Busy;
  Rect a = area ? *area : bounds();
  // Tested before clipping, because clip_to also answers false for an inverted rectangle and the
  // mistake would pass as Ok.
  if (inverted(a)) return SurfaceResult::InvalidRect;
  if (!clip_to(a, width_, height_)) return SurfaceResult::Ok;
  const int bytes = format_.bytes_per_pixel();
  const size_t row_bytes = static_cast<size_t>(a.width()) * static_cast<size_t>(bytes);
  uint8_t* first = data_ + static_cast<size_t>(a.top) * pitch_ + static_cast<size_t>(a.left) * bytes;
  if (bytes == 1) {
    std::memset(first, static_cast<int>(colour & 0xff), row_bytes);
  } else {
    uint8_t pattern[4];
    write_pixel(pattern, bytes, colour);
    for (size_t i = 0; i < row_bytes; i += static_cast<size_t>(bytes)) std::memcpy(first + i, pattern, bytes);
  }
  // The finished first row serves as the model for the others. Only row_bytes are copied, not the
  // pitch, which leaves row padding and pixels beside the rectangle unchanged.
  for (int y = 1; y < a.height(); ++y) std::memcpy(first + static_cast<size_t>(y) * pitch_, first, row_bytes);
  after_write();
  return SurfaceResult::Ok;
}

SurfaceResult Surface::blit(const Rect* area, Surface& source, const Rect* source_area, const BlitOptions& options) {
  SurfaceResult r = check_usable(static_cast<int>(SurfaceOp::Blit), options.wait);
  if (r != SurfaceResult::Ok) return r;
  if (source.lost_) return SurfaceResult::Lost;
  if (locked_ || source.locked_) return SurfaceResult::Busy;
  // Pixel values are moved as they are, with no conversion, so both formats must be equal, masks
  // included.
  if (!(source.format_ == format_)) return SurfaceResult::Unsupported;
  Rect d = area ? *area : bounds();
  Rect s = source_area ? *source_area : source.bounds();
  if (inverted(d) || inverted(s)) return SurfaceResult::InvalidRect;
  // Also keeps the divisors of the stretch below from being zero.
  if (d.empty() || s.empty()) return SurfaceResult::Ok;
  const int bytes = format_.bytes_per_pixel();
  const bool same_size = d.width() == s.width() && d.height() == s.height();
  if (!same_size && !inside(s, source.width_, source.height_)) return SurfaceResult::InvalidRect;

  // The source rows, copied first when source and destination are one surface.
  const uint8_t* src_bits = source.data_;
  int src_pitch = source.pitch_;
  std::vector<uint8_t> copy;
  if (&source == this) {
    // Without the copy, overlapping rectangles would read pixels this same blit has already
    // overwritten.
    copy.assign(source.data_, source.data_ + source.size_bytes());
    src_bits = copy.data();
  }
  auto src_at = [&](int x, int y) {
    return src_bits + static_cast<size_t>(y) * src_pitch + static_cast<size_t>(x) * bytes;
  };
  auto dst_at = [&](int x, int y) { return data_ + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * bytes; };

  if (same_size) {
    // Cut what lies outside either surface from both rectangles alike.
    const int cut_left = std::max({0, -d.left, -s.left});
    // Each cut is the larger overhang of the two surfaces. Copying source columns 0 to 10 to
    // columns -2 to 8 of a surface 6 wide cuts 2 on the left and 2 on the right, leaving w = 6, dx
    // = 0 and sx = 2.
    const int cut_top = std::max({0, -d.top, -s.top});
    const int cut_right = std::max({0, d.right - width_, s.right - source.width_});
    const int cut_bottom = std::max({0, d.bottom - height_, s.bottom - source.height_});
    const int w = d.width() - cut_left - cut_right;
    const int h = d.height() - cut_top - cut_bottom;
    if (w <= 0 || h <= 0) return SurfaceResult::Ok;
    const int dx = d.left + cut_left, dy = d.top + cut_top, sx = s.left + cut_left, sy = s.top + cut_top;
    for (int y = 0; y < h; ++y) {
      const uint8_t* from = src_at(sx, sy + y);
      uint8_t* to = dst_at(dx, dy + y);
      if (!options.use_source_key) {
        std::memcpy(to, from, static_cast<size_t>(w) * bytes);
        continue;
      }
      for (int x = 0; x < w; ++x) {
        const uint32_t v = read_pixel(from + static_cast<size_t>(x) * bytes, bytes);
        // The key is compared with the whole stored value, including alpha or unused bits, so a
        // pixel of the same colour with different upper bits is still copied.
        if (v != options.source_key) write_pixel(to + static_cast<size_t>(x) * bytes, bytes, v);
      }
    }
  } else {
    Rect c = d;
    if (!clip_to(c, width_, height_)) return SurfaceResult::Ok;
    for (int y = c.top; y < c.bottom; ++y) {
      // Scales from the unclipped d, so clipping does not shift the picture. The division rounds
      // down: 2 source pixels stretched over 5 give 0, 0, 0, 1, 1, and the result stays below the
      // source size. The 64-bit product avoids overflow.
      const int sy = s.top + static_cast<int>(static_cast<int64_t>(y - d.top) * s.height() / d.height());
      for (int x = c.left; x < c.right; ++x) {
        const int sx = s.left + static_cast<int>(static_cast<int64_t>(x - d.left) * s.width() / d.width());
        const uint32_t v = read_pixel(src_at(sx, sy), bytes);
        if (!options.use_source_key || v != options.source_key) write_pixel(dst_at(x, y), bytes, v);
      }
    }
  }
  after_write();
  return SurfaceResult::Ok;
}

void Surface::wait_for_vertical_blank() const {
  if (core_ && core_->open) core_->pacer.wait();
}

// Only the buffers move; the surface objects keep their places, so pointers to them stay valid
// while their pixels change. With front A and back buffers B and C, the front then holds B's
// pixels, the first back buffer C's and the last A's. Size, pitch and format are not exchanged and
// must therefore agree along the chain.
SurfaceResult Surface::flip(bool wait) {
  SurfaceResult r = check_usable(static_cast<int>(SurfaceOp::Flip), wait);
  if (r != SurfaceResult::Ok) return r;
  if (role_ != SurfaceRole::Primary || chain_.empty()) return SurfaceResult::NotFlippable;
  // Moving a buffer under a lock would leave the holder's pointer on pixels that now belong to
  // another surface.
  if (chain_locked()) return SurfaceResult::Busy;
  for (const auto& s : chain_)
    if (s->lost_) return SurfaceResult::Lost;
  std::vector<Surface*> ring{this};
  for (const auto& s : chain_) ring.push_back(s.get());
  std::vector<uint8_t> front = std::move(ring[0]->own_);
  for (size_t i = 0; i + 1 < ring.size(); ++i) ring[i]->own_ = std::move(ring[i + 1]->own_);
  ring.back()->own_ = std::move(front);
  for (Surface* s : ring) s->data_ = s->own_.data();
  after_write();
  return SurfaceResult::Ok;
}

SurfaceResult Surface::attached(SurfaceRole role, std::shared_ptr<Surface>& out) const {
  out.reset();
  SurfaceResult injected = SurfaceFaults::take(SurfaceOp::Attached);
  if (injected != SurfaceResult::Ok) return injected;
  if (role == SurfaceRole::BackBuffer) {
    if (role_ == SurfaceRole::Primary && !chain_.empty()) out = chain_.front();
    if (role_ == SurfaceRole::BackBuffer && front_) {
      const auto& chain = front_->chain_;
      // Stops one short of the end, so the last back buffer finds no successor and the answer is
      // NotFound.
      for (size_t i = 0; i + 1 < chain.size(); ++i)
        if (chain[i].get() == this) out = chain[i + 1];
    }
  } else if (role == SurfaceRole::MipLevel) {
    out = next_mip_;
  }
  return out ? SurfaceResult::Ok : SurfaceResult::NotFound;
}

// Links the surface behind the last mip level, along with any levels it already carries.
SurfaceResult Surface::attach(std::shared_ptr<Surface> surface) {
  if (!surface || surface.get() == this) return SurfaceResult::InvalidParams;
  Surface* last = this;
  for (Surface* s = this; s; s = s->next_mip_.get()) {
    if (s == surface.get()) return SurfaceResult::AlreadyAttached;
    last = s;
  }
  for (Surface* s = surface.get(); s; s = s->next_mip_.get())
    if (s == this) return SurfaceResult::AlreadyAttached;  // no rings
  last->next_mip_ = std::move(surface);
  return SurfaceResult::Ok;
}

SurfaceResult Surface::set_memory(int width, int height, PixelFormat format, int pitch, void* pixels) {
  if (!pixels || width <= 0 || height <= 0 || !format_is_usable(format) || pitch < width * format.bytes_per_pixel())
    return SurfaceResult::InvalidParams;
  if (locked_) return SurfaceResult::Busy;
  // Must come before memory_ becomes Caller, otherwise the surface's own buffer would not be
  // freed.
  release_memory();
  memory_ = SurfaceMemory::Caller;
  width_ = width;
  height_ = height;
  pitch_ = pitch;
  format_ = format;
  data_ = static_cast<uint8_t*>(pixels);
  return SurfaceResult::Ok;
}

// Charges level by level and stops at the first refusal, so the larger levels at the front may be
// resident while later ones are not. A later call skips those already charged and goes on from
// there.
void Surface::make_resident() {
  for (Surface* level = this; level && level->managed_; level = level->next_mip_.get()) {
    if (level->resident_ || !level->core_) continue;
    const size_t bytes = level->size_bytes();
    if (!level->core_->charge(bytes)) return;
    level->resident_ = bytes;
  }
}

void Surface::evict() {
  if (resident_ && core_) core_->refund(resident_);
  resident_ = 0;
}

void Surface::mark_lost() {
  if (lost_) return;
  lost_ = true;
  // The lock goes with the memory it pointed into; a pointer obtained from lock must not be used
  // after this.
  locked_ = false;
  release_memory();
}

SurfaceResult Surface::restore() {
  SurfaceResult injected = SurfaceFaults::take(SurfaceOp::Restore);
  if (injected != SurfaceResult::Ok) return injected;
  return restore_memory();
}

// Surfaces that are not lost are skipped with their pixels kept. If one allocation fails, those
// restored before it stay restored, and another call takes up the rest.
SurfaceResult Surface::restore_memory() {
  std::vector<Surface*> all{this};
  for (const auto& s : chain_) all.push_back(s.get());
  for (Surface* s : all) {
    if (!s->lost_) continue;
    if (!s->allocate()) return SurfaceResult::OutOfVideoMemory;
    s->lost_ = false;
  }
  return SurfaceResult::Ok;
}

uint32_t Surface::pixel(int x, int y) const {
  if (!data_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const int bytes = format_.bytes_per_pixel();
  return read_pixel(data_ + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * bytes, bytes);
}

// Neither checks the lock nor calls after_write, so a change to a primary is not handed to the
// device until an operation that does.
void Surface::set_pixel(int x, int y, uint32_t value) {
  if (!data_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const int bytes = format_.bytes_per_pixel();
  write_pixel(data_ + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * bytes, bytes, value);
}

bool save_surface_png(const Surface& surface, const char* path) {
  // An empty surface or a null path is refused here, before any conversion.
  if (!(surface.format() == kRgb565) || surface.width() == 0 || surface.height() == 0 || !path) return false;
  std::vector<uint8_t> rgb;
  frame_to_rgb888(surface, nullptr, rgb);
  return write_png_rgb(path, surface.width(), surface.height(), rgb.data());
}

}  // namespace platform
