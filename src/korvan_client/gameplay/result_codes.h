#pragma once
// The reporter of result codes: what the player sees, hears and what the log keeps for each code.
class CSoundManager;

// Reports a result code to the player: the code's voice-over through the sound manager, its text
// in the game-play screen's message window and its log line. Code 0 reports nothing; an unknown
// code is logged. A sound manager that could not start plays nothing, but the text still shows.
void ReportResultCode(CSoundManager& sound, int code, int priority);
