// Packets carry the servers' messages: any bytes read through the packet's own and the typed
// readers, in any order and with any lengths, stay inside the buffer. The first byte's low bit
// turns the pool's recycling off for the input, so that a block used after it was freed reaches
// AddressSanitizer instead of a recycled block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "korvan_datatype/kv_set.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_datatype/object_id.h"
#include "shared_datatype/packet.h"
#include "shared_datatype/packet_pool.h"

namespace {
// One typed read whose value is not needed.
template <typename T>
void Discard(PACKET& packet, bool (PACKET::*read)(T&)) {
  T value{};
  (packet.*read)(value);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  PACKET_POOL::SetRecycling((data[0] & 1) == 0);
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutBytes(data + 1, static_cast<int>(size - 1));
  packet->FinishMessage();
  packet->SetCursor(0);
  OBJECT_FACTORY factory;
  OBJECT_DICTIONARY dictionary(&factory);
  // The message's own bytes choose the reads: each step takes one byte for the kind of read.
  uint8_t op = 0;
  int steps = 0;
  while (packet->GetByte(op) && ++steps < 256) {
    switch (op % 9) {
      case 0:
        Discard<uint8_t>(*packet, &PACKET::GetByte);
        break;
      case 1:
        Discard<uint16_t>(*packet, &PACKET::GetShort);
        break;
      case 2:
        Discard<uint32_t>(*packet, &PACKET::GetLong);
        break;
      case 3:
        Discard<float>(*packet, &PACKET::GetFloat);
        break;
      case 4: {
        uint8_t n = 0;
        packet->GetByte(n);
        std::vector<uint8_t> bytes(n);
        packet->Get(bytes.data(), n);
        break;
      }
      case 5: {
        KV_OBJECT_ID id;
        ReadId(*packet, &id);
        break;
      }
      case 6: {
        KV_SET set;
        set.Read(*packet, &dictionary);
        break;
      }
      case 7: {
        // A copy read on its own, then dropped: both buffers go back to the pool.
        REF_HANDLE<PACKET> copy(new PACKET(*packet));
        uint32_t v;
        copy->GetLong(v);
        break;
      }
      case 8: {
        uint16_t n = 0;
        packet->GetShort(n);
        packet->Truncate(n <= packet->End() ? n : packet->End());
        break;
      }
    }
  }
  return 0;
}
