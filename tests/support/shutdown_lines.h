/*
 * Supplies one shared, read-only list of literal log texts, built on the first call and handed out
 * by reference after that.
 */
#pragma once
// The log lines of the client's clean exit, in order, from "ENTERING CLEAN EXIT PATH." to the
// last step.
#include <string>
#include <vector>

namespace test_support {

inline const std::vector<std::string>& CleanExitLines() {
  // Being local to an inline function, the list exists once per program and the returned reference
  // stays good until static destruction. The spacing around "=" differs between entries ("manager=
  // 0", "Manager = 0"), so tidying it would break an exact text match.
  static const std::vector<std::string> lines = {
      "ENTERING CLEAN EXIT PATH.",
      "SHUTDOWN: DisableStateIdleHandler()",
      "SHUTDOWN: KV_CancelInterfaceTimerHandler()",
      "SHUTDOWN: KV_ReleaseKeyBindings()",
      "SHUTDOWN: DISPLAY::SetWinProc(0)",
      "SHUTDOWN: SIMULATION::Logout()",
      "SHUTDOWN: SIMULATION::Release()",
      "SHUTDOWN: SIMULATION::manager= 0",
      "SHUTDOWN: SIMULATION::regionserver= 0",
      "SHUTDOWN: LATENCY_StopHandler()",
      "SHUTDOWN: STATES::Release()",
      "SHUTDOWN: STATE::Manager = 0",
      "SHUTDOWN: CStreamHTTPConnection::Shutdown()",
      "SHUTDOWN: USER_INTERFACE::Release()",
      "SHUTDOWN: DISPLAY::Release()",
      "CLEANING UP VARNELS.",
      "SHUTDOWN: CSoundManager::ShutdownSoundSystem()",
      "SHUTDOWN: Tcl_DeleteInterp(interp)",
      "SHUTDOWN: KERNEL::Release()",
      "SHUTDOWN: interface_timer_handler= 0",
  };
  return lines;
}

}  // namespace test_support
