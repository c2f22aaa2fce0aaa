#pragma once
// The request that ends the run: any screen or dialog may ask for it; the shell's dispatcher loop
// ends on the pass after.
#include "shared_kernel/dispatcher.h"

// Answers true: the dispatcher ends its run on the pass after the registration.
class QUIT_HANDLER : public IDLE_HANDLER {
 public:
  bool operator()(DISPATCHER*) override { return true; }
};

// Registers a new QUIT_HANDLER: the run ends on the next pass. The dispatcher's registration is
// its only owner.
void KV_RequestQuit();
