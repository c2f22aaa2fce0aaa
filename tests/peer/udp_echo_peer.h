#pragma once
// A latency probe server for tests: a UDP socket on 127.0.0.1 with a thread of its own that
// answers every 8-byte ping with the 16-byte reply (the ping's two words unchanged, then the
// server's clock as two words), or holds the pings until the test lets the replies go, or stays
// silent. Every datagram it gets is kept, and every ping is also noted in an optional shared
// order book, so that a test sees which server was pinged when.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"

namespace test_support {

// The order in which the peers of a test were pinged, by their names.
class PingBook {
 public:
  void Note(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    names_.push_back(name);
  }
  std::vector<std::string> Names() {
    std::lock_guard<std::mutex> lock(mutex_);
    return names_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> names_;
};

class UdpEchoPeer {
 public:
  enum class Mode { kEcho, kHold, kSilent };
  static constexpr uint64_t kServerTime = 0x0102030405060708ull;

  explicit UdpEchoPeer(Mode mode = Mode::kEcho, std::string name = "", PingBook* book = nullptr)
      : name_(std::move(name)), book_(book), mode_(mode) {
    socket_ = platform::socket_create_udp();
    platform::SocketAddress bound;
    if (socket_ == platform::kInvalidSocketHandle ||
        !platform::socket_bind(socket_, platform::ipv4_address(0x7F000001, 0)) ||
        !platform::socket_local_address(socket_, &bound))
      return;
    port = platform::address_port(bound);
    thread_ = std::thread([this] { Serve(); });
  }
  ~UdpEchoPeer() {
    if (socket_ != platform::kInvalidSocketHandle) {
      platform::socket_shutdown(socket_, platform::ShutdownHow::Receive);  // wakes the waiting receive
      if (thread_.joinable()) thread_.join();
      platform::socket_close(socket_);
    }
  }
  UdpEchoPeer(const UdpEchoPeer&) = delete;
  UdpEchoPeer& operator=(const UdpEchoPeer&) = delete;

  bool Up() const { return port != 0; }
  platform::SocketAddress Address() const { return platform::ipv4_address(0x7F000001, port); }

  void SetMode(Mode mode) { mode_ = mode; }
  // Answers every held ping now.
  void Release() {
    std::vector<Datagram> held;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held.swap(held_);
    }
    for (const Datagram& ping : held) Send(ping.from, Reply(ping.bytes));
  }
  // Sends any bytes from this peer's socket.
  void Send(const platform::SocketAddress& to, const std::string& bytes) {
    platform::socket_send_to(socket_, bytes.data(), bytes.size(), &to);
  }
  // The reply to a ping: its 8 bytes, then the server time.
  static std::string Reply(const std::string& ping) {
    std::string reply = ping.substr(0, 8);
    for (int shift = 56; shift >= 0; shift -= 8) reply += static_cast<char>(kServerTime >> shift);
    return reply;
  }

  // What arrived so far, and from where the last datagram came.
  std::vector<std::string> Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  size_t HeldCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.size();
  }
  platform::SocketAddress LastSender() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_sender_;
  }

  uint16_t port = 0;

 private:
  struct Datagram {
    platform::SocketAddress from;
    std::string bytes;
  };

  void Serve() {
    char buffer[2048];
    for (;;) {
      platform::SocketAddress from;
      const long n = platform::socket_recv_from(socket_, buffer, sizeof buffer, &from);
      if (n <= 0) return;  // shut down
      const std::string bytes(buffer, static_cast<size_t>(n));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(bytes);
        last_sender_ = from;
        if (mode_ == Mode::kHold) held_.push_back(Datagram{from, bytes});
      }
      if (book_) book_->Note(name_);
      if (mode_ == Mode::kEcho && bytes.size() == 8) Send(from, Reply(bytes));
    }
  }

  std::string name_;
  PingBook* book_;
  std::atomic<Mode> mode_;
  int socket_ = platform::kInvalidSocketHandle;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> received_;
  std::vector<Datagram> held_;
  platform::SocketAddress last_sender_;
};

}  // namespace test_support
