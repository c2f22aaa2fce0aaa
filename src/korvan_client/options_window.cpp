/*
 * Holds the global window pointer, null at start, and a message call that does nothing.
 */
#include "korvan_client/options_window.h"

OPTIONS_WINDOW* options_window = nullptr;

OPTIONS_WINDOW::OPTIONS_WINDOW(int) {}
OPTIONS_WINDOW::~OPTIONS_WINDOW() = default;

void OPTIONS_WINDOW::Enter(int) { open_ = true; }
void OPTIONS_WINDOW::ShowMessage(EVENT_HANDLER*, const char*, bool) {}
