#pragma once
// KV_OBJECT_ID: the name of a game object. A 32-bit number and a 16-bit word holding the 12-bit
// object type (bits 15..4) and a 4-bit tag (bits 3..0) that carries bits 32 to 35 of the object
// number. The empty id is number 0, type 0xfff, tag 0.
#include <cstdint>
#include <string>

class PACKET;
struct KERNEL_DEBUG_STREAM;

enum KV_OBJECT_TYPE : uint16_t {
  OBJECT_TYPE_VISITOR = 0,
  OBJECT_TYPE_PLAYER = 1,
  OBJECT_TYPE_BUILDING = 2,
  OBJECT_TYPE_ROVER = 3,
  OBJECT_TYPE_WEAPON = 4,
  OBJECT_TYPE_MODIFIER = 5,
  OBJECT_TYPE_ARMOR = 6,
  OBJECT_TYPE_GEAR = 7,
  OBJECT_TYPE_REGION = 8,
  OBJECT_TYPE_VIEW = 9,
  OBJECT_TYPE_BEHAVIOR = 10,
  OBJECT_TYPE_PROJECTILE = 11,
  OBJECT_TYPE_GHOST = 12,
  OBJECT_TYPE_HOVERBOARD = 13,
  OBJECT_TYPE_TRANSIUM = 14,
  OBJECT_TYPE_ROCK = 15,
  OBJECT_TYPE_LOCAL = 0xffe,
  OBJECT_TYPE_INVALID = 0xfff,
};

// Whether objects of the type are avatars (a player, or a ghost: a player seen from another region).
constexpr bool IsAvatarType(uint16_t type) { return type == OBJECT_TYPE_PLAYER || type == OBJECT_TYPE_GHOST; }

struct KV_OBJECT_ID {
  static constexpr uint32_t kEmptyWord = 0xfff0;

  uint32_t number = 0;
  uint32_t word = kEmptyWord;  // only the low 16 bits are ever set

  constexpr KV_OBJECT_ID() = default;
  constexpr KV_OBJECT_ID(uint16_t type, uint32_t number_, uint8_t tag = 0) { Set(type, number_, tag); }

  constexpr void Set(uint16_t type, uint32_t number_, uint8_t tag) {
    word = (static_cast<uint32_t>(type & 0xfff) << 4) | (tag & 0xfu);
    number = number_;
  }
  constexpr uint16_t GetType() const { return static_cast<uint16_t>((word >> 4) & 0xfff); }
  constexpr uint8_t GetTag() const { return static_cast<uint8_t>(word & 0xf); }
  // The whole object number: tag × 2^32 + number.
  constexpr uint64_t GetObjectNumber() const { return (static_cast<uint64_t>(GetTag()) << 32) | number; }
  constexpr bool IsEmpty() const { return number == 0 && word == kEmptyWord; }

  constexpr bool operator==(const KV_OBJECT_ID& other) const { return number == other.number && word == other.word; }
  // Word first, then number, both unsigned: the order of KV_SET.
  constexpr bool operator<(const KV_OBJECT_ID& other) const {
    return word != other.word ? word < other.word : number < other.number;
  }
};

// The printed name of an object type; unknown types are "invalid".
const char* ObjectTypeName(uint16_t type);

// Log form: "ID(" type name ":" object number ")", for example ID(rover:12).
std::string ToString(const KV_OBJECT_ID& id);
void AppendTo(std::string& text, const KV_OBJECT_ID& id);
KERNEL_DEBUG_STREAM& operator<<(KERNEL_DEBUG_STREAM& stream, const KV_OBJECT_ID& id);

// Wire form: the 16-bit word, then the 32-bit number, both big-endian (6 bytes).
void WriteId(PACKET& packet, const KV_OBJECT_ID& id);
// False on a short packet (the packet logs it); the id is left unchanged then.
bool ReadId(PACKET& packet, KV_OBJECT_ID* id);
