// The manager's replies that the comm panel reads: the MDN member list (145) into a panel's
// "MDN Members" list, and a member's status (146), which re-sorts the list. The first input byte
// picks the reply, the rest is its body after the type byte.
#include <cstddef>
#include <cstdint>

#include "korvan_client/comm/chat_panel.h"
#include "shared_datatype/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  static ChatPanel* panel = [] {
    auto* lists = new ChatPanel;
    lists->AddList("MDN Members");
    return lists;
  }();
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutBytes(data + 1, static_cast<int>(size - 1));
  packet->SetCursor(0);
  if (data[0] & 1)
    panel->OnMdnMemberStatus(*packet);
  else
    panel->OnMdnMemberList(*packet, nullptr);
  return 0;
}
