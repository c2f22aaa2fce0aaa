#pragma once
// Keeping the log-in's secrets out of the log: the user name, the password and the one-time keys
// that the start-up scripts set must never reach a log line, not even inside the error text of a
// failing script (Tcl's errorInfo quotes the command that failed, words and all).
#include <string>

// The text with the current user name and password replaced by "****", and with everything after
// a command that sets a secret (player_set_username, player_set_password, set_onetime_key,
// player_set_key), up to the end of its line, replaced by " ****".
std::string KV_HideSecrets(std::string text);
