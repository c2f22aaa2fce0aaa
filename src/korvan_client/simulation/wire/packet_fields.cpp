/*
 * Turns the bytes of a packet into typed fields and back, all through the packet's one read
 * position. Readers of fixed-size forms mostly check the full length up front and then read
 * without further tests, while forms that contain strings note where they began and go back there
 * on failure. Values are gathered in locals and handed to the caller once the read has succeeded.
 * Fields must be read in wire order, because each read moves the position for the next. The id
 * functions at the end of the chain change an id's type and do not touch a packet.
 */
#include "korvan_client/simulation/wire/packet_fields.h"

#include <bit>
#include <limits>

#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

// Makes sure n bytes remain; otherwise lets the packet report the short read (it consumes
// nothing) and answers false.
bool Need(PACKET& packet, int n) {
  if (packet.Remaining() >= n) return true;
  uint8_t scratch[16] = {};
  // The scratch buffer serves requests of up to 16 bytes; a longer one, such as the 17 bytes of a
  // placement, passes no destination and relies on the packet reporting the shortage before it
  // copies.
  packet.Get(n <= static_cast<int>(sizeof scratch) ? scratch : nullptr, n);
  return false;
}

// A record read that fails puts the read position back where the record began.
class CURSOR_GUARD {
 public:
  // The start is taken at construction, so the guard must exist before the first field of the
  // record is read.
  explicit CURSOR_GUARD(PACKET& packet) : packet_(packet), start_(packet.Cursor()) {}
  // Hands its argument back so that it can wrap a condition. There is no rewind on destruction: a
  // failure that does not go through Keep leaves the position where it stopped.
  bool Keep(bool ok) {
    if (!ok) packet_.SetCursor(start_);
    return ok;
  }

 private:
  PACKET& packet_;
  int start_;
};

}  // namespace

bool PacketReadByte(PACKET& packet, uint8_t& out) {
  uint8_t value = 0;
  if (!packet.Get(&value, 1)) return false;
  out = value;
  return true;
}

bool PacketReadShort(PACKET& packet, uint16_t& out) {
  if (!Need(packet, 2)) return false;
  packet.GetShort(out);
  return true;
}

bool PacketReadLong(PACKET& packet, uint32_t& out) {
  if (!Need(packet, 4)) return false;
  packet.GetLong(out);
  return true;
}

bool PacketReadFloat(PACKET& packet, float& out) {
  if (!Need(packet, 4)) return false;
  packet.GetFloat(out);
  return true;
}

bool PacketReadId(PACKET& packet, uint64_t& out) {
  if (!Need(packet, 8)) return false;
  uint32_t high = 0, low = 0;
  packet.GetLong(high);
  packet.GetLong(low);
  // The high word is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  // Words 1 and 2 give 0x100000002.
  out = (uint64_t{high} << 32) | low;
  return true;
}

bool PacketReadShortId(PACKET& packet, KV_OBJECT_ID& out) {
  KV_OBJECT_ID id;
  if (!ReadId(packet, &id)) return false;
  out = id;
  return true;
}

bool PacketReadPosition(PACKET& packet, VECTOR4D& out) {
  if (!Need(packet, 12)) return false;
  float x = 0, y = 0, z = 0;
  packet.GetFloat(x);
  packet.GetFloat(y);
  packet.GetFloat(z);
  out = VECTOR4D(x, y, z, 1.0);
  return true;
}

bool PacketReadString(PACKET& packet, std::string& out) {
  if (!Need(packet, 2)) return false;
  CURSOR_GUARD guard(packet);
  uint16_t length = 0;
  packet.GetShort(length);
  // The length is checked before the string is allocated. With a length of 5 and 3 bytes left, the
  // position returns to before the length word; a length of 0 gives an empty string.
  if (!guard.Keep(Need(packet, length))) return false;
  std::string text(length, '\0');
  packet.Get(text.data(), length);
  out = std::move(text);
  return true;
}

bool PacketReadPlacement(PACKET& packet, PLACEMENT_RECORD& out) {
  // 12 bytes of position, 1 byte and a 4-byte value make 17, so the reads below need no tests of
  // their own.
  if (!Need(packet, 17)) return false;
  PLACEMENT_RECORD record;
  PacketReadPosition(packet, record.position);
  packet.GetByte(record.value);
  uint32_t value = 0;
  packet.GetLong(value);
  record.flag = value != 0;
  out = record;
  return true;
}

bool TransiumAmountFits(uint32_t amount, const char* what) {
  // 2147483647 passes; 2147483648 would turn negative in a signed 32-bit count.
  if (amount <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return true;
  KERNEL_LOG(what << ": amount " << amount << " out of range; ignored");
  return false;
}

bool PacketReadCount(PACKET& packet, uint16_t& count, int record_size) {
  CURSOR_GUARD guard(packet);
  uint16_t n = 0;
  if (!PacketReadShort(packet, n)) return false;
  // The product is taken in 64 bits so that a large count cannot overflow it. Three 6-byte records
  // with 17 bytes left need 18 and are refused, and the count itself is put back; a count of 0
  // passes.
  if (static_cast<int64_t>(n) * record_size > packet.Remaining()) {
    KERNEL_LOG("ERROR: Packet count " << n << " of " << record_size << "-byte records exceeds the "
                                      << packet.Remaining() << " bytes left.");
    return guard.Keep(false);
  }
  count = n;
  return true;
}

bool PacketReadIdList(PACKET& packet, std::vector<KV_OBJECT_ID>& out) {
  uint16_t count = 0;
  // An id takes 6 bytes on the wire: the 2-byte type/tag word and the 4-byte number.
  if (!PacketReadCount(packet, count, 6)) return false;
  std::vector<KV_OBJECT_ID> ids(count);
  for (KV_OBJECT_ID& id : ids) PacketReadShortId(packet, id);  // the count check made room for all
  out = std::move(ids);
  return true;
}

void AppendVector3(PACKET& packet, const VECTOR4D& v) {
  packet.PutFloat(static_cast<float>(v.x)).PutFloat(static_cast<float>(v.y)).PutFloat(static_cast<float>(v.z));
}

// Mirrors PacketReadId; swapping the two words here would break the round trip.
void PacketWriteId(PACKET& packet, uint64_t value) {
  packet.PutLong(static_cast<uint32_t>(value >> 32)).PutLong(static_cast<uint32_t>(value));
}

KV_OBJECT_ID MakeGhostId(const KV_OBJECT_ID& id) { return KV_OBJECT_ID(OBJECT_TYPE_GHOST, id.number, id.GetTag()); }

KV_OBJECT_ID GhostIdUnlessLocal(const KV_OBJECT_ID& id, const KV_OBJECT_ID& local_player) {
  if (id.GetType() != OBJECT_TYPE_PLAYER || id == local_player) return id;
  return MakeGhostId(id);
}

KV_OBJECT_ID GhostIdOfPlayer(const KV_OBJECT_ID& id) {
  return id.GetType() == OBJECT_TYPE_PLAYER ? MakeGhostId(id) : id;
}

bool PacketReadSocketAddress(PACKET& packet, platform::SocketAddress& out) {
  if (!Need(packet, 6)) return false;
  uint16_t port = 0;
  // The port comes first on the wire, although ipv4_address takes the address first.
  uint32_t address = 0;
  packet.GetShort(port);
  packet.GetLong(address);
  out = platform::ipv4_address(address, port);
  return true;
}

bool PacketReadRegionRecord(PACKET& packet, REGION_RECORD& out) {
  CURSOR_GUARD guard(packet);
  REGION_RECORD r;
  uint8_t locked = 0;
  // The && chain fixes the field order and stops at the first short field, after which Keep undoes
  // the fields already read.
  const bool ok = PacketReadLong(packet, r.region_number) && PacketReadLong(packet, r.camp_number) &&
                  PacketReadLong(packet, r.age) && PacketReadByte(packet, r.corporation) &&
                  PacketReadString(packet, r.owner) && PacketReadByte(packet, locked);
  if (!guard.Keep(ok)) return false;
  // Only 1 means locked, so a byte of 2 reads as false; the placement flag, by contrast, takes any
  // nonzero value.
  r.locked = locked == 1;
  out = std::move(r);
  return true;
}

bool PacketReadRegionSummary(PACKET& packet, REGION_SUMMARY& out) {
  // 2 bytes of sector, five 4-byte shares and a flag byte make 23, which covers all the unchecked
  // reads below.
  if (!Need(packet, kRegionSummaryMinSize)) return false;
  REGION_SUMMARY s;
  uint8_t flag = 0;
  PacketReadShort(packet, s.sector);
  for (float& share : s.shares) PacketReadFloat(packet, share);
  PacketReadByte(packet, flag);
  s.flag = flag == 1;
  out = s;
  return true;
}

bool PacketReadRegionDetail(PACKET& packet, REGION_DETAIL& out) {
  if (!Need(packet, kRegionDetailSize)) return false;
  REGION_DETAIL d;
  PacketReadShort(packet, d.sector);
  PacketReadShort(packet, d.block);
  for (uint16_t& share : d.shares) PacketReadShort(packet, share);
  out = d;
  return true;
}

bool PacketReadMarketRecord(PACKET& packet, MARKET_RECORD& out) {
  CURSOR_GUARD guard(packet);
  MARKET_RECORD m;
  // The 12-byte minimum used for counting covers just the id and two empty strings, so the string
  // reads must still be checked here.
  const bool ok = PacketReadId(packet, m.escrow_id) && PacketReadString(packet, m.item_name) &&
                  PacketReadString(packet, m.time_stamp);
  if (!guard.Keep(ok)) return false;
  out = std::move(m);
  return true;
}
