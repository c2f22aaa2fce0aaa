#pragma once
// BuddyListEditor: the editor of the player's buddy list, in the game-play state's dialog slot 2.
// What is here so far: its member list, which the comm panel fills when the editor opens and which
// goes back to the comm panel's "Buddy List" when it closes, and the entry point of the manager's
// member lists. Its add and remove controls and its reader are still to come, so the reader leaves
// the packet as it is.
#include "gui/framed_dialog.h"
#include "korvan_client/member_list.h"

class PACKET;

class BuddyListEditor : public FramedDialog {
 public:
  // The member list's place in the editor.
  static constexpr RECT kListRect{20, 40, 200, 150};

  BuddyListEditor(CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame, EVENT_HANDLER* listener,
                  intptr_t value, const char* background_name)
      : FramedDialog(owner, draw_port, frame, listener, value, background_name),
        list_(new UI_MemberList(this, kListRect, nullptr, this, 0)) {}

  // Manager messages 138 (buddy list) and 144 (network search).
  virtual void ReadBuddyList(PACKET& packet) { (void)packet; }
  // One of the comm panel's buddies as a row of the member list.
  void UpdateEntry(const char* name, uint8_t same_corporation, const KV_OBJECT_ID& id, uint8_t present,
                   int32_t corporation) {
    UI_MemberList::ROW row;
    row.text = name ? name : "";
    row.selectable = same_corporation;
    row.id = id;
    row.kind = present;
    row.colour_class = corporation;
    list_->AddUniqueRow(row);
  }
  // Puts the member list's rows into the comm panel's list of that name, in place of its entries.
  void CopyBuddiesTo(const char* list_name, ChatPanel* panel) const { list_->AddAllRowsTo(list_name, panel); }

  UI_MemberList* GetList() const { return list_; }

 private:
  UI_MemberList* list_;  // a child: the dialog deletes it
};
