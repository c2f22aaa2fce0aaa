/*
 * Leaves the user's browser running whatever the caller asks, and passes one fixed address to the
 * platform layer to open.
 */
#include "korvan_client/app/browser.h"

#include "platform/web_page.h"
#include "shared_kernel/kernel.h"

const char* const kLobbyPageAddress = "https://quellon.halvorn.example/korvan";

bool StopBrowser() {
  KERNEL_LOG("StopBrowser: closing the web browser is not supported here; it stays open.");
  return true;
}

void OpenLobbyPage() { platform::open_web_page(kLobbyPageAddress); }
