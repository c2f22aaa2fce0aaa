#pragma once
// An actor that keeps, in a list outside itself, each start (true) and stop (false) of its
// animation: the list outlives the actor, which its game object may delete.
#include <vector>

#include "korvan_shared/scene_base.h"

class SWITCH_RECORDING_ACTOR : public ACTOR_BASE {
 public:
  explicit SWITCH_RECORDING_ACTOR(std::vector<bool>* switches) : switches_(switches) {}
  bool Update() override { return true; }
  void SetAnimationRunning(bool on) override { switches_->push_back(on); }

 private:
  std::vector<bool>* switches_;
};
