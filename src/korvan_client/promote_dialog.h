#pragma once
// PromoteDialog: the promotion confirmation in the game-play state's dialog slot 6. It shows the
// promotion record the MDN window handed over and keeps the player's answer; its yes and no
// controls are still to come.
#include "gui/framed_dialog.h"
#include "korvan_client/mdn_window.h"

class PromoteDialog : public FramedDialog {
 public:
  PromoteDialog(CHILD_OWNER* owner, DRAW_PORT* draw_port, const RECT& frame, EVENT_HANDLER* listener, intptr_t value,
                const char* background_name)
      : FramedDialog(owner, draw_port, frame, listener, value, background_name) {}

  // Keeps a copy of the record it shows.
  void SetInfo(const PROMOTE_RECORD& record) { record_ = record; }
  const PROMOTE_RECORD& GetRecord() const { return record_; }
  // Set when the player confirmed the promotion.
  bool accepted = false;

 private:
  PROMOTE_RECORD record_;
};
