#pragma once
// KV_REGION: one region of the world (object type 8), a player's camp or a common area: the root of
// the region's object tree. It holds the set of every object that stands in the region, its name,
// signature, owner and corporation, its conquest and lock state, its five transium hot spots, its
// place on the world map and the bookkeeping of the transium stored in its wells and silos. The
// region server sends it as the root of the region's data tree; buildings, avatars and the
// simulation draw transium from it, store transium in it and look up its buildings.
//
// Camps carry object numbers up to 1,000,000 with tag 0; every other region is a common area
// (IsOrdinaryCamp below is the one test of it).
#include <cstdint>
#include <ctime>
#include <string>

#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/kv_set.h"
#include "korvan_datatype/observable.h"
#include "korvan_datatype/resolvable.h"
#include "shared_kernel/vector4d.h"

class FX_BASE;
class GRID;
class HEIGHTMAP;

// The largest object number of a camp.
constexpr uint32_t kLastCampNumber = 1000000;
// Whether a region id names an ordinary camp (tag 0, number at most 1,000,000) rather than a
// common area.
bool IsOrdinaryCamp(const KV_OBJECT_ID& region);

// One transium hot spot.
struct POSITION_RECORD {
  // The amount a spot starts with.
  static constexpr uint32_t kFullAmount = 54000;

  // Position (0, 0, 0, 1), no amounts, no effect.
  void Reset();
  // Takes over the position and the kind; both amounts become 54000. The effect stays.
  void Set(const VECTOR4D& at, uint8_t spotKind);

  FX_BASE* effect = nullptr;  // the scene effect shown at the spot
  VECTOR4D position{0, 0, 0, 1};
  uint32_t amount = 0;
  uint32_t fullAmount = 0;
  uint8_t kind = 0;
};

struct HOT_SPOT_LIST {
  static constexpr int kSpots = 5;
  // Releases the scene effect of every spot that has one.
  void ReleaseEffects();

  POSITION_RECORD spots[kSpots];
  uint8_t count = 0;
};

// The transium a region gained and spent lately: a ring of 400 entries.
struct TRANSIUM_HISTORY {
  static constexpr int kEntries = 400;
  struct ENTRY {
    int32_t amount = 0;
    uint32_t kind = 0;
    uint32_t time = 0;  // seconds of the C library clock
  };
  // Kinds 0 and 1 record the negated amount, kind 4 the amount; other kinds record nothing.
  void Add(int32_t amount, uint32_t kind);
  // The sum of the entries of the last 60 seconds.
  int64_t RecentSum() const;

  // The C library clock; tests put their own in.
  static std::time_t (*clock)();

  ENTRY entries[kEntries];
  int32_t next = 0;
};

class KV_REGION : public KV_RESOLVABLE, public OBSERVABLE {
 public:
  // Building types that the region looks for.
  enum : uint8_t {
    kNerveCenter = 1,
    kTransiumWell = 8,
    kTransiumSilo = 9,
    kTransportMatrix = 12,
  };
  // The perimeter marker's model.
  static constexpr uint16_t kPerimeterModel = 558;

  KV_REGION();
  ~KV_REGION() override;

  using KV_OBJECT_BASE::Update;
  // --- operations of the object base, as the region defines them ---
  // Passes the collector on to every object of the region.
  void CollectContents(KV_SET& collector) override;
  // Reads the region's data; refused whole (nothing changes) when the message ends early.
  bool DataIn(PACKET& packet) override;
  void DataOut(PACKET& packet) override;
  // Detaches every observer, then clears every object of the set.
  void Clear() override;
  void DropReferences() override {
    objects.Empty();
    nerve_center = nullptr;
    transport_matrix = nullptr;
  }
  int HeldSets(const KV_SET* (&sets)[kMostHeldSets]) const override {
    sets[0] = &objects;
    return 1;
  }
  void Print(std::string& text) override;
  // Both insert by id into the object set.
  void AddContent(const KV_OBJECT_ID& id) override;
  void AddSecondaryContent(const KV_OBJECT_ID& id) override;
  void OnResolved() override;
  // --- the region's own ---
  // Recounts the stored transium, updates every object, notifies. With perfLog set every update
  // but a rock's is timed and logged.
  virtual void Update(double seconds, bool perfLog);
  virtual void SetName(const std::string& text);
  virtual void SetSignature(const std::string& text);

  // A holder closing its reference: Clear, then Teardown.
  void OnClose() override;

  // --- the object set ---
  // Takes a playfield object into the region (container, sound, set), every holder that still
  // lists it letting it go; answers whether it was new. Where it stands in the world is its own
  // (KV_JITTER::MoveTo has it take its place).
  bool Insert(const KV_REFERENCE& reference);
  // Takes an object out: out of the collision context, the scene and the sound; no container.
  bool Remove(const KV_REFERENCE& reference);
  // Tears the region down: every object is let go of its paddock and its own references, marked
  // empty and removed, in id order; the hot spots' effects go.
  void Teardown();

  // --- lookups (the first resolved match in id order, or an empty reference) ---
  KV_REFERENCE GetNerveCenter() const;
  KV_REFERENCE FindBuildingOfType(uint8_t buildingType) const;
  KV_REFERENCE FindObjectOfType(uint16_t objectType) const;
  KV_REFERENCE FindObjectById(int32_t value) const;
  KV_REFERENCE GetTransportMatrix();
  // The players, ghosts and rovers of the region's corporation within 2000 of the transport matrix.
  KV_SET GetTeleportGroup();
  POSITION_RECORD* FindHotSpotAt(double x, double y);
  KV_OBJECT_ID GetActingOwnerId() const;
  void SetCoOwnerId(const KV_OBJECT_ID& id);
  // Teleport cost from this region's location to another: the map distance in steps of ten, at
  // most six steps, times the cost of one step.
  int32_t DistanceTo(int32_t other, int32_t unused, int32_t costPerStep) const;

  // --- transium ---
  // Draws from the wells and silos: 0, 8 (too little stored, or the stores cannot give what the
  // total says), 27 (switched off), or a store's own refusal. A common area draws nothing and
  // answers 0.
  uint8_t UseTransium(uint32_t amount, int32_t useCode = 0);
  // Puts transium into the stores the nerve center chooses: 0, 5 (no room) or 27.
  uint8_t StoreTransium(uint32_t amount);
  uint32_t GetStorageSpace() const;
  void IncreaseStoredTransium(uint32_t amount);
  // The stored transium counted again: what the built buildings standing on its ground hold.
  void RecountStoredTransium();
  void DecreaseStoredTransium(uint32_t amount);
  void RecordWellProduction(int32_t amount);

  // --- other ---
  void SetNerveCenter(const KV_REFERENCE& reference, bool takeCorporation);
  // Reserves the grid squares under the hot spots and shows the "hotspot" effect on each.
  void ShowHotspots(GRID* grid);
  // The 20 rocks on the border of the inner terrain square, five to a side.
  void AddPerimeterObjects(const HEIGHTMAP* heightMap);
  void AddPerimeterObject(double x, double y, const HEIGHTMAP* heightMap);

  // --- data ---
  std::string name;
  KV_SET objects{this};
  uint32_t stored_transium = 0;
  uint8_t retry_guard = 0;
  KV_OBJECT_ID owner_id;
  KV_OBJECT_ID co_owner_id{1, 0, 0};
  std::string signature;
  uint32_t spare_value = 0;
  uint32_t location = 0;  // the place on the world map
  HOT_SPOT_LIST hot_spots;
  uint8_t perf_log = 0;
  uint8_t on = 1;
  uint8_t camp_locked = 0;
  KV_REFERENCE nerve_center;
  // Some built building stands on the ground without its squares: another held its site (the
  // server's data may stand two on one site). Set as a building is refused its squares, cleared
  // once none waits; only then does a site given back look for a building to take it.
  bool squares_wanted = false;
  // Where units enter the nerve center: its paddock centre for its direction plus its model's place.
  VECTOR4D nerve_center_entry{0, 0, 0, 1};
  KV_REFERENCE transport_matrix;
  uint8_t open_for_conquest = 0;
  uint8_t corporation = 0;
  // Accuracy that a maintained spotter tower adds to the built objects of the region's corporation.
  uint8_t spotter_bonus = 0;
  uint8_t owner_present = 0;
  uint8_t co_owner_present = 0;
  KV_OBJECT_ID home_owner_id;
  TRANSIUM_HISTORY transium_history;

 private:
  // The store to draw from next: the fullest well holding 300 or more, else the fullest well or
  // silo; none when every store is empty.
  KV_REFERENCE FindBestStore() const;
  void NotifyObjects();
};
