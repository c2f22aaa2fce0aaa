/*
 * Shows the start-up picture with a line of progress text, and loads the BMP and GIF art that
 * callers ask for. Enter builds the window, presents the picture and, on the first entry of the
 * process, starts the log-in. Update redraws under the lock, and ShowLoadingMessage goes through
 * it to show new text. The message line, the canvas and the first-entry flag are shared by all
 * splashes, not kept per object.
 */
#include "korvan_client/splash.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "gui/draw_port.h"
#include "gui/font.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "gui/window.h"
#include "korvan_client/manager.h"
#include "korvan_client/simtcl.h"
#include "korvan_scene/display.h"
#include "platform/files.h"
#include "platform/sync.h"
#include "shared_imagereader/bmp_reader.h"
#include "shared_imagereader/gif_decoder.h"
#include "shared_imagereader/stream.h"
#include "shared_kernel/exception.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"

namespace {

constexpr int32_t kGuiWidth = 640;
constexpr int32_t kGuiHeight = 480;
constexpr uint32_t kMessageColour = 0xa05050;

// The message line: at most 127 characters.
char message_line[128] = {};
// Serialises the update hook with any other holder. It exists for the whole run, so that no step
// of an entry can take it before it is ready.
platform::CriticalSection& SplashLock() {
  static platform::CriticalSection lock;
  return lock;
}

bool Contains(const char* name, const char* part) { return std::strstr(name, part) != nullptr; }

// Throws the file-open failure when the file does not open on the disk.
void RequireDiskFile(const char* name) {
  std::FILE* file = platform::open_file(name, "rb");
  if (!file) throw CFileOpenException(name, "asset", std::strerror(errno));
  std::fclose(file);
}

CRendererPixelMap* TakeMap(DECODED_IMAGE& image) {
  // The cast comes before the release, so a map of another type stays with the image instead of
  // leaking.
  auto* map = dynamic_cast<CRendererPixelMap*>(image.pixel_map.get());
  if (!map) return nullptr;
  image.pixel_map.release();
  return map;
}

CRendererPixelMap* LoadImage(const char* name, bool archive_only, bool colour_keyed, int key_colour) {
  auto* port = dynamic_cast<CRendererDrawPort*>(GuiCanvas());
  // The test is for a substring in all lower or all upper case, BMP first: "a.bmp.gif" goes to the
  // BMP reader and "a.Bmp" matches neither branch.
  if (Contains(name, ".bmp") || Contains(name, ".BMP")) {
    if (!archive_only) RequireDiskFile(name);
    if (!port) throw CResourceNotFoundException(name, "canvas");
    DECODED_IMAGE image;
    image.Create(port, -1, -1);
    BMP_READER_STATE state;
    if (!ReadBmpImage(nullptr, &image, &state, name, colour_keyed, static_cast<uint32_t>(key_colour)) ||
        image.status != kImageComplete)
      throw CResourceNotFoundException(name, "bitmap");
    return TakeMap(image);
  }
  if (Contains(name, ".gif") || Contains(name, ".GIF")) {
    // GIF bytes are read straight from the disk, so archive_only and the colour key have no effect
    // on this branch.
    RequireDiskFile(name);
    std::optional<std::vector<char>> bytes = platform::read_whole_file(name);
    if (!bytes || !port) throw CResourceNotFoundException(name, "gif");
    CStreamMemory stream(bytes->data(), static_cast<int32_t>(bytes->size()));
    DECODED_IMAGE image;
    image.Create(port, -1, -1);
    GIF_READER_STATE state;
    if (!GifDecoder::Decode(&stream, &image, &state) || image.status != kImageComplete)
      throw CResourceNotFoundException(name, "gif");
    return TakeMap(image);
  }
  return nullptr;
}

// A widget covering the splash: a left button press reports 'VAL0' to its listener.
class SPLASH_FACE : public WIDGET {
 public:
  using WIDGET::WIDGET;
  void OnLBTD(WIDGET_EVENT*) override { SendEvent(kEventVAL0, 1, kEventNotification); }
};

LoadingSplash* RegisteredSplash() {
  return dynamic_cast<LoadingSplash*>(NAMED_OBJECT_REGISTRY::Find("LoadingSplash").Get());
}

bool IsCurrentScreen(LoadingSplash* splash) {
  // Without the null test, a null splash would equal a null current state and pass for the current
  // screen.
  if (!splash || !STATE::Manager()) return false;
  return STATE::Manager()->GetCurrent().Get() == splash;
}

FONT& MessageFont() {
  static FONT font("Arial", 12, kFontKindGdi);
  return font;
}

}  // namespace

CRendererPixelMap* LoadAssetBitmap(const char* name, bool archive_only, bool colour_keyed, int key_colour) {
  if (!name) return nullptr;
  // Only CAbstractException and types derived from it become a null answer; any other exception
  // passes through to the caller.
  try {
    return LoadImage(name, archive_only, colour_keyed, key_colour);
  } catch (const CAbstractException&) {
    KERNEL_LOG("ERROR: Unable to load asset: " << name);
    return nullptr;
  }
}

DRAW_PORT* GuiCanvas() {
  static std::unique_ptr<DRAW_PORT> canvas;
  static platform::Surface* surface = nullptr;
  platform::Surface* now = GuiScreenPixelMap().GetSurface();
  if (!now) return nullptr;
  // The port is made for one surface, so a changed surface needs a new port, and the old one is
  // destroyed at that moment.
  if (!canvas || surface != now) {
    canvas.reset(GuiScreenPixelMap().NewDrawPort(RECT{0, 0, kGuiWidth, kGuiHeight}));
    surface = now;
  }
  return canvas.get();
}

bool& SplashFirstEntry() {
  static bool first = true;
  return first;
}

LoadingSplash::LoadingSplash(const char* picture, REF_HANDLE<STATE> next)
    : picture_(picture ? picture : ""), next_(next) {}

LoadingSplash::~LoadingSplash() {
  delete window_;
  window_ = nullptr;
}

void LoadingSplash::Enter() {
  picture_map_.reset(LoadAssetBitmap(picture_.c_str(), varnel_art_flag != 0, false, 0));
  delete window_;
  window_ = new WINDOW(GuiCanvas(), RECT{0, 0, kGuiWidth, kGuiHeight}, this, 0);
  // Cleared before the first Draw, so that text left by an earlier entry does not show with the
  // new picture.
  message_line[0] = 0;
  new SPLASH_FACE(window_, RECT{0, 0, kGuiWidth, kGuiHeight}, this, 0);
  window_->SetVisible(true, true);
  Draw();
  DISPLAY::Present();
  if (IsCurrentScreen(RegisteredSplash())) {
    std::snprintf(message_line, sizeof message_line, "%s", "welcome to Korvan");
    Update();
  }
  if (SplashFirstEntry()) {
    // Cleared before the call, so that an entry made while KV_Login runs does not start the log-in
    // again.
    SplashFirstEntry() = false;
    KV_Login();
  }
}

void LoadingSplash::Leave() {
  picture_map_.reset();
  delete window_;
  window_ = nullptr;
}

void LoadingSplash::Update() {
  LOCK_GUARD guard(&SplashLock());
  Draw();
  DISPLAY::Present();
}

void LoadingSplash::Draw() {
  DRAW_PORT* canvas = GuiCanvas();
  if (!canvas) return;
  canvas->SetForeColor(0);
  // Wipes the previous frame's text and fills whatever a picture smaller than 640 by 480 leaves
  // open.
  canvas->FillRect(0, 0, kGuiWidth, kGuiHeight);
  if (picture_map_) {
    const PIXEL_MAP_DESC& desc = picture_map_->GetDesc();
    canvas->CopyBits(picture_map_.get(), 0, 0, 0, 0, desc.width, desc.height);
  }
  if (message_line[0]) {
    canvas->SetFont(&MessageFont());
    const int32_t width = MessageFont().GetTextWidth(message_line, -1, canvas->GetTextStyle());
    canvas->SetForeColor(kMessageColour);
    canvas->MoveTo(kGuiWidth - 5 - width, kGuiHeight - 5);
    canvas->DrawString(message_line, -1);
  }
}

int32_t LoadingSplash::HandleEvent(WIDGET_EVENT* event) {
  KV_Login();
  if (event && event->code == kEventVAL0 && RegisteredSplash() != this && STATE::Manager())
    STATE::Manager()->SetNext(next_);
  return 0;
}

void ShowLoadingMessage(const char* text) {
  LoadingSplash* splash = RegisteredSplash();
  // When the splash is not current the text is dropped, not kept for later; a null splash ends
  // here too.
  if (!IsCurrentScreen(splash)) return;
  // Passed through "%s", percent signs in the text stay as they are. The text must not point into
  // message_line, since snprintf may not copy between overlapping buffers.
  std::snprintf(message_line, sizeof message_line, "%s", text ? text : "");
  splash->Update();
}

// Hands out the live buffer, not a copy: the text changes under the caller with the next message.
const char* LoadingMessageLine() { return message_line; }
