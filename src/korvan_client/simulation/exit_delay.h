#pragma once
// The camp exit delay: leaving the game from a camp (the window's close, the terminal's
// interrupt, the options window's Log Out) is held back at first. The first attempt opens a
// window of 30 seconds; an attempt in its first 10 seconds is told how many are left, one from 10
// to 30 seconds into it goes on, and one after it opens a new window.
#include <cstdint>
#include <string>

#include "korvan_datatype/kv_reference.h"

// Whether leaving the region is held back: it is resolved, and its id has tag 0 and a number
// below 999,999 (the last camp numbers, like the common areas, are left at once).
bool HoldsExitDelay(const KV_REFERENCE& region);
// An attempt at `now` (microseconds) against the window opened at `stamp` (0: none yet), which
// opens or reopens the window as the rule says: the whole seconds still to wait (10 to 1), or 0
// when the attempt goes on.
int ExitDelaySecondsLeft(int64_t& stamp, int64_t now);
// What an attempt held back prints in the message window.
std::string ExitDelayMessage(int seconds);
