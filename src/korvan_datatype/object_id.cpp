/*
 * Gives object ids their log text and their wire form. ToString and the stream operator both build
 * on AppendTo, which takes the type's name from one table, so they print alike. WriteId and ReadId
 * mirror each other: a change of field order or width in one needs the same change in the other.
 */
#include "korvan_datatype/object_id.h"

#include "shared_datatype/packet.h"
#include "shared_kernel/kernel_debug_stream.h"

namespace {

struct TypeName {
  const char* name;
  uint16_t type;
};

// Searched in this order; the last row ends the table and names every unknown type.
constexpr TypeName kTypeNames[] = {
    {"local", OBJECT_TYPE_LOCAL},         {"visitor", OBJECT_TYPE_VISITOR},   {"region", OBJECT_TYPE_REGION},
    {"player", OBJECT_TYPE_PLAYER},       {"building", OBJECT_TYPE_BUILDING}, {"rover", OBJECT_TYPE_ROVER},
    {"weapon", OBJECT_TYPE_WEAPON},       {"modifier", OBJECT_TYPE_MODIFIER}, {"armor", OBJECT_TYPE_ARMOR},
    {"gear", OBJECT_TYPE_GEAR},           {"view", OBJECT_TYPE_VIEW},         {"behavior", OBJECT_TYPE_BEHAVIOR},
    {"projectile", OBJECT_TYPE_PROJECTILE}, {"ghost", OBJECT_TYPE_GHOST},     {"hoverboard", OBJECT_TYPE_HOVERBOARD},
    {"transium", OBJECT_TYPE_TRANSIUM},   {"rock", OBJECT_TYPE_ROCK},         {"invalid", OBJECT_TYPE_INVALID},
};

}  // namespace

const char* ObjectTypeName(uint16_t type) {
  // The loop returns from inside the table: type 16 has no row and runs on to the last one. A new
  // row has to go before that.
  for (const TypeName& row : kTypeNames)
    if (row.type == type || row.type == OBJECT_TYPE_INVALID) return row.name;
  return "invalid";
}

void AppendTo(std::string& text, const KV_OBJECT_ID& id) {
  text += "ID(";
  text += ObjectTypeName(id.GetType());
  text += ':';
  // The tag counts in the number: tag 1 with number 5 prints 4294967301.
  text += std::to_string(id.GetObjectNumber());
  text += ')';
}

std::string ToString(const KV_OBJECT_ID& id) {
  std::string text;
  AppendTo(text, id);
  return text;
}

KERNEL_DEBUG_STREAM& operator<<(KERNEL_DEBUG_STREAM& stream, const KV_OBJECT_ID& id) {
  std::string text;
  AppendTo(text, id);
  return stream << text;
}

void WriteId(PACKET& packet, const KV_OBJECT_ID& id) {
  packet.PutObjectId(static_cast<uint16_t>(id.word), id.number);
}

bool ReadId(PACKET& packet, KV_OBJECT_ID* id) {
  // The word's 2 bytes and the number's 4 are tested together, so the id is never half filled.
  if (packet.Remaining() < 6) {
    uint8_t bytes[6] = {};
    packet.Get(bytes, 6);  // reports the short read
    return false;
  }
  uint16_t word = 0;
  uint32_t number = 0;
  packet.GetShort(word);
  packet.GetLong(number);
  id->word = word;
  id->number = number;
  return true;
}
