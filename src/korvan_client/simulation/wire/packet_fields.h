#pragma once
// The field encodings of the manager and region-server messages, all big-endian: the readers that
// every message handler takes its fields with, the writers of the fields the PACKET has no writer
// for, the ghost-id rewrites and the record forms of the manager's lists.
//
// Every reader answers whether it read its field. A short message fails the read: the packet logs
// its bounds error, nothing is consumed and the destination keeps its value. A handler stops at the
// first failed read, so that no stale value and no id that was never read is acted on.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "korvan_datatype/object_id.h"
#include "platform/socket.h"
#include "shared_kernel/vector4d.h"

class PACKET;

// Readers of single fields.
bool PacketReadByte(PACKET& packet, uint8_t& out);
bool PacketReadShort(PACKET& packet, uint16_t& out);
bool PacketReadLong(PACKET& packet, uint32_t& out);
// An IEEE single sent as its 32-bit pattern.
bool PacketReadFloat(PACKET& packet, float& out);
// A 64-bit value as two 32-bit words, high word first.
bool PacketReadId(PACKET& packet, uint64_t& out);
// An object id: the 16-bit type/tag word, then the 32-bit number.
bool PacketReadShortId(PACKET& packet, KV_OBJECT_ID& out);
// Three floats into x, y and z; w = 1.
bool PacketReadPosition(PACKET& packet, VECTOR4D& out);
// A 16-bit length and that many bytes.
bool PacketReadString(PACKET& packet, std::string& out);

// The placement record: a position, a byte, and whether the 32-bit value that follows is not 0.
struct PLACEMENT_RECORD {
  VECTOR4D position{0, 0, 0, 1};
  uint8_t value = 0;
  bool flag = false;
};
bool PacketReadPlacement(PACKET& packet, PLACEMENT_RECORD& out);

// A 32-bit transium amount fits the signed counts that holders keep; one that does not is logged
// ("<what>: amount N out of range; ignored") and the message is not applied.
bool TransiumAmountFits(uint32_t amount, const char* what);

// A 16-bit count of records that each take at least `record_size` bytes; refused (with a log line)
// when the message is too short to hold them all, so that no loop runs on past the message's end.
bool PacketReadCount(PACKET& packet, uint16_t& count, int record_size);
// An id list (the wire form of KV_SET): a 16-bit count, then that many ids. All or nothing: on a
// short message `out` is left as it was.
bool PacketReadIdList(PACKET& packet, std::vector<KV_OBJECT_ID>& out);

// Writers.
// x, y and z of a double-precision vector, each narrowed to a float.
void AppendVector3(PACKET& packet, const VECTOR4D& v);
// A 64-bit value as two 32-bit words, high word first.
void PacketWriteId(PACKET& packet, uint64_t value);

// Other players' avatars are kept under the ghost type (12), with the number and tag of the
// player id: the type/tag word becomes 0xC0 + tag.
KV_OBJECT_ID MakeGhostId(const KV_OBJECT_ID& id);
// The rewrite of the messages that carry other players (3, 6, 7 and 49): a player id other than
// the local player's becomes a ghost id; the local player's id and every other type stay.
KV_OBJECT_ID GhostIdUnlessLocal(const KV_OBJECT_ID& id, const KV_OBJECT_ID& local_player);
// The rewrite of message 4: every player id, the local player's included, becomes a ghost id.
KV_OBJECT_ID GhostIdOfPlayer(const KV_OBJECT_ID& id);

// Record forms of the manager's messages.
// A socket address: 16-bit port, then 32-bit IPv4 address.
bool PacketReadSocketAddress(PACKET& packet, platform::SocketAddress& out);

// A world-map region record (messages 20 and 85).
struct REGION_RECORD {
  uint32_t region_number = 0;
  uint32_t camp_number = 0;
  uint32_t age = 0;
  uint8_t corporation = 0;
  std::string owner;
  bool locked = false;  // the byte is 1
};
bool PacketReadRegionRecord(PACKET& packet, REGION_RECORD& out);

// A world-map sector summary (message 88): the shares of the four corporations and the visitors.
struct REGION_SUMMARY {
  uint16_t sector = 0;
  float shares[5] = {};
  bool flag = false;  // the byte is 1
};
bool PacketReadRegionSummary(PACKET& packet, REGION_SUMMARY& out);

// A world-map block detail (message 89): seven 16-bit values.
struct REGION_DETAIL {
  uint16_t sector = 0;
  uint16_t block = 0;
  uint16_t shares[5] = {};
};
bool PacketReadRegionDetail(PACKET& packet, REGION_DETAIL& out);

// A market (escrow) record (message 111).
struct MARKET_RECORD {
  uint64_t escrow_id = 0;
  std::string item_name;
  std::string time_stamp;
};
bool PacketReadMarketRecord(PACKET& packet, MARKET_RECORD& out);

// A 16-bit count and that many records of one form, each at least `min_size` bytes. All or
// nothing: on a short message `out` is left as it was.
template <typename RECORD>
bool PacketReadRecords(PACKET& packet, std::vector<RECORD>& out, int min_size,
                       bool (*read)(PACKET&, RECORD&)) {
  uint16_t count = 0;
  if (!PacketReadCount(packet, count, min_size)) return false;
  std::vector<RECORD> records(count);
  for (RECORD& record : records)
    if (!read(packet, record)) return false;
  out = std::move(records);
  return true;
}
// The least size of each record form, for the count check.
constexpr int kRegionRecordMinSize = 4 + 4 + 4 + 1 + 2 + 1;
constexpr int kRegionSummaryMinSize = 2 + 5 * 4 + 1;
constexpr int kRegionDetailSize = 7 * 2;
constexpr int kMarketRecordMinSize = 4 + 4 + 2 + 2;
