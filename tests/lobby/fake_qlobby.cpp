// A lobby client library of the tests' own: it fills the game record with game 7 and the name
// "Tester", and appends every call it receives to the file named by FAKE_QLOBBY_RECORD (so that
// the record outlives the library). The environment chooses its answers:
// FAKE_QLOBBY_INIT, FAKE_QLOBBY_GAMEDEF and FAKE_QLOBBY_JOIN give the codes of QLobbyInit,
// QLLoadGameDef and QLJoinGame (0 when unset). Built twice: whole, and without QLGetLobbyAddr
// and QLLeaveGame (FAKE_QLOBBY_PARTIAL).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
struct CALLS {
  CALLS& operator+=(const std::string& call) {
    if (const char* path = std::getenv("FAKE_QLOBBY_RECORD")) {
      if (FILE* file = std::fopen(path, "a")) {
        std::fputs(call.c_str(), file);
        std::fclose(file);
      }
    }
    return *this;
  }
} calls;

int16_t Code(const char* name) {
  const char* value = std::getenv(name);
  return static_cast<int16_t>(value ? std::atoi(value) : 0);
}
}  // namespace

extern "C" {

__attribute__((visibility("default"))) int16_t QLobbyInit() {
  calls += "init;";
  return Code("FAKE_QLOBBY_INIT");
}

__attribute__((visibility("default"))) int16_t QLLoadGameDef(void* record, int size) {
  calls += "gamedef " + std::to_string(size) + ";";
  auto* bytes = static_cast<uint8_t*>(record);
  const int16_t game = 7;
  std::memcpy(bytes, &game, sizeof game);
  std::strcpy(reinterpret_cast<char*>(bytes + 36), "Tester");
  return Code("FAKE_QLOBBY_GAMEDEF");
}

__attribute__((visibility("default"))) int16_t QLJoinGame(int16_t game, const char* name) {
  calls += "join " + std::to_string(game) + " " + name + ";";
  return Code("FAKE_QLOBBY_JOIN");
}

__attribute__((visibility("default"))) void QLGetErrorText(int16_t code, char* text, int size) {
  calls += "error " + std::to_string(code) + " " + std::to_string(size) + ";";
  std::strncpy(text, "the game is full", static_cast<size_t>(size));
}

#ifndef FAKE_QLOBBY_PARTIAL
__attribute__((visibility("default"))) uint32_t QLGetLobbyAddr(int16_t game) {
  calls += "addr " + std::to_string(game) + ";";
  return 0x0A000001;
}

__attribute__((visibility("default"))) void QLLeaveGame(int16_t game) { calls += "leave " + std::to_string(game) + ";"; }
#endif

__attribute__((visibility("default"))) void QLobbyDestroy() { calls += "destroy;"; }
}
