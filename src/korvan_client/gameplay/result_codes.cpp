// The reporter of result codes: what the player sees, hears and what the log keeps for each code.
#include "korvan_client/gameplay/result_codes.h"

#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_shared/result_code.h"
#include "shared_kernel/kernel.h"

namespace {

// One row of kResults, found by position alone, so a row added or moved shifts the meaning of
// every code after it. Each null pointer switches off just its own output: row 12 has only a log
// line, while row 13 has text, voice and log.
struct RESULT_TEXT {
  const char* console;  // null: nothing on screen
  // Read only together with a console text; rows without one carry 0 as a filler.
  int colour;
  const char* voice;  // null: no voice-over
  const char* log;    // null: no log line
};

// Indexed by code, 0 to 27; 22 and 23 are reported as unknown codes.
const RESULT_TEXT kResults[28] = {
    {nullptr, 0, nullptr, nullptr},
    {"Paddock empty.\n", 1, "Comp_44", nullptr},
    {"Paddock obstructed.\n", 1, "Comp_11", nullptr},
    {"Region obstructed.\n", 1, "Comp_15", nullptr},
    {"Construction of this Jitter requires control of a competitor's manufacturing facility.\n", 1, "Comp_14", nullptr},
    {"Insufficient space in inventory.\n", 1, "Comp_21", nullptr},
    {"Insufficient cash reserves.\n", 1, "Comp_18", nullptr},
    {"Insufficient firmpoints.\n", 1, "Comp_37", nullptr},
    {"Insufficient Transium.\n", 1, "Comp_17", nullptr},
    {"Modifier cannot be applied to selected target.\n", 1, "Comp_38", nullptr},
    {"Object is built.\n", 1, nullptr, "ERROR_BUILT\n"},
    {"Object is not built.\n", 1, nullptr, "ERROR_NOT_BUILT\n"},
    {nullptr, 0, nullptr, "ERROR_WRONG_OWNER\n"},
    {"Corporate by-laws prevent you from constructing this facility.\n", 1, "Comp_43", "ERROR_WRONG_NERVE_CENTER\n"},
    {"Wrong container.\n", 1, nullptr, "ERROR_WRONG_CONTAINER\n"},
    {"Cannot uplink to Teleport Matrix.\n", 1, "Comp_24", "ERROR_NO_TELEPORT_MATRIX\n"},
    {"Corporate by-laws do not permit you to enter a competitor's headquarter facility.\n", 1, "Comp_46",
     "ERROR_WRONG_COMMON_AREA\n"},
    {"You must be within the teleport perimeter in order to teleport.\n", 1, nullptr, "ERROR_ILLEGAL_TELEPORT_REGION\n"},
    {"Region locked.\n", 1, nullptr, "ERROR_REGION_LOCKED\n"},
    {"All teleport channels are currently in use.\n", 1, nullptr, "ERROR_TELEPORT_CHANNEL_FULL\n"},
    {"Target is out of range.\n", 1, nullptr, "ERROR_OUT_OF_RANGE\n"},
    {"All production facilities must be destroyed before the region may be conquered", 1, nullptr,
     "ERROR_CAMP_NOT_CONQUERABLE\n"},
    {nullptr, 0, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
    {"This rover cannot be equipped with ballistic class weapons.", 0, "Comp_91", nullptr},
    {"This rover cannot be equippeed with flame weapons.", 0, "Comp_92", nullptr},
    {"This rover cannot be equipped with beam class weapons.", 0, "Comp_93", nullptr},
    {nullptr, 0, nullptr, "ERROR_GENERAL\n"},
};

}  // namespace

// Turns the code into a table row and sends out whichever parts that row has. The priority goes to
// the voice-over alone, so it changes nothing for a code without a voice, such as 20.
void ReportResultCode(CSoundManager& sound, int code, int priority) {
  if (code == ERROR_NONE) return;
  // Keeps the index inside the 28 rows: -1 and 28 stop here. Codes 22 and 23 do have rows, but
  // these are all null and would pass without a trace, so they are turned away here to be logged.
  // A code added past ERROR_GENERAL needs both a row and a new upper bound.
  if (code < 0 || code > ERROR_GENERAL || code == ERROR_UNDEFINED_22 || code == ERROR_UNDEFINED_23) {
    KERNEL_LOG("UNKNOWN ERROR_CODE RECEIVED: " << code);
    return;
  }
  const RESULT_TEXT& result = kResults[code];
  // Voice first and then the text, except for the weapon-class codes, which print first.
  const bool voice_last = code >= ERROR_NO_BALLISTIC_WEAPONS && code <= ERROR_NO_BEAM_WEAPONS;
  // Code 4 plays "Comp_14" here, ahead of its text; code 25 skips this line and plays "Comp_92"
  // after printing.
  if (result.voice && !voice_last) sound.PlayVoiceOver(result.voice, priority);
  if (result.console) PrintGameMessage(result.console, result.colour);
  if (result.voice && voice_last) sound.PlayVoiceOver(result.voice, priority);
  if (result.log) KERNEL::DebugWrite(KERNEL_DEBUG_HERE << result.log);
}
