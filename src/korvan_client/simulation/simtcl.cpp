/*
 * Lets Tcl scripts configure the client: the log-in's managers, keys, name and password, the
 * player tuning and some display flags. RegisterSimTclCommands binds the command names to the
 * procedures here and must run on an interpreter before a script there can use them. The usual
 * path through a procedure is to check the word count, convert the words into locals and only then
 * store them or pass them on, so a refused line leaves the setting as it was. Fail and Ok end that
 * path with the result text and the Tcl code. SimCommandExpects stands apart and only describes
 * the words that the log-in commands take.
 */
#include "korvan_client/simulation/simtcl.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_shared/player_control.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_shared/player_tuning.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/tcl_interp.h"
#include "shared_network/address.h"

// The procedures below take a parameter of the same name that hides this global, so they answer
// the interpreter that called them and not necessarily this one.
Tcl_Interp* interp = nullptr;
// 1 after "team diriv", 0 after "team" with another word.
uint32_t camp_mark_flag = 0;
// Stays 0 or 1 when set from a script, as set_varnel_on refuses larger numbers.
uint8_t varnel_art_flag = 0;
// Set by set_weapon_change_time, which accepts 0 to 60.
float weapon_change_time = 0;
float weapon_change_countdown = 0;
// An alias of the field inside the player control, not a copy: set_jump_time writes straight into
// that object. It is bound while the program's globals are initialized, so PlayerControl() has to
// work that early.
float& jump_time = PlayerControl().jump_time;
uint32_t max_movement_speed = 0;
uint8_t show_rover_lines_flag = 0;
uint8_t show_rover_stats_flag = 0;

// The collision geometry writer of "smsh" (smsh.cpp).
int SmshCommand(Tcl_Interp* interp, int argc, const char* argv[]);

namespace {

// Returns the error code so that a caller can set the text and leave in one statement. AddManager
// passes text from a local string, so this relies on tcl::SetResult keeping its own copy.
int Fail(Tcl_Interp* interp, const char* text) {
  tcl::SetResult(interp, text);
  return TCL_ERROR;
}

// Clears the result so that a successful command does not return leftover text, such as the
// message of a number conversion that failed and was replaced by a default, as in EdgeScroll.
int Ok(Tcl_Interp* interp) {
  tcl::ResetResult(interp);
  return TCL_OK;
}

// Reads doubles from the words after the command's name; the first that is no number sets its
// error text. Answers whether all were read.
bool ReadDoubles(Tcl_Interp* interp, const char* argv[], int n, double* out, const char* const* bad_texts) {
  // The caller must have checked that n words follow the name. After a failure the values before
  // the bad word are already in out, so the caller has to discard the whole array.
  for (int i = 0; i < n; ++i) {
    if (tcl::GetDouble(interp, argv[1 + i], &out[i]) != TCL_OK) {
      // Replaces the message that the conversion left with the command's own text for this
      // position.
      tcl::SetResult(interp, bad_texts[i]);
      return false;
    }
  }
  return true;
}

// "on" or "off" into a flag.
int OnOff(Tcl_Interp* interp, int argc, const char* argv[], const char* usage, uint8_t& flag) {
  // The count includes the command's name, so 2 means exactly one word. The comparisons are
  // case-sensitive: "On" gets the usage text and the flag keeps its value.
  if (argc != 2) return Fail(interp, "wrong # args");
  if (std::strcmp(argv[1], "on") == 0) flag = 1;
  else if (std::strcmp(argv[1], "off") == 0) flag = 0;
  else return Fail(interp, usage);
  return Ok(interp);
}

int Audio(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) {
    KERNEL_LOG("AUDIO command FAILED");
    return Fail(interp, "wrong # args");
  }
  // Both words are accepted and change nothing: the sound manager's own settings decide.
  if (std::strcmp(argv[1], "on") != 0 && std::strcmp(argv[1], "off") != 0) return Fail(interp, "usage: audio {on,off}");
  return Ok(interp);
}

int Team(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) return Fail(interp, "wrong # args");
  // No word is refused here: anything but exactly "diriv" clears the flag.
  camp_mark_flag = std::strcmp(argv[1], "diriv") == 0 ? 1 : 0;
  return Ok(interp);
}

// The player tuning commands: N numbers after the name, each read as Tcl reads a double; the
// first that is no number sets its error text and nothing is stored.
template <int N>
int TuningCommand(Tcl_Interp* interp, int argc, const char* argv[], const char* usage,
                  const char* const (&bad_texts)[N], void (*apply)(const double* values)) {
  // N is deduced from the array of error texts, so the number of texts fixes the number of words
  // required. Three texts demand an argc of 4, the name included; adding a parameter means adding
  // its text.
  if (argc != N + 1) return Fail(interp, usage);
  double values[N];
  // The values gather in a local array first. In "player_set_max_speed 5 x 2" the 5 is read, the x
  // fails, and apply is never called.
  if (!ReadDoubles(interp, argv, N, values, bad_texts)) return TCL_ERROR;
  apply(values);
  return Ok(interp);
}

int PlayerSetMaxSpeed(Tcl_Interp* interp, int argc, const char* argv[]) {
  static const char* const kBad[] = {"bad <run> parameter", "bad <turn> parameter", "bad <slide> parameter"};
  return TuningCommand(interp, argc, argv, "Wrong # of args:\nplayer_set_rates <run> <turn> <slide>", kBad,
                       [](const double* v) { PLAYER_SetMaxSpeed(v[0], v[1], v[2]); });
}

int PlayerSetMaxTime(Tcl_Interp* interp, int argc, const char* argv[]) {
  // Six entries make TuningCommand demand six times. SetPlayerMaxTimes gets a pointer to
  // TuningCommand's local array, which is valid only during the call.
  static const char* const kBad[] = {"bad <max forward time> parameter", "bad <max forward time> parameter",
                                     "bad <max forward time> parameter", "bad <max forward time> parameter",
                                     "bad <max forward time> parameter", "bad <max forward time> parameter"};
  return TuningCommand(interp, argc, argv,
                       "Wrong # of args:\nplayer_set_max_time <max forward time> and five more times", kBad,
                       [](const double* v) { SetPlayerMaxTimes(v); });
}

int PlayerSetCameraMax(Tcl_Interp* interp, int argc, const char* argv[]) {
  static const char* const kBad[] = {"bad <pitch> parameter", "bad <roll> parameter", "bad <height> parameter"};
  return TuningCommand(interp, argc, argv, "Wrong # of args:\nplayer_set_camera_max <pitch> <roll> <height>", kBad,
                       [](const double* v) { PLAYER_SetCameraMax(v[0], v[1], v[2]); });
}

// The mass is checked and has no further effect.
int PlayerSetMass(Tcl_Interp* interp, int argc, const char* argv[]) {
  static const char* const kBad[] = {"bad <mass> parameter"};
  return TuningCommand(interp, argc, argv, "Wrong # of args:\nplayer_set_mass <mass>", kBad, [](const double*) {});
}

int PlayerSetModel(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) return Fail(interp, "Wrong # of args:\nplayer_set_model <model_number>");
  int model;
  // The number is only checked to be an integer; it is not kept.
  if (tcl::GetInt(interp, argv[1], &model) != TCL_OK) return Fail(interp, "bad <model_number> parameter");
  return Ok(interp);
}

int PlayerSetPhysics(Tcl_Interp* interp, int argc, const char* argv[]) {
  static const char* const kBad[] = {"bad <air_friction> parameter", "bad <terrain_friction_parallel> parameter",
                                     "bad <terrain_friction_orthogonal> parameter", "bad <ramp_friction> parameter",
                                     "bad <slide_ratio> parameter"};
  return TuningCommand(interp, argc, argv,
                       "Wrong # of args:\nplayer_set_physics <air_friction> <terrain_friction_parallel> "
                       "<terrain_friction_orthogonal> <ramp_friction> <slide_ratio>",
                       kBad, [](const double* v) { PLAYER_SetPhysics(v[0], v[1], v[2], v[3], v[4]); });
}

// A manager's port: the whole word a decimal number from 1 to 65535. A word with anything else in
// it, or none, names no port the log-in could reach, and would otherwise be taken for another.
bool ReadPort(const std::string& word, uint16_t& port) {
  // The limit of five digits keeps the value small enough for strtoul: the largest that gets
  // through is 99999, which the range check then refuses. Signs and spaces, which strtoul would
  // accept, are stopped here, as is the empty word left by "host:".
  if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos) return false;
  // Base 10 is given explicitly so that leading zeros do not mean octal: "0080" is port 80.
  const unsigned long value = std::strtoul(word.c_str(), nullptr, 10);
  if (value < 1 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

int AddManager(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc > 3 || argc < 2) {
    KERNEL_LOG("ADD_MANAGER_ADDRESS FAILED");
    return Fail(interp, "wrong # args");
  }
  std::string host = argv[1];
  std::string port_word;
  bool port_named = argc == 3;
  if (port_named) {
    port_word = argv[2];
  } else {
    // A single word is cut at its first colon or slash: "alpha:7000" gives host "alpha" and port
    // "7000". A second separator stays in the port word, as in "alpha:70:1", and ReadPort refuses
    // it. With two words the host is not cut at all.
    const size_t cut = host.find_first_of(":/");
    port_named = cut != std::string::npos;
    if (port_named) {
      // The port has to be copied out before the resize, which drops everything from the separator
      // on.
      port_word = host.substr(cut + 1);
      host.resize(cut);
    }
  }
  // A line without a usable port is refused whole: the script stops there and says why.
  uint16_t port = 0;
  if (!port_named) return Fail(interp, "no port after the manager's address");
  // The port is checked before the host is looked up, so a bad line costs no name lookup and does
  // not count among the managers left out.
  if (!ReadPort(port_word, port)) {
    const std::string why = "bad port \"" + port_word + "\": not a number from 1 to 65535";
    return Fail(interp, why.c_str());
  }
  // A name that cannot be looked up is no failure of the script, but no manager either: the log
  // names it and the log-in tries the others (0.0.0.0 is nobody's address).
  const uint32_t resolved = ResolveHostAddress(host.c_str());
  if (resolved == 0) {
    KERNEL_LOG("MANAGER ADDRESS NOT RESOLVED: " << host << " PORT: " << port << " (left out of the managers)");
    ++SIMULATION::managers_left_out;
    return Ok(interp);
  }
  const platform::SocketAddress address = platform::ipv4_address(resolved, port);
  // Addresses are appended in script order without a search for duplicates, so a manager named
  // twice is listed twice.
  SIMULATION::manager_addresses.push_back(address);
  KERNEL_LOG("ADDED MANAGER ADDRESS: " << address);
  return Ok(interp);
}

// One procedure for set_onetime_key and player_set_key: both links get the same key. The key is
// a secret: it is never logged.
int SetKey(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) return Fail(interp, "");
  const char* text = argv[1];
  const size_t length = std::strlen(text);
  // Two digits make one byte, so the longest key is 38 digits or 19 bytes; 39 digits fail as odd
  // and 40 as too long. An empty word passes and gives a key of length 0.
  if (length % 2 != 0 || length >= 40) return Fail(interp, "");
  // Built in a local, so that a bad digit halfway leaves the keys of both links unchanged.
  SIMULATION_KEY key;
  key.length = static_cast<int32_t>(length / 2);
  for (int32_t i = 0; i < key.length; ++i) {
    // strtol needs a terminated string, and the copy also stops it from reading on into the next
    // pair.
    const char pair[3] = {text[2 * i], text[2 * i + 1], '\0'};
    char* end = nullptr;
    // For "7f" this gives 127 with end at pair + 2. For "0x" it reads just the 0 and stops early,
    // which the next check catches.
    const long byte = std::strtol(pair, &end, 16);
    // Only two hexadecimal digits make a key byte; anything else refuses the whole key.
    if (end != pair + 2 || !std::isxdigit(static_cast<unsigned char>(pair[0]))) return Fail(interp, "");
    key.bytes[i] = static_cast<uint8_t>(byte);
  }
  SIMULATION::manager_key = key;
  SIMULATION::region_key = key;
  return Ok(interp);
}

// The scanned settings: one word, read as the C library's scanner reads it (0 when it does not
// scan), checked against the setting's range.
int SetVarnelOn(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) {
    KERNEL_LOG("SET_VARNEL_ON command FAILED");
    return Fail(interp, "wrong # args");
  }
  // Starts at 0 because sscanf leaves it alone when nothing scans, so a word such as "yes"
  // switches the setting off. Scanning stops at the first character that does not fit, so "1abc"
  // counts as 1.
  unsigned value = 0;
  std::sscanf(argv[1], "%u", &value);
  if (value > 1) return Fail(interp, "incorrect varnel setting");
  varnel_art_flag = static_cast<uint8_t>(value);
  return Ok(interp);
}

int SetSeconds(Tcl_Interp* interp, int argc, const char* argv[], const char* failed, float most, const char* refused,
               float& setting) {
  if (argc != 2) {
    KERNEL_LOG(failed);
    return Fail(interp, "wrong # args");
  }
  float value = 0;
  std::sscanf(argv[1], "%f", &value);
  // Comparisons with NaN are false, so the test asks for a value inside the range and negates it;
  // asking whether the value lies outside would let NaN through. Both ends are accepted: 60 passes
  // for the weapon change time, 61 does not.
  if (!(value >= 0 && value <= most)) return Fail(interp, refused);  // NaN is refused too
  setting = value;
  return Ok(interp);
}

int SetWeaponChangeTime(Tcl_Interp* interp, int argc, const char* argv[]) {
  return SetSeconds(interp, argc, argv, "SET_WEAPON_CHANGE_TIME command FAILED", 60,
                    "incorrect weapon_change setting", weapon_change_time);
}

int SetJumpTime(Tcl_Interp* interp, int argc, const char* argv[]) {
  return SetSeconds(interp, argc, argv, "SET_JUMP_TIME command FAILED", 30, "incorrect jump_time setting",
                    jump_time);
}

int SetMaxMovementSpeed(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) {
    KERNEL_LOG("SET_MAX_MOVEMENT_SPEED command FAILED");
    return Fail(interp, "wrong # args");
  }
  unsigned value = 0;
  std::sscanf(argv[1], "%u", &value);
  // Unlike the other scanned settings, this one has no range check, and a word that does not scan
  // stores 0.
  max_movement_speed = value;
  return Ok(interp);
}

int WindowedSoftware(Tcl_Interp* interp, int argc, const char* argv[]) {
  // The flag is local so that the scene hears only of a valid word. The hooks' scene must be in
  // place before a script runs this command.
  uint8_t flag = 0;
  const int code = OnOff(interp, argc, argv, "usage: windowed_software {on,off}", flag);
  if (code == TCL_OK) SimulationHooks().scene->SetWindowedSoftware(flag);
  return code;
}

int ShowRoverLines(Tcl_Interp* interp, int argc, const char* argv[]) {
  return OnOff(interp, argc, argv, "usage: show_rover_lines {on,off}", show_rover_lines_flag);
}

int ShowRoverStats(Tcl_Interp* interp, int argc, const char* argv[]) {
  return OnOff(interp, argc, argv, "usage: show_rover_stats {on,off}", show_rover_stats_flag);
}

// The user name and the password are secrets: never logged.
int PlayerSetUsername(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) return Fail(interp, "");
  SIMULATION::user_name = argv[1];
  return Ok(interp);
}

int PlayerSetPassword(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) return Fail(interp, "");
  SIMULATION::password = argv[1];
  return Ok(interp);
}

int MouseSensitivity(Tcl_Interp* interp, int argc, const char* argv[]) {
  static const char* const kBad[] = {"bad <level> parameter"};
  return TuningCommand(interp, argc, argv, "Wrong # of args:\nmouse_sensitivity <level>", kBad,
                       [](const double* v) { player_tuning.mouse_sensitivity = static_cast<float>(v[0]); });
}

int EdgeScroll(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) return Fail(interp, "Wrong # of args:\nedge_scroll_CMD <level>");
  double level = 0;
  // Unlike the tuning commands, a word that is no number counts as level 0 and the command still
  // succeeds.
  if (tcl::GetDouble(interp, argv[1], &level) != TCL_OK) level = 0;
  SetEdgeScroll(static_cast<float>(level));
  return Ok(interp);
}

int InverseMouse(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) return Fail(interp, "Wrong # of args:\ninverse_mouse_CMD <level>");
  int level = 0;
  // Only whole numbers are read here; another word becomes 0, as in EdgeScroll.
  if (tcl::GetInt(interp, argv[1], &level) != TCL_OK) level = 0;
  SetInverseMouse(static_cast<float>(level));
  return Ok(interp);
}

// Sends the words, each followed by one space, to the region server as message 164.
int ServerExec(Tcl_Interp* interp, int argc, const char* argv[]) {
  // Without words there is nothing to send, and this succeeds even when there is no link.
  if (argc < 2) return Ok(interp);
  std::string text;
  // Tcl has already removed the quoting, so the grouping of words is lost: server_exec {a b} c
  // sends "a b c " with its trailing space.
  for (int i = 1; i < argc; ++i) (text += argv[i]) += ' ';
  KERNEL_LOG("Player sending remote region command : " << text);
  if (!SIMULATION::regionserver) {
    KERNEL_LOG("server_exec: no region server link; nothing sent.");
    return Fail(interp, "no region server link");
  }
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_SERVER_EXEC).PutString(text);
  // The message has to be finished after its last field and before it is sent.
  packet->FinishMessage();
  SIMULATION::regionserver->Send(packet);
  return Ok(interp);
}

}  // namespace

// Returns the wording for a command's arguments, or null for a null or unlisted name. The texts
// are literals, so the caller may keep the pointer and must not free it. The names are matched
// exactly and have to stay in step with the table in RegisterSimTclCommands.
const char* SimCommandExpects(const char* command) {
  constexpr const char* kKey = "one word of hex digits, an even number of them and fewer than 40";
  constexpr const char* kManager =
      "HOST PORT or HOST:PORT: a host name or dotted address, and a port from 1 to 65535";
  static const struct {
    const char* name;
    const char* expects;
  } kExpected[] = {
      {"player_set_username", "one word, the player's name"},
      {"player_set_password", "one word, the password"},
      {"set_onetime_key", kKey},
      {"player_set_key", kKey},
      {"korvan_add_manager", kManager},
      {"add_manager", kManager},
  };
  // strcmp must not be given a null pointer.
  if (!command) return nullptr;
  for (const auto& entry : kExpected)
    if (std::strcmp(entry.name, command) == 0) return entry.expects;
  return nullptr;
}

int RegisterSimTclCommands(Tcl_Interp* interp) {
  struct COMMAND {
    const char* name;
    tcl::StringCommand procedure;
  };
  // Some procedures are bound to two names: set_onetime_key and player_set_key both run SetKey, so
  // whichever comes last in a script decides the key, while korvan_add_manager and add_manager
  // both add to the same list. A new command needs an entry here before scripts can call it.
  static const COMMAND kCommands[] = {
      {"audio", &Audio},
      {"team", &Team},
      {"player_set_max_speed", &PlayerSetMaxSpeed},
      {"player_set_max_time", &PlayerSetMaxTime},
      {"player_set_camera_max", &PlayerSetCameraMax},
      {"player_set_mass", &PlayerSetMass},
      {"player_set_model", &PlayerSetModel},
      {"player_set_physics", &PlayerSetPhysics},
      {"korvan_add_manager", &AddManager},
      {"set_onetime_key", &SetKey},
      {"set_varnel_on", &SetVarnelOn},
      {"set_weapon_change_time", &SetWeaponChangeTime},
      {"set_max_movement_speed", &SetMaxMovementSpeed},
      {"set_jump_time", &SetJumpTime},
      {"windowed_software", &WindowedSoftware},
      {"show_rover_lines", &ShowRoverLines},
      {"show_rover_stats", &ShowRoverStats},
      {"player_set_username", &PlayerSetUsername},
      {"player_set_password", &PlayerSetPassword},
      {"player_set_key", &SetKey},
      {"add_manager", &AddManager},
      {"mouse_sensitivity", &MouseSensitivity},
      {"edge_scroll", &EdgeScroll},
      {"inverse_mouse", &InverseMouse},
      {"server_exec", &ServerExec},
      {"smsh", &SmshCommand},
  };
  for (const COMMAND& command : kCommands) tcl::CreateCommand(interp, command.name, command.procedure);
  return 0;
}
