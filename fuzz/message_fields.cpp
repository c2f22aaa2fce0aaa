// Server messages are outside input: every field reader must stay inside the message, refuse
// short data whole and never loop on a count the message cannot hold. The input is one message
// body; its first byte chooses the sequence of readers, as a handler would run them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "korvan_client/simulation/wire/packet_fields.h"
#include "shared_datatype/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutBytes(data + 1, static_cast<int>(size - 1));
  packet->SetCursor(0);
  uint8_t plan = data[0];
  // Up to eight readers, three bits each round, until one fails.
  for (int round = 0; round < 8; ++round, plan = static_cast<uint8_t>((plan >> 3) | (plan << 5))) {
    bool ok = true;
    switch (plan & 7) {
      case 0: {
        std::string s;
        ok = PacketReadString(*packet, s);
        break;
      }
      case 1: {
        std::vector<KV_OBJECT_ID> ids;
        ok = PacketReadIdList(*packet, ids);
        break;
      }
      case 2: {
        PLACEMENT_RECORD p;
        KV_OBJECT_ID id;
        ok = PacketReadPlacement(*packet, p) && PacketReadShortId(*packet, id);
        break;
      }
      case 3: {
        std::vector<REGION_RECORD> r;
        ok = PacketReadRecords(*packet, r, kRegionRecordMinSize, &PacketReadRegionRecord);
        break;
      }
      case 4: {
        std::vector<REGION_SUMMARY> r;
        ok = PacketReadRecords(*packet, r, kRegionSummaryMinSize, &PacketReadRegionSummary);
        break;
      }
      case 5: {
        std::vector<REGION_DETAIL> r;
        ok = PacketReadRecords(*packet, r, kRegionDetailSize, &PacketReadRegionDetail);
        break;
      }
      case 6: {
        std::vector<MARKET_RECORD> r;
        ok = PacketReadRecords(*packet, r, kMarketRecordMinSize, &PacketReadMarketRecord);
        break;
      }
      default: {
        uint64_t v;
        VECTOR4D p;
        platform::SocketAddress a;
        ok = PacketReadId(*packet, v) && PacketReadPosition(*packet, p) && PacketReadSocketAddress(*packet, a);
        break;
      }
    }
    if (!ok) break;
  }
  return 0;
}
