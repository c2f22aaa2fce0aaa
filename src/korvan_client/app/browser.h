#pragma once
// The user's external web browser: the command-line script may ask for it to be closed at
// start-up (browser_shutdown on), and the lobby service's web page is opened again after the game.

// The lobby service's web page.
extern const char* const kLobbyPageAddress;

// Closing another program's browser is not done here: the request is logged and answered true.
bool StopBrowser();
// Opens the lobby service's web page in the default browser; the outcome is not reported.
void OpenLobbyPage();
