#include "platform/socket_notice.h"

#include <map>

namespace platform {

namespace {
struct Selection {
  WindowHandle window;
  uint32_t message;
  uint32_t events;
};
std::map<int, Selection>& selections() {
  static std::map<int, Selection> s;
  return s;
}
int g_network_count = 0;
}  // namespace

void async_select(int socket, WindowHandle window, uint32_t message, uint32_t events) {
  if (events == 0 || message == 0) {
    selections().erase(socket);
    return;
  }
  selections()[socket] = Selection{window, message, events};
}

int network_startup() { return ++g_network_count; }
int network_cleanup() { return g_network_count > 0 ? --g_network_count : 0; }
int network_start_count() { return g_network_count; }

}  // namespace platform

namespace platform {
namespace {
thread_local int t_last_network_error = 0;
}
int last_network_error() { return t_last_network_error; }
void set_last_network_error(int code) { t_last_network_error = code; }
}  // namespace platform
