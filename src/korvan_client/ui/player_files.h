#pragma once
// The player's own files one folder above the game folder (the buddy list, the camp marks, the key
// and message bindings, the audio and video settings) under faults. A file that is there but cannot
// be read is left as it is from the reading that found it so on, for as long as it stays so, never
// written over with what the client knows without it. A list is read one command at a time, so that a damaged line costs only itself; the
// damaged line is written back as it stood when the list is saved. A save that fails leaves the old
// file whole. The player hears of each once: logged, and told on screen and on the terminal.
#include <string>

struct Tcl_Interp;

enum class PlayerFileRead { Missing, Read, Unreadable };

// Looks at the player's file before it is read whole: Missing when there is none (nothing failed),
// Read when it opens for reading, Unreadable when it is there but cannot be read: logged after
// `failure_text`, told when it was not so at the last look, and not written over while it stays so.
PlayerFileRead KV_LookAtPlayerFile(const char* path, const char* failure_text);

// Runs the player's list at the path in the interpreter, one command at a time: a command is a
// line, or the lines (up to 64) a word left open spans (an older client wrote a name with a raw
// line end in braces). A command that fails or never closes costs its first line only, which is logged
// after `failure_text`, told, and kept for the next save; reading goes on with the line after it.
// Missing and Unreadable as KV_LookAtPlayerFile answers them.
PlayerFileRead KV_ReadPlayerList(Tcl_Interp* interp, const char* path, const char* failure_text);

// Replaces the player's file with the text, the damaged lines its last reading kept added after it
// (each ended by `line_end`); nothing when the file could not be read. A failure is logged and
// told, once until a save of the file succeeds. True when the file now holds the text.
bool KV_SavePlayerFile(const char* path, const std::string& text, const char* line_end = "\n");

// A notice to the player: logged, and handed to the hook the client installs, which shows it on
// screen and on the terminal. Lines of the text end with "\n".
void KV_TellPlayer(const std::string& text);
// The hook installed, answering the one it replaces.
using PLAYER_NOTICE_HOOK = void (*)(const std::string& text);
PLAYER_NOTICE_HOOK SetPlayerNoticeHook(PLAYER_NOTICE_HOOK hook);
