#include "korvan_client/gameplay/interface_commands.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

#include "korvan_client/gameplay/message_bindings.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/worldmap/world_view.h"
#include "korvan_shared/tcltk.h"
#include "shared_kernel/tcl_interp.h"

namespace {

// The longest camp-mark name taken from its argument.
constexpr size_t kMaxCampMarkName = 19;

// An unsigned decimal number at the start of the text (after blanks); 0 when it does not begin
// with one. A minus sign wraps as unsigned arithmetic does.
uint32_t LeadingUnsigned(const char* text) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  return end == text ? 0 : static_cast<uint32_t>(value);
}

int AddCampmark(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 5) {
    tcl::SetResult(interp, "wrong # args in add_campmark");
    return TCL_ERROR;
  }
  const CAMP_MARK_ARGS mark = ReadCampMarkArgs(argv[1], argv[2], argv[3], argv[4]);
  if (GamePlayState* state = GetGamePlayState())
    state->AddCampMark(mark.camp, mark.region, mark.name.c_str(), mark.corporation);
  tcl::ResetResult(interp);
  return TCL_OK;
}

int SetQuadrantStatUpdate(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 3) {
    tcl::SetResult(interp, "wrong # args in set_quadrant_stat_update");
    return TCL_ERROR;
  }
  uint32_t seconds = 0;
  if (!QuadrantStatSeconds(argv[1], argv[2], &seconds)) {
    tcl::SetResult(interp, "wrong units for set_quadrant_stat_update");
    return TCL_ERROR;
  }
  if (GamePlayState* state = GetGamePlayState()) state->SetQuadrantStatUpdate(seconds);
  tcl::ResetResult(interp);
  return TCL_OK;
}

}  // namespace

CAMP_MARK_ARGS ReadCampMarkArgs(const char* camp, const char* region, const char* name, const char* corporation) {
  CAMP_MARK_ARGS mark;
  mark.camp = LeadingUnsigned(camp);
  mark.region = LeadingUnsigned(region);
  // The name as the client wrote it, every byte of it (spaces too), up to its longest.
  mark.name = tcl::WordBytes(name).substr(0, kMaxCampMarkName);
  mark.corporation = LeadingUnsigned(corporation);
  return mark;
}

bool QuadrantStatSeconds(const char* value, const char* units, uint32_t* seconds) {
  const uint32_t number = LeadingUnsigned(value);
  if (strcasecmp(units, "hours") == 0) *seconds = (number < 24 ? number : 24) * 3600;
  else if (strcasecmp(units, "minutes") == 0) *seconds = (number < 1440 ? number : 1440) * 60;
  else return false;
  return true;
}

int RegisterUiTclCommands(Tcl_Interp* interp) {
  tcl::CreateCommand(interp, "dsource", &DsourceCommand);
  tcl::CreateCommand(interp, "add_campmark", &AddCampmark);
  tcl::CreateCommand(interp, "set_quadrant_stat_update", &SetQuadrantStatUpdate);
  return 0;
}

void GamePlayState::AddCampMark(uint32_t camp, uint32_t region, const char* name, uint32_t corporation) {
  // While the player's marks script runs, each of its marks goes below the ones read before it.
  if (world_view) world_view->AddCampMark(camp, region, name, corporation, reading_camp_marks_);
}

void GamePlayState::SetQuadrantStatUpdate(uint32_t seconds) {
  if (world_view) world_view->SetStatisticsInterval(seconds);
}
