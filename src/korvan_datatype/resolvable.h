#pragma once
// KV_RESOLVABLE: a game object that resolves on its first data: every data event reads the data,
// then runs the on-resolved hook and marks the object resolved. It adds the hooks through which a
// holder receives its contents by id.
#include "korvan_datatype/object_base.h"

class KV_RESOLVABLE : public KV_OBJECT_BASE {
 public:
  using KV_OBJECT_BASE::HandleEvent;
  // Kind 4: DataIn, then OnResolved and the resolved state. A message that ended early or held a
  // refused value leaves the object's state as it was, so that its data is asked for again.
  bool HandleEvent(int kind, PACKET& packet, PACKET& reply) override;

  virtual void AddContent(const KV_OBJECT_ID& id);
  virtual void AddSecondaryContent(const KV_OBJECT_ID& id);
  virtual void OnResolved();

  // Whether the last object data the object received was read whole; a reader of a message that
  // carries more data after it stops where this fails, as the rest cannot be found.
  bool LastDataComplete() const { return last_data_complete_; }

 private:
  bool last_data_complete_ = true;
};
