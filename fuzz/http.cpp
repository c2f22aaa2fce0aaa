// HTTP responses come from any server a page names: any reply, however it is cut, is parsed or
// refused without leaving the line buffer, and the body reaches OnData whole.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/socket.h"
#include "shared_urlio/http_connection.h"

namespace {

class Reply : public HTTP_CONNECTION {
 public:
  int OnEvent(int) override { return NETWORK_OK; }
  void OnHeader(const char* name, const char* value) override {
    for (const char* p = name; *p; ++p) sum += *p;
    if (value)
      for (const char* p = value; *p; ++p) sum += *p;
  }
  void OnData(const char* data, int length) override {
    for (int i = 0; i < length; ++i) sum += data[i];
  }
  // Reads what the socket holds, as the dispatcher's read notices would.
  void Drain() {
    for (int i = 0; i < 4096 && IsOpen(); ++i) Receive();
  }
  unsigned sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
  int buffer = 1 << 20;
  setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  size_t sent = 0;
  while (sent < size) {
    long n = send(ends[1], data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  close(ends[1]);
  platform::socket_set_nonblocking(ends[0], true);
  REF_HANDLE<Reply> reply(new Reply);
  if (reply->AttachSocket(ends[0], nullptr) != NETWORK_OK) {
    close(ends[0]);
    return 0;
  }
  reply->Drain();
  reply->Close();
  return 0;
}
