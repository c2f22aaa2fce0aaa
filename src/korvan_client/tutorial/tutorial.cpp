/*
 * Turns the script tutorial.tcl into a list of tutorials, each an ordered list of steps, and keeps
 * the player's place in it across sessions. LoadScript registers the script commands with the
 * Tutorial object as their client data, then runs the script. A definition command sets defining_,
 * wait and signal append a step to it and set step_, and the field commands change step_, so
 * script order decides which record a command reaches. Once the script has run, the name and label
 * read from the registry pick the current tutorial and step, and the destructor writes them back.
 */
#include "korvan_client/tutorial/tutorial.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "korvan_client/sound/sound_manager.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/tcl_interp.h"
#include "shared_kernel/varnel.h"

// A replacement must also count in microseconds, because delays are stored as seconds times
// 1000000 and compared with it.
int64_t (*Tutorial::clock)() = &platform::monotonic_us;
Tutorial* Tutorial::current_manager = nullptr;

// --- the stand-in hooks ---

void TUTORIAL_HOOKS::PlayVoiceOverNow(const std::string& name) {
  Note("PlayVoiceOverNow " + name);
  // Without a sound manager the request is noted and nothing plays; IsVoiceOverPlaying then
  // answers false.
  if (GlobalSoundManager) GlobalSoundManager->PlayVoiceOverNow(name.c_str());
}

bool TUTORIAL_HOOKS::IsVoiceOverPlaying() {
  Note("IsVoiceOverPlaying");
  return GlobalSoundManager && GlobalSoundManager->IsVoiceOverPlaying();
}

void TUTORIAL_HOOKS::PrintGameMessage(const std::string& text, int colour) {
  Note("PrintGameMessage " + std::to_string(colour) + " " + text);
  SimulationHooks().gameplay->PrintGameMessage(text, colour);
}

namespace {

// One shared object serves every Tutorial built with null hooks.
TUTORIAL_HOOKS stand_in_hooks;

struct NAME_CODE {
  const char* name;
  int code;
};

// No entry may use code 0, which Lookup returns for a name it does not find.
constexpr NAME_CODE kBuildings[] = {
    {"NerveCenter", 1},  {"ArmorFactory", 2},    {"GearFactory", 3},  {"ResearchFacility", 4}, {"RoverYard", 5},
    {"Warehouse", 6},    {"WeaponPlant", 7},     {"TransiumWell", 8}, {"TransiumSilo", 9},     {"Turret", 10},
    {"Wall", 11},        {"TeleportMatrix", 12}, {"TripMine", 14},    {"ChaosTurret", 15},     {"SpotterTower", 16},
};

constexpr NAME_CODE kObjectTypes[] = {
    {"Building", 2}, {"Rover", 3}, {"Weapon", 4}, {"Modifier", 5}, {"Armor", 6}, {"Gear", 7},
};

template <size_t N>
int Lookup(const NAME_CODE (&table)[N], const char* name) {
  // A step without an argument reaches this as a null name and is treated like an unknown one.
  if (!name) return 0;
  for (const NAME_CODE& entry : table)
    if (strcasecmp(entry.name, name) == 0) return entry.code;
  return 0;
}

// The text of a tutorial text file as the message window shows it: carriage returns become line
// feeds, a carriage return and line feed pair counts as one line break, and a blank line (a line
// break right after a line break) ends the text. A line feed is added at the end, so the text
// always ends with one line break.
std::string NormaliseText(const char* bytes, size_t size) {
  // "A\r\nB\r\n\r\nC" becomes "A\nB\n": the third line break finds a line feed at the end of the
  // output and ends the text, so C is dropped.
  std::string text(bytes, size);
  text += '\n';
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\0') break;
    if (c == '\r' || c == '\n') {
      // The line feed of a pair is skipped here; left in place, it would count as a second break
      // and end the text after its first line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // The output is still empty at a leading line break, so a single one is kept: "\nA" gives
      // "\nA\n".
      if (!out.empty() && out.back() == '\n') break;
      out += '\n';
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

// The script commands. Each reaches its manager through the client data.
struct TutorialCommands {
  static Tutorial* Manager(ClientData data) { return static_cast<Tutorial*>(data); }

  // The text goes to the log only; the interpreter's result is not set.
  static int Fail(const char* text) {
    KERNEL_LOG(text);
    return TCL_ERROR;
  }

  // Splits the body as a list and evaluates its elements in turn, stopping at the first error.
  static int EvalBody(Tcl_Interp* interp, const char* body) {
    // Each list element must be a whole command. The body "{move nerve} {voiceover v1}" runs two
    // commands, while an unbraced "move nerve" would run "move" and "nerve" as two commands
    // without arguments.
    tcl::ListWords words(nullptr, body);
    if (!words.Ok()) return TCL_ERROR;
    int code = TCL_OK;
    for (const char* element : words) {
      code = tcl::Eval(interp, element);
      // Only TCL_ERROR stops the loop. An empty body gives TCL_OK, otherwise the code of the last
      // element evaluated is returned.
      if (code == TCL_ERROR) break;
    }
    return code;
  }

  static int AddTutorial(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]) {
    // argc counts the command's own name, so 3 means a name and a body.
    if (argc < 3) return Fail("TUTORIAL: Invalid tutorial definition.");
    Tutorial* self = Manager(data);
    auto script = std::make_unique<TutorialScript>();
    script->name = argv[1];
    // The raw pointer stays valid after the move below, since only ownership passes to the list.
    // It has to be set before the body runs, because the step commands append through it. If the
    // body fails, the tutorial stays in the list with the steps added so far.
    self->defining_ = script.get();
    self->tutorials_.push_back(std::move(script));
    return EvalBody(interp, argv[2]);
  }

  static int Language(ClientData data, Tcl_Interp*, int argc, const char* argv[]) {
    if (argc < 2) return Fail("TUTORIAL: To Few Arguements for SetLanguage");
    Tutorial* self = Manager(data);
    if (!self->defining_) return Fail("TUTORIAL: language outside a tutorial definition.");
    self->defining_->language = argv[1];
    return TCL_OK;
  }

  static int AddStep(ClientData data, Tcl_Interp* interp, int argc, const char* argv[], uint8_t signal) {
    if (argc < 3)
      return Fail(signal ? "TUTORIAL: To Few Arguements for SetSignal" : "TUTORIAL: To Few Arguements for SetWait");
    Tutorial* self = Manager(data);
    if (!self->defining_) return Fail("TUTORIAL: Step outside a tutorial definition.");
    // The kind stays kNone until a condition command in the body sets it, and CheckConditions
    // treats kNone as met at once.
    auto step = std::make_unique<TutorialStep>();
    step->label = argv[1];
    step->signal = signal;
    // Must come before EvalBody: the field commands inside the body find their step through step_.
    self->step_ = step.get();
    self->defining_->steps.push_back(std::move(step));
    return EvalBody(interp, argv[2]);
  }
  static int Wait(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]) {
    return AddStep(data, interp, argc, argv, 0);
  }
  static int Signal(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]) {
    return AddStep(data, interp, argc, argv, 1);
  }

  static int Enable(ClientData data, Tcl_Interp*, int argc, const char* argv[]) {
    if (argc < 2) return Fail("TUTORIAL: To Few Arguements for SetEnable");
    Tutorial* self = Manager(data);
    if (!self->defining_) return Fail("TUTORIAL: Step outside a tutorial definition.");
    // An enable step has no label and does not become step_, so a field command after it still
    // changes the last wait or signal step.
    auto step = std::make_unique<TutorialStep>();
    step->kind = TutorialStep::kEnable;
    step->argument = argv[1];
    self->defining_->steps.push_back(std::move(step));
    return TCL_OK;
  }

  // The step the field commands change; null (after logging) before the first wait or signal.
  static TutorialStep* FieldStep(ClientData data, int argc, const char* too_few) {
    // This check is what lets the callers read argv[1] without testing argc themselves.
    if (argc < 2) {
      Fail(too_few);
      return nullptr;
    }
    TutorialStep* step = Manager(data)->step_;
    if (!step) Fail("TUTORIAL: No wait or signal step to change.");
    return step;
  }

  static int SetCondition(ClientData data, int argc, const char* argv[], const char* too_few, int32_t kind,
                          bool numeric) {
    TutorialStep* step = FieldStep(data, argc, too_few);
    if (!step) return TCL_ERROR;
    // A step holds one condition; a second condition command replaces the kind, argument and
    // number of the first.
    step->kind = kind;
    step->argument = argv[1];
    // strtol gives 0 for a name, so "Turret" stores 0 and "10" stores 10. CheckTarget and
    // CheckSelect refuse a step whose number is not 0.
    step->number = numeric ? static_cast<int32_t>(std::strtol(argv[1], nullptr, 10)) : 0;
    return TCL_OK;
  }
  static int Move(ClientData data, Tcl_Interp*, int argc, const char* argv[]) {
    return SetCondition(data, argc, argv, "TUTORIAL: To Few Arguements for SetMove", TutorialStep::kMove, false);
  }
  static int Build(ClientData data, Tcl_Interp*, int argc, const char* argv[]) {
    return SetCondition(data, argc, argv, "TUTORIAL: To Few Arguements for SetBuild", TutorialStep::kBuild, true);
  }
  static int Stow(ClientData data, Tcl_Interp*, int argc, const char* argv[]) {
    return SetCondition(data, argc, argv, "TUTORIAL: To Few Arguements for SetStow", TutorialStep::kStow, false);
  }
  static int Live(ClientData data, Tcl_Interp*, int argc, const char* argv[]) {
    return SetCondition(data, argc, argv, "TUTORIAL: To Few Arguements for SetLive", TutorialStep::kLive, true);
  }
  static int Select(ClientData data, Tcl_Interp*, int argc, const char* argv[]) {
    return SetCondition(data, argc, argv, "TUTORIAL: To Few Arguements for SetSelect", TutorialStep::kSelect, true);
  }
  static int Delay(ClientData data, Tcl_Interp*, int argc, const char* argv[]) {
    TutorialStep* step = FieldStep(data, argc, "TUTORIAL: To Few Arguements for SetDelay");
    if (!step) return TCL_ERROR;
    step->kind = TutorialStep::kDelay;
    step->argument.reset();
    // The number is in seconds; the runner sets the deadline from it when the step is first
    // checked in the world.
    step->number = static_cast<int32_t>(std::strtol(argv[1], nullptr, 10));
    return TCL_OK;
  }
  static int Voiceover(ClientData data, Tcl_Interp*, int argc, const char* argv[]) {
    TutorialStep* step = FieldStep(data, argc, "TUTORIAL: To Few Arguements for SetVoiceover");
    if (!step) return TCL_ERROR;
    step->voice_over = argv[1];
    return TCL_OK;
  }
  static int Text(ClientData data, Tcl_Interp*, int argc, const char* argv[]) {
    TutorialStep* step = FieldStep(data, argc, "TUTORIAL: To Few Arguements for SetText");
    if (!step) return TCL_ERROR;
    std::string path = std::string("Tutorial\\") + argv[1];
    int size = 0;
    char* bytes = nullptr;
    if (varnel) {
      bytes = varnel->ReadFile(path.c_str(), &size);
    } else {
      // The buffer is used after this local reader is gone and is released with std::free, so
      // ReadFile has to hand over memory that its caller owns.
      Varnel disk_only(false);
      bytes = disk_only.ReadFile(path.c_str(), &size);
    }
    // A missing file leaves the step's text as it was.
    if (!bytes) return TCL_OK;
    // A size of 0 or less leaves only the added line feed, so the step gets a text of one empty
    // line.
    step->text = NormaliseText(bytes, size > 0 ? static_cast<size_t>(size) : 0);
    std::free(bytes);
    return TCL_OK;
  }
};

// The hooks are borrowed, not freed here, and must outlive the calls to Update.
Tutorial::Tutorial(TUTORIAL_HOOKS* hooks) : hooks_(hooks ? hooks : &stand_in_hooks) {}

Tutorial::~Tutorial() {
  // A script that never loaded has no position of its own: the saved one is kept for the next
  // start.
  if (loaded_) {
    TutorialScript* script = CurrentTutorial();
    // This is null when no tutorial runs or the current one is past its last step.
    TutorialStep* step = script ? script->CurrentStep() : nullptr;
    if (step && enabled_)
      SavePosition(script->name.c_str(), step->label ? step->label->c_str() : nullptr);
    else
      SavePosition("", "");
  }
  if (interp_) tcl::DeleteInterp(interp_);
  // A later Tutorial may have put itself here in the meantime; its entry must stay.
  if (current_manager == this) current_manager = nullptr;
}

void Tutorial::LoadScript() {
  // The interpreter doubles as the mark that loading was tried, so a second call does nothing,
  // even after a failure.
  if (interp_) return;
  interp_ = tcl::CreateInterp();
  current_manager = this;
  struct COMMAND {
    const char* name;
    Tcl_CmdProc* proc;
  };
  const COMMAND commands[] = {
      {"kv_add_tutorial", &TutorialCommands::AddTutorial},
      {"language", &TutorialCommands::Language},
      {"wait", &TutorialCommands::Wait},
      {"signal", &TutorialCommands::Signal},
      {"enable", &TutorialCommands::Enable},
      {"move", &TutorialCommands::Move},
      {"build", &TutorialCommands::Build},
      {"stow", &TutorialCommands::Stow},
      {"live", &TutorialCommands::Live},
      {"select", &TutorialCommands::Select},
      {"delay", &TutorialCommands::Delay},
      {"voiceover", &TutorialCommands::Voiceover},
      {"text", &TutorialCommands::Text},
  };
  // Tcl hands `this` back to each command as its client data. No delete procedure is given,
  // because the interpreter does not own the Tutorial.
  for (const COMMAND& command : commands) Tcl_CreateCommand(interp_, command.name, command.proc, this, nullptr);

  if (tcl::Eval(interp_, "source tutorial.tcl") != TCL_OK) {
    KERNEL_LOG("Failed to load tutorial script: " << tcl::GetResult(interp_) << "\n");
    // Tutorials defined before the error stay in the list, but this index makes CurrentTutorial
    // return null. loaded_ stays false, so the destructor leaves the registry alone.
    current_ = tutorials_.size();
    return;
  }
  loaded_ = true;
  current_ = 0;
  for (auto& script : tutorials_) script->current_step = 0;
  LoadPosition();
  // With no saved name, or one that matches nothing, the first tutorial stays current. Of two with
  // the same name the earlier wins.
  if (saved_name_) {
    for (size_t i = 0; i < tutorials_.size(); ++i)
      if (tutorials_[i]->name == *saved_name_) {
        current_ = i;
        break;
      }
  }
  SkipToWait(saved_label_ ? saved_label_->c_str() : nullptr);
}

void Tutorial::SkipToWait(const char* label) {
  TutorialScript* script = CurrentTutorial();
  if (!script || !label) return;
  // reminder_ trails the loop by one step. For steps a, b and c and the label c, current_step
  // becomes 2 and reminder_ is b, the instruction before the one to do next.
  reminder_ = nullptr;
  for (size_t i = 0; i < script->steps.size(); ++i) {
    TutorialStep* step = script->steps[i].get();
    if (step->label && *step->label == label) {
      script->current_step = i;
      step_ = step;
      // The first step has nothing before it, so it serves as its own reminder.
      if (i == 0) reminder_ = step;
      return;
    }
    reminder_ = step;
  }
  // An unknown label starts the tutorial from its first step.
  script->current_step = 0;
}

void Tutorial::SavePosition(const char* name, const char* label) {
  using platform::RegistryRoot;
  // Failures are silent: the position is a convenience.
  platform::registry_set_string(RegistryRoot::LocalMachine, kRegistryKey, "CurrentTutorial", name ? name : "");
  platform::registry_set_string(RegistryRoot::LocalMachine, kRegistryKey, "CurrentWait", label ? label : "");
}

void Tutorial::LoadPosition() {
  using platform::RegistryRoot;
  // A failed read and an empty value both come back as none. A longer value is cut to its first
  // 256 characters, so a longer tutorial name or label would no longer match.
  auto read = [](const char* value_name) -> std::optional<std::string> {
    std::string value;
    if (!platform::registry_get_string(RegistryRoot::LocalMachine, kRegistryKey, value_name, value)) return {};
    if (value.size() > 256) value.resize(256);
    if (value.empty()) return {};
    return value;
  };
  saved_name_ = read("CurrentTutorial");
  saved_label_ = read("CurrentWait");
}

void Tutorial::Stop() {
  // The index past the end is the state in which none runs: Update returns at once, while the
  // tutorials and their steps stay in memory.
  if (CurrentTutorial()) current_ = tutorials_.size();
}

int Tutorial::BuildingCode(const char* name) { return Lookup(kBuildings, name); }

int Tutorial::ObjectTypeCode(const char* name) { return Lookup(kObjectTypes, name); }
