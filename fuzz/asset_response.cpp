// HTTP responses as the browser's asset requests read them: any bytes a server sends (status line,
// headers, a body longer or shorter than announced) reach the pooled connection, the reader that
// the content type or the extension chose, and the picture decoders, over a real socket on
// loopback. The first byte chooses the URL's extension and whether the request has a draw port
// to decode pictures into; the rest is the response.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "gui/widget.h"
#include "htmlengine/asset_request.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "platform/surface.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"

namespace {

struct Setup {
  Setup() {
    KERNEL::Init();
    SetAssetRequestTimeout(60'000'000);
    GuiSetScreenScale(1.0, 1.0);
    screen = std::make_shared<platform::Surface>(16, 16, platform::kXrgb8888);
    GuiScreenPixelMap().SetDDSurface(screen.get());
    port.reset(static_cast<CRendererDrawPort*>(GuiScreenPixelMap().NewDrawPort(RECT{0, 0, 16, 16})));
    listener = platform::socket_create_tcp();
    platform::socket_bind(listener, platform::ipv4_address(0x7F000001, 0));
    platform::socket_listen(listener, 4);
    platform::socket_set_nonblocking(listener, true);
    platform::SocketAddress local{};
    platform::socket_local_address(listener, &local);
    base = "http://127.0.0.1:" + std::to_string(platform::address_port(local)) + "/asset";
  }
  std::shared_ptr<platform::Surface> screen;
  std::unique_ptr<CRendererDrawPort> port;
  int listener = -1;
  std::string base;
};

// Bounds the dispatcher's wait so that a pass never blocks.
class Tick : public TIMER_HANDLER {
 public:
  Tick() : TIMER_HANDLER(1000) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  static REF_HANDLE<Tick> tick(new Tick);
  if (size < 1) return 0;
  static const char* const kExtensions[] = {".html", ".gif", ".bmp", "", ".jpg", ".txt", ".GIF", ".htm"};
  const std::string url = setup.base + kExtensions[data[0] & 7];
  CRendererDrawPort* owner = (data[0] & 8) ? setup.port.get() : nullptr;

  REF_HANDLE<ASSET_REQUEST> request = AssetRequestStart(url, nullptr, owner, -1, -1);
  // The connection is made at once on loopback; a request that could not connect has none.
  int peer = -1;
  for (int tries = 0; request->connection && peer < 0 && tries < 1000; ++tries) {
    peer = platform::socket_accept(setup.listener, nullptr);
    if (peer < 0) platform::sleep_us(1000);
  }
  if (peer >= 0) platform::socket_set_nonblocking(peer, false);
  if (peer >= 0) {
    size_t sent = 0;
    while (sent < size - 1) {
      long n = platform::socket_send(peer, data + 1 + sent, size - 1 - sent);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    platform::socket_close(peer);
  }
  DISPATCHER* dispatcher = KERNEL::GetDispatcher();
  for (int pass = 0; pass < 200 && request->connection; ++pass) {
    if (!dispatcher->IsTimerQueued(tick.Get())) dispatcher->Register(tick.Get());
    dispatcher->RunPass();
  }
  // What the browser reads of a finished request.
  (void)request->GetContentKind();
  (void)request->GetWidth();
  (void)request->GetHeight();
  (void)request->GetMessage();
  request = nullptr;
  AssetRequestCancelAll();
  return 0;
}
