#pragma once
// The scripted tutorial: the manager that the game-play state builds, its own Tcl interpreter
// with the commands of "tutorial.tcl" (kv_add_tutorial, wait, signal, enable and the step field
// commands), the records they build, the position kept in the registry, and the per-frame step
// runner that follows what the player does.
#include <tcl.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_datatype/kv_reference.h"

// What the tutorial reads of the game-play screen, the local player and the sound manager. The
// base implementation stands in until the game-play screen installs its own: sound goes to the
// global sound manager when there is one, messages to the simulation's game-play hooks, and the
// screen and player answer the neutral values (no view, no selection, not a newbie, no home, no
// land deed). Every call reports itself to Note, so a recording double sees them in order.
class TUTORIAL_HOOKS : public virtual HOOK_NOTES {
 public:
  // Plays "sounds\<name>.mp3" at once on the voice-over handle.
  virtual void PlayVoiceOverNow(const std::string& name);
  virtual bool IsVoiceOverPlaying();
  // A line in the game-play state's message window with the colour index.
  virtual void PrintGameMessage(const std::string& text, int colour);
  // The game-play state's view mode (202 the world map); 0 without a game-play state.
  virtual int GetViewMode() {
    Note("GetViewMode");
    return 0;
  }
  // The object the head-up button panel shows; empty when none.
  virtual KV_REFERENCE GetSelectedObject() {
    Note("GetSelectedObject");
    return KV_REFERENCE();
  }
  // The local player's newbie flag, home region and land deed flag.
  virtual uint8_t GetPlayerNewbie() {
    Note("GetPlayerNewbie");
    return 0;
  }
  virtual KV_OBJECT_ID GetPlayerHomeRegion() {
    Note("GetPlayerHomeRegion");
    return KV_OBJECT_ID();
  }
  virtual uint8_t GetPlayerLandDeed() {
    Note("GetPlayerLandDeed");
    return 0;
  }
};

// One step of a tutorial.
struct TutorialStep {
  // Condition kinds.
  enum : int32_t { kNone = 0, kMove = 1, kBuild = 2, kStow = 3, kLive = 4, kDelay = 5, kEnable = 6, kSelect = 7 };

  std::optional<std::string> label;  // the name given to wait or signal; none for enable steps
  uint8_t signal = 0;
  int32_t kind = kNone;
  std::optional<std::string> argument;
  int32_t number = 0;  // the argument as a decimal integer for build, live, select and delay
  uint8_t armed = 0;   // first phase of the two-phase conditions passed
  int32_t object_id = 0;
  int64_t deadline = 0;  // microseconds
  std::optional<std::string> voice_over;
  std::optional<std::string> text;
};

// One named tutorial.
struct TutorialScript {
  std::string name;
  std::optional<std::string> language;
  std::deque<std::unique_ptr<TutorialStep>> steps;
  size_t current_step = 0;  // index into steps; steps.size() when past the last
  std::deque<TutorialStep*> armed_signals;

  TutorialStep* CurrentStep() const { return current_step < steps.size() ? steps[current_step].get() : nullptr; }
};

class Tutorial {
 public:
  static constexpr const char* kRegistryKey = "Software\\Halvorn\\Korvan";
  // Quiet time after which the last instruction is repeated.
  static constexpr int64_t kReminderDelay = 30000000;

  // hooks: null for the stand-ins.
  explicit Tutorial(TUTORIAL_HOOKS* hooks = nullptr);
  // Saves the position (cleared when nothing runs or the player is no newbie) and frees
  // everything, the interpreter included.
  ~Tutorial();
  Tutorial(const Tutorial&) = delete;
  Tutorial& operator=(const Tutorial&) = delete;

  // Builds the interpreter, runs "source tutorial.tcl" and resumes the saved position.
  void LoadScript();
  // Makes the first step labelled `label` of the current tutorial its current step.
  void SkipToWait(const char* label);
  static void SavePosition(const char* name, const char* label);
  void LoadPosition();
  // No tutorial runs any more.
  void Stop();

  // The per-frame step runner.
  void Update();
  bool CheckConditions(TutorialStep* step);

  // Name tables; 0 for an unknown name. Case does not matter.
  static int BuildingCode(const char* name);
  static int ObjectTypeCode(const char* name);
  // Whether the building directly holds a resolved object of the type (and, for kind not 0, of
  // that building kind).
  static bool ContainsObjectOf(const KV_REFERENCE& container, int type, int kind);

  // The clock in microseconds; tests put their own in.
  static int64_t (*clock)();
  // The manager the script commands work on while its script runs.
  static Tutorial* current_manager;

  // --- state, read by the tests ---
  Tcl_Interp* interp() const { return interp_; }
  const std::vector<std::unique_ptr<TutorialScript>>& tutorials() const { return tutorials_; }
  // The running tutorial, or null.
  TutorialScript* CurrentTutorial() const {
    return current_ < tutorials_.size() ? tutorials_[current_].get() : nullptr;
  }
  TutorialStep* reminder() const { return reminder_; }
  uint8_t enabled() const { return enabled_; }
  const std::optional<std::string>& saved_name() const { return saved_name_; }
  const std::optional<std::string>& saved_label() const { return saved_label_; }

 private:
  friend struct TutorialCommands;

  void Announce(const TutorialStep* step);
  void ArmSignals(TutorialScript* script);
  void NextTutorial();
  bool InHomeRegion();
  bool CheckEnable(const TutorialStep* step);
  bool CheckTarget(TutorialStep* step);
  bool CheckStow(const TutorialStep* step);
  bool CheckSelect(const TutorialStep* step);

  TUTORIAL_HOOKS* hooks_;
  Tcl_Interp* interp_ = nullptr;
  std::vector<std::unique_ptr<TutorialScript>> tutorials_;
  size_t current_ = 0;  // tutorials_.size() when none runs
  TutorialScript* defining_ = nullptr;
  TutorialStep* step_ = nullptr;
  TutorialStep* reminder_ = nullptr;
  std::optional<std::string> saved_name_;
  std::optional<std::string> saved_label_;
  uint8_t enabled_ = 1;
  int64_t last_activity_ = 0;
  bool loaded_ = false;
};
