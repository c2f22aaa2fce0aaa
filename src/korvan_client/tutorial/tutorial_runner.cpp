// The tutorial's per-frame step runner: wait steps block until their condition is met, signal
// steps fire beside them, the last instruction is repeated after a quiet half minute.
#include <cstdlib>

#include "korvan_client/simulation/simulation.h"
#include "korvan_client/tutorial/tutorial.h"
#include "korvan_shared/building.h"
#include "korvan_shared/region.h"
#include "shared_kernel/kernel.h"

namespace {

// What a build, live, stow or select argument names: a building kind (object type 2), or an
// object type with no kind; type 0 when the name is neither.
struct WANTED {
  int type = 0;
  int kind = 0;
};

WANTED Wanted(const TutorialStep* step) {
  const char* name = step->argument ? step->argument->c_str() : nullptr;
  // Building names are tried first: "Turret" gives OBJECT_TYPE_BUILDING with kind 10, "Rover"
  // gives type 3 with kind 0, and "Building" matches a building of whatever kind.
  if (int kind = Tutorial::BuildingCode(name)) return {OBJECT_TYPE_BUILDING, kind};
  return {Tutorial::ObjectTypeCode(name), 0};
}

int BuildingKind(KV_JITTER* object) {
  // A null object and one that is no building both give 0, which equals no kind in the name table,
  // as those start at 1.
  auto* building = dynamic_cast<KV_BUILDING*>(object);
  return building ? building->_building_type : 0;
}

}  // namespace

void Tutorial::Announce(const TutorialStep* step) {
  // The log follows the player's way through the tutorial.
  KERNEL_LOG("TUTORIAL: announcing " << (step->label ? *step->label : std::string("(no label)")));
  // Voice and text are independent, and a step with neither only reaches the log. The step is not
  // changed, so the reminder can announce it again.
  if (step->voice_over) hooks_->PlayVoiceOverNow(*step->voice_over);
  if (step->text) hooks_->PrintGameMessage(*step->text, 1);
}

void Tutorial::ArmSignals(TutorialScript* script) {
  // Moves a run of signal steps to the armed list and stops at the first wait or enable step. With
  // signal, signal, wait from index 0, two are armed and current_step becomes 2. Calling it again
  // there adds nothing.
  while (TutorialStep* step = script->CurrentStep()) {
    if (!step->signal) break;
    script->armed_signals.push_back(step);
    ++script->current_step;
  }
}

void Tutorial::NextTutorial() {
  if (current_ < tutorials_.size()) ++current_;
}

bool Tutorial::InHomeRegion() {
  return SIMULATION::current_region.GetId() == hooks_->GetPlayerHomeRegion();
}

void Tutorial::Update() {
  TutorialScript* script = CurrentTutorial();
  if (!script || !SIMULATION::current_region) return;
  // Away from the home region the tutorial stands still, unless the player has a land deed.
  if (!InHomeRegion() && !hooks_->GetPlayerLandDeed()) return;

  const uint8_t was_enabled = enabled_;
  enabled_ = hooks_->GetPlayerNewbie();
  // Cleared once when the flag drops, not every frame: every write rewrites the registry file.
  if (!enabled_ && was_enabled) SavePosition("", "");

  defining_ = script;
  ArmSignals(script);

  if (TutorialStep* step = script->CurrentStep()) {
    if (CheckConditions(step)) {
      // A met step drops the earlier signals that have not fired. This must come before ArmSignals
      // below, or the signals that follow the step would be lost as well.
      script->armed_signals.clear();
      // Steps announce themselves when they are met, so the step just met holds the instruction
      // the player is now following.
      reminder_ = step;
      ++script->current_step;
      last_activity_ = clock();
      ArmSignals(script);
      // The saved label is that of the step still to be done. When no step is left, nothing is
      // written and the earlier position stays.
      if (TutorialStep* next = script->CurrentStep())
        SavePosition(script->name.c_str(), next->label ? next->label->c_str() : nullptr);
      // At most one blocking step is passed in a call; the newly armed signals are first checked
      // in the next one.
      return;
    }
    if (step->kind == TutorialStep::kEnable && SIMULATION::IsInWorld()) {
      // An unmet enable step does not block once the player is in the world. The whole tutorial is
      // skipped if another tutorial's name was loaded from the registry or the player is no
      // newbie; otherwise the step is passed all the same.
      if ((saved_name_ && *saved_name_ != script->name) || !enabled_) {
        NextTutorial();
        return;
      }
      ++script->current_step;
      last_activity_ = clock();
      ArmSignals(script);
      return;
    }
    if (hooks_->IsVoiceOverPlaying()) {
      // A playing voice counts as activity, so the quiet time starts when it ends.
      last_activity_ = clock();
    } else {
      const int64_t now = clock();
      if (now - last_activity_ > kReminderDelay && reminder_) {
        Announce(reminder_);
        last_activity_ = now;
      }
    }
  }

  // Armed signals fire in whatever order their conditions are met, several in one frame if need
  // be. Erasing a met one makes it fire once.
  for (auto it = script->armed_signals.begin(); it != script->armed_signals.end();) {
    if (CheckConditions(*it))
      it = script->armed_signals.erase(it);
    else
      ++it;
  }

  // Signals still armed keep the tutorial current after its last step. The reminder is cleared so
  // that its instruction is not repeated during the next tutorial.
  if (script->armed_signals.empty() && !script->CurrentStep()) {
    NextTutorial();
    reminder_ = nullptr;
  }
}

bool Tutorial::CheckConditions(TutorialStep* step) {
  // A case that breaks is met and goes on to the shared announcement at the end. A case that
  // returns true itself skips that: kNone and enable stay silent, build and live announce in
  // CheckTarget.
  switch (step->kind) {
    case TutorialStep::kNone:
      return true;
    case TutorialStep::kMove: {
      const std::string where = step->argument.value_or("");
      if (where == "worldview") {
        if (hooks_->GetViewMode() != 202) return false;
        break;
      }
      if (!SIMULATION::IsInWorld()) return false;
      if (where == "nerve") {
        // While command_mode is 3 the saved mode is tested instead: 3 with a saved 5 passes, 3
        // with a saved 0 does not.
        const int32_t mode = SIMULATION::command_mode == 3 ? SIMULATION::saved_command_mode : SIMULATION::command_mode;
        if (mode != 1 && mode != 3 && mode != 5) return false;
        break;
      }
      if (where == "camp") {
        // The first phase waits for command_mode 0. The place is tested from the next check on, so
        // the step cannot be met in the frame that arms it.
        if (!step->armed) {
          if (SIMULATION::command_mode == 0) step->armed = 1;
          return false;
        }
        if (!InHomeRegion() || hooks_->GetPlayerLandDeed()) return false;
        break;
      }
      return false;
    }
    case TutorialStep::kBuild:
    case TutorialStep::kLive:
      if (!SIMULATION::IsInWorld()) return false;
      return CheckTarget(step);
    case TutorialStep::kStow:
      if (!SIMULATION::IsInWorld() || !CheckStow(step)) return false;
      break;
    case TutorialStep::kDelay:
      if (!SIMULATION::IsInWorld()) return false;
      if (!step->armed) {
        step->armed = 1;
        // The time runs from the first check in the world. The cast comes before the
        // multiplication because 3000 seconds are 3000000000 microseconds, too many for 32 bits.
        step->deadline = clock() + static_cast<int64_t>(step->number) * 1000000;
        return false;
      }
      if (clock() <= step->deadline) return false;
      break;
    case TutorialStep::kEnable:
      return SIMULATION::IsInWorld() && CheckEnable(step);
    case TutorialStep::kSelect:
      if (!SIMULATION::IsInWorld() || !CheckSelect(step)) return false;
      break;
    default:
      return false;
  }
  Announce(step);
  step->armed = 0;
  return true;
}

bool Tutorial::CheckEnable(const TutorialStep* step) {
  KV_REGION* region = SIMULATION::CurrentRegion();
  if (!region) return false;
  const KV_OBJECT_ID region_id = SIMULATION::current_region.GetId();
  // These names are compared exactly, while building and object type names ignore case.
  const std::string what = step->argument.value_or("");
  if (what == "LandDeed") {
    if (!hooks_->GetPlayerLandDeed()) return false;
    KERNEL_LOG("TUTORIAL: LandDeed true, checking region: " << region_id.GetObjectNumber());
    if (IsOrdinaryCamp(region_id)) return false;
    const KV_OBJECT_ID home = hooks_->GetPlayerHomeRegion();
    KERNEL_LOG("TUTORIAL: Region is a common area, checking home: " << home.GetObjectNumber());
    return region_id == home;
  }
  if (what == "CorporateDefense")
    return hooks_->GetPlayerNewbie() && IsOrdinaryCamp(region_id) && !Resolved(region->GetTransportMatrix());
  return false;
}

// build and live: the target is the first resolved building of the named kind, or object of the
// named type, in the current region. A numeric argument names no target: scripts use names.
bool Tutorial::CheckTarget(TutorialStep* step) {
  KV_REGION* region = SIMULATION::CurrentRegion();
  const WANTED wanted = Wanted(step);
  if (!region || step->number != 0 || wanted.type == 0) return false;
  const bool by_building = wanted.kind != 0;
  const KV_REFERENCE target = by_building ? region->FindBuildingOfType(static_cast<uint8_t>(wanted.kind))
                                          : region->FindObjectOfType(static_cast<uint16_t>(wanted.type));
  KV_JITTER* object = Resolved(target);
  if (!object) return false;
  const bool rising = object->buildTimer > 0.0f;
  if (step->kind == TutorialStep::kBuild) {
    // A build step is met as soon as its target exists, finished or not. A target already finished
    // is announced only for a building in a wait step; a signal, or a target named by object type,
    // passes silently.
    if (rising || (by_building && !step->signal)) Announce(step);
    step->armed = 0;
    return true;
  }
  // A live step waits until the build timer has run out. armed records that the target was seen
  // rising, so one that already stood complete is accepted without an announcement.
  if (rising) {
    step->armed = 1;
    return false;
  }
  if (step->armed) {
    Announce(step);
    step->armed = 0;
  }
  return true;
}

bool Tutorial::ContainsObjectOf(const KV_REFERENCE& container, int type, int kind) {
  auto* building = dynamic_cast<KV_BUILDING*>(Resolved(container));
  if (!building || type == 0) return false;
  for (const KV_REFERENCE& item : building->_contents) {
    KV_JITTER* object = Resolved(item);
    // The type comes from the reference's id, and an item that does not resolve is passed over.
    if (!object || item.GetId().GetType() != type) continue;
    if (kind == 0 || BuildingKind(object) == kind) return true;
  }
  return false;
}

bool Tutorial::CheckStow(const TutorialStep* step) {
  KV_REGION* region = SIMULATION::CurrentRegion();
  if (!region) return false;
  const WANTED wanted = Wanted(step);
  if (ContainsObjectOf(region->GetNerveCenter(), wanted.type, wanted.kind)) return true;
  // The kinds are the codes of kBuildings, from WeaponPlant (7) to Warehouse (6). Only the one
  // building that FindBuildingOfType returns for each kind is searched.
  for (uint8_t kind : {7, 2, 5, 4, 3, 6})
    if (ContainsObjectOf(region->FindBuildingOfType(kind), wanted.type, wanted.kind)) return true;
  return false;
}

bool Tutorial::CheckSelect(const TutorialStep* step) {
  const KV_REFERENCE selected = hooks_->GetSelectedObject();
  KV_JITTER* object = Resolved(selected);
  if (!object) return false;
  const WANTED wanted = Wanted(step);
  if (step->number != 0 || wanted.type == 0 || selected.GetId().GetType() != wanted.type) return false;
  // The kind matters for buildings only; "Building" has kind 0 and accepts them all.
  return wanted.type != OBJECT_TYPE_BUILDING || wanted.kind == 0 || BuildingKind(object) == wanted.kind;
}
