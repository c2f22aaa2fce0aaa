/*
 * Registers the quit handler with the kernel's dispatcher, or does nothing without a dispatcher.
 */
#include "korvan_client/ui/quit_request.h"

#include "shared_kernel/kernel.h"
#include "shared_kernel/ref_counted.h"

void KV_RequestQuit() {
  DISPATCHER* d = KERNEL::GetDispatcher();
  if (!d) return;
  REF_HANDLE<QUIT_HANDLER> quit(new QUIT_HANDLER);
  d->Register(quit.Get());
}
