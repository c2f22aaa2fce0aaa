#pragma once
// The scripted game server (tests/peer/game_peer.py) in a child process: a manager and a region
// server on loopback that a test drives one command at a time. Messages are given and answered
// as their raw bytes (without the length frame); the peer frames them, and opens what the client
// sealed once the test has keyed the link.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/peer_process.h"
#include "support/wait_limit.h"

namespace test_support {

class GamePeer : public PeerProcess {
 public:
  GamePeer() : PeerProcess(Command()) {
    const std::string line = Started() ? ReadLine() : std::string();
    if (line.rfind("PORTS ", 0) == 0) {
      char* end = nullptr;
      manager_port = static_cast<uint16_t>(std::strtoul(line.c_str() + 6, &end, 10));
      region_port = static_cast<uint16_t>(std::strtoul(end, nullptr, 10));
    }
  }

  bool Up() const { return manager_port != 0 && region_port != 0; }

  // How long the peer waits for the client to connect: a sanitizer build of the client starting
  // on a loaded machine takes its time to reach its first connection.
  static constexpr int kAcceptMs = 90000;
  // Waits for the client to connect to the link's listener.
  bool Accept(const std::string& link) {
    return Ask("accept " + link + " " + std::to_string(kAcceptMs), kAcceptMs) == "ACCEPTED " + link;
  }
  // Another listener, for a second region server; answers its port.
  uint16_t Listen(const std::string& link) {
    const std::string line = Ask("listen " + link);
    const std::string head = "LISTENING " + link + " ";
    return line.rfind(head, 0) == 0 ? static_cast<uint16_t>(std::atoi(line.c_str() + head.size())) : 0;
  }

  // The next message the client sent on the link (opened when the link is keyed). When none
  // comes, answers empty and keeps the peer's answer ("EOF manager", "BAD region", "TIMEOUT ...")
  // in `last`. The wait ends as soon as the message or the link's end comes; its limit is as long
  // as a sanitizer build of the client on a loaded machine may take to send it.
  std::string Expect(const std::string& link, int timeout_ms = static_cast<int>(kLoadedMachineLimitMs)) {
    return Got(link, Ask("expect " + link + " " + std::to_string(timeout_ms), timeout_ms));
  }
  // The first message the client sends on the link that passes `wanted`, passing over the others
  // (motion reports, the region-ready message); empty when the link ends or no message comes
  // within `wait_ms` of the one before. The reading stops at that message: what follows it stays
  // for the test's next read.
  std::string FirstThat(const std::string& link, const std::function<bool(const std::string&)>& wanted,
                        int wait_ms = static_cast<int>(kLoadedMachineLimitMs)) {
    for (std::string message = Expect(link, wait_ms); !message.empty(); message = Expect(link, wait_ms))
      if (wanted(message)) return message;
    return std::string();
  }
  // The next message of the type the client sent on the link, passing over the others; empty when
  // the link ends or none of the type comes within `limit_ms` on the clock (however many others
  // come first: a count of messages would run out while the client reports its motion).
  std::string NextOfType(const std::string& link, uint8_t type, int64_t limit_ms = kLoadedMachineLimitMs) {
    std::string found;
    TypesUntil(link, type, found, limit_ms);
    return found;
  }
  // The type bytes of the messages the client sent on the link before its next message of `type`,
  // which is kept in `found` (empty when the link ends or none of the type comes within
  // `limit_ms`): what the client said up to a message that marks a point of its play.
  std::string TypesUntil(const std::string& link, uint8_t type, std::string& found,
                         int64_t limit_ms = kLoadedMachineLimitMs) {
    std::string types;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (found.clear();;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return types;
      const std::string message = Expect(link, static_cast<int>(left.count()));
      if (message.empty()) return types;
      if (static_cast<uint8_t>(message[0]) == type) {
        found = message;
        return types;
      }
      types += message[0];
    }
  }
  // Whether nothing arrives on the link within the time; what did arrive is kept in `last`.
  bool Quiet(const std::string& link, int ms) {
    const std::string line = Ask("quiet " + link + " " + std::to_string(ms), ms);
    last = line;
    return line == "QUIET " + link;
  }

  // Sends one framed message to the client.
  bool SendMessage(const std::string& link, const std::string& bytes) {
    return Ask("send " + link + " " + Hex(bytes)) == "SENT " + link;
  }
  // The peer opens what arrives on the link with this key from now on.
  bool Key(const std::string& link, const std::string& key) {
    return Ask("key " + link + " " + Hex(key)) == "KEYED " + link;
  }
  bool Close(const std::string& link) { return Ask("close " + link) == "CLOSED " + link; }
  bool Reset(const std::string& link) { return Ask("reset " + link) == "RESET " + link; }

  uint16_t manager_port = 0;
  uint16_t region_port = 0;
  std::string last;

 private:
  static std::vector<std::string> Command() {
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::filesystem::path tests = std::filesystem::path(KORVAN_FIXTURES_DIR).parent_path();
    return {python, (tests / "peer" / "game_peer.py").string(),
            (tests.parent_path() / "src" / "shared_network" / "blowfish_pi.inc").string()};
  }

  std::string Got(const std::string& link, const std::string& line) {
    last = line;
    const std::string head = "GOT " + link + " ";
    if (line.rfind(head, 0) != 0) return std::string();
    std::string bytes;
    for (size_t i = head.size(); i + 1 < line.size(); i += 2)
      bytes += static_cast<char>(std::strtoul(line.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
  }
};

}  // namespace test_support
