#pragma once
// MarketView: the market window of the market view (transium exchange, jitter packs, escrow
// packs). What is here so far is the entry point of the booster-pack reports the game-play state
// forwards to it while the market view is shown; its pages, requests and drawing are still to
// come, so it keeps the last report.
#include <cstdint>

#include "gui/widget.h"

class MarketView : public WIDGET {
 public:
  MarketView(CHILD_OWNER* owner, const RECT& frame) : WIDGET(owner, frame, nullptr, 0) {}

  // A booster-pack request's status as the simulation reports it.
  virtual void OnPackStatus(bool in_progress, bool failed) {
    pack_in_progress_ = in_progress;
    pack_failed_ = failed;
    ++reports_;
  }
  int Reports() const { return reports_; }
  bool PackInProgress() const { return pack_in_progress_; }
  bool PackFailed() const { return pack_failed_; }

 private:
  bool pack_in_progress_ = false;
  bool pack_failed_ = false;
  int reports_ = 0;
};
