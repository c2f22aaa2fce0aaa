#pragma once
// The loading splash's message line: other parts of the client report their progress on the
// splash (the screen LoadingSplash of screens.h) through ShowLoadingMessage.

// Puts the text (cut to 127 characters) on the splash's message line and draws it at once, when
// the registered splash is the current screen; otherwise nothing.
void ShowLoadingMessage(const char* text);
// Whether the registered splash is the current screen (or the one entering), where
// ShowLoadingMessage shows.
bool LoadingSplashShows();
// The splash's message line.
const char* LoadingMessageLine();
// Whether the next entry of a splash is the process's first (which starts the log-in).
bool& SplashFirstEntry();
