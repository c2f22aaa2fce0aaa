#pragma once
// Opens a web page in the user's default browser through xdg-open, started with posix_spawn and
// an argument vector (no shell ever reads the address). Only http and https addresses are opened.
#include <string>

namespace platform {

// Whether the address may be handed to the browser: "http://" or "https://" (either case) and a
// host, and no control characters.
bool is_web_page_address(const std::string& url);
// Starts xdg-open with the address and does not wait for it; false when the address is refused
// or the program could not be started.
bool open_web_page(const std::string& url);

}  // namespace platform
