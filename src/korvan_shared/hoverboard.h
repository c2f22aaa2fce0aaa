#pragma once
// KV_HOVERBOARD: the board an avatar rides. It holds one modifier, but only while it is in use
// (embedded in its avatar).
#include "korvan_shared/content_item.h"

class KV_HOVERBOARD : public KV_CONTENT_ITEM {
 public:
  // The playfield object's step, then the step of every resolved content.
  void Update(double seconds) override;
  // Whether the candidate may be installed: 0 only for a built hoverboard modifier of the owner
  // while the board is in use; 11, 12, 27, or the holder's refusal to take back the installed
  // modifier; 5 when a carried board's holder is over its capacity.
  uint8_t CanEmbed(const KV_REFERENCE& candidate, intptr_t flag) override;
  // Hands the installed modifier to the board's holder, then lets it go, unbuilt.
  void DismantleContent(KV_REFERENCE item, intptr_t flag) override;
};
