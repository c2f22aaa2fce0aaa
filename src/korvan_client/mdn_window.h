#pragma once
// MdnWindow: the mutual-defence-network window in the game-play state's dialog slot 1, and the
// promotion record its promote command hands over. What is here so far is what the game-play
// state needs of it: the entry points of the manager's replies. Each reader takes the reply's
// packet after the fields the dispatcher read; reading the replies, the member list, the
// commands and the window's controls are still to come, so the readers leave the packet as it is.
#include <cstdint>
#include <string>

#include "gui/framed_dialog.h"
#include "korvan_datatype/object_id.h"

class PACKET;

// A promotion request: what the promote command saw of the member to promote.
struct PROMOTE_RECORD {
  uint32_t rank = 0;
  std::string name;
  KV_OBJECT_ID player;
  std::string network;
  uint32_t value = 0;
};

class MdnWindow : public FramedDialog {
 public:
  MdnWindow(CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame, EVENT_HANDLER* listener, intptr_t value,
            const char* background_name)
      : FramedDialog(owner, draw_port, frame, listener, value, background_name) {}

  // Manager messages 138 (buddy list) and 144 (network search).
  virtual void OnMemberList(PACKET& packet) { (void)packet; }
  // Manager messages 131 to 136 and 150.
  virtual void OnCreateResult(PACKET& packet) { (void)packet; }
  virtual void OnJoinResult(PACKET& packet) { (void)packet; }
  virtual void OnAcceptResult(PACKET& packet) { (void)packet; }
  virtual void OnRejectResult(PACKET& packet) { (void)packet; }
  virtual void OnEjectResult(PACKET& packet) { (void)packet; }
  virtual void OnPromoteResult(PACKET& packet) { (void)packet; }
  virtual void OnLeaveResult(PACKET& packet) { (void)packet; }
  // Sends the promotion request (manager message 136).
  virtual void RequestPromote(const PROMOTE_RECORD& record) { (void)record; }
};
