#pragma once
// A world for the item tests: the real item classes, and holders (avatars and rovers) that keep
// their equipped items in a content set and record what the items ask of them.
#include <functional>
#include <vector>

#include "jitter_world.h"
#include "korvan_shared/content_item.h"
#include "korvan_shared/game_message.h"

namespace item_test {

// An avatar or rover as far as items see it: equipped items, a load, and the answers a test sets.
class Holder : public KV_AVATAR {
 public:
  // The tests hand a holder only the base fields.
  bool DataIn(PACKET& packet) override { return KV_JITTER::DataIn(packet); }
  KV_SET* GetContentSet() override { return &equipped; }
  uint8_t CanContain(const KV_REFERENCE& item, intptr_t) override {
    asked_to_contain.push_back(item.GetId());
    return refuse;
  }
  uint8_t contain(const KV_REFERENCE& item) override {
    contained.push_back(item.GetId());
    return 0;
  }
  uint8_t ContainAndNotify(const KV_REFERENCE& item) override {
    if (on_contain) on_contain(item);
    contained.push_back(item.GetId());
    notified_contain.push_back(item.GetId());
    return 0;
  }
  void Uncontain(const KV_REFERENCE& item) override {
    uncontained.push_back(item.GetId());
    backpack.Erase(item.GetId());
  }
  uint8_t EmbedAndNotify(const KV_REFERENCE& item) override {
    embedded.push_back(item.GetId());
    return 0;
  }
  int32_t GetBulk() override { return load; }
  void AdjustBulk(int8_t amount) override { bulk_changes.push_back(amount); }

  KV_SET equipped;
  KV_SET backpack;
  std::function<void(const KV_REFERENCE&)> on_contain;
  uint8_t refuse = 0;
  int32_t load = 0;
  std::vector<KV_OBJECT_ID> asked_to_contain, contained, notified_contain, uncontained, embedded;
  std::vector<int> bulk_changes;
};

// Records what the game model prints in the message window.
struct Messages {
  struct Line {
    std::string text;
    int colour;
  };
  static std::vector<Line>& Printed() {
    static std::vector<Line> lines;
    return lines;
  }
  static void Print(const char* text, int colour) { Printed().push_back({text, colour}); }
  Messages() {
    Printed().clear();
    SetGameMessagePrinter(&Print);
  }
  ~Messages() { SetGameMessagePrinter(nullptr); }
};

struct ItemWorld : jitter_test::World {
  ItemWorld() {
    for (uint16_t type : {OBJECT_TYPE_PLAYER, OBJECT_TYPE_GHOST, OBJECT_TYPE_ROVER})
      factory.Register(type, &jitter_test::Create<Holder>);
  }

  // The object of the id as its class, resolved or not.
  template <typename T>
  T* Get(uint16_t type, uint32_t number, KV_REFERENCE* holder, bool resolved = true) {
    T* object = dynamic_cast<T*>(Make(type, number, holder));
    if (object && resolved) object->SetState(KV_OBJECT_BASE::kResolved);
    return object;
  }

  // Makes an item installed in a host (embedded, contained by it), in the host's content set when
  // it has one (weapons get theirs with their own class).
  static void Install(KV_JITTER* host, const KV_REFERENCE& item) {
    auto* object = dynamic_cast<KV_JITTER*>(item.Get());
    object->_Container = host->GetId();
    object->embedded_in = 1;
    if (KV_SET* set = host->GetContentSet()) set->Insert(item);
  }
};

}  // namespace item_test
