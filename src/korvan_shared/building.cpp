#include "korvan_shared/building.h"

#include <bit>
#include <vector>

#include "korvan_shared/context.h"
#include "korvan_shared/held_objects.h"
#include "korvan_shared/physics.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/wire_fields.h"
#include "platform/crt.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

BUILDING_SELECT_HOOK select_hook = nullptr;

void BuildingNotifyChanges(KV_SET& set) { HELD_OBJECTS::NotifyChange(set); }

}  // namespace

BUILDING_SELECT_HOOK SetBuildingSelectHook(BUILDING_SELECT_HOOK hook) {
  const BUILDING_SELECT_HOOK previous = select_hook;
  select_hook = hook;
  return previous;
}

KV_BUILDING::KV_BUILDING() { _clock = static_cast<double>(platform::crt_rand() % 60); }

KV_BUILDING::~KV_BUILDING() {
  _contents.Empty();
  _embedded.Empty();
  _paddock_objects.Empty();
  _target = nullptr;
  _weapon = nullptr;
}

void KV_BUILDING::CollectContents(KV_SET& collector) {
  CollectUnresolvedOf(_contents, collector);
  CollectUnresolvedOf(_embedded, collector);
}

bool KV_BUILDING::DataIn(PACKET& packet) {
  // Its record is one word of the message being read, or a word of its own.
  const HELD_OBJECTS alone;
  // Whether it stands built on the ground, and the site it stands on: where it was set up and how
  // it is turned there. Nothing moves while a message is read, so an earlier record of the same
  // message that names a holder or another square changes neither.
  const bool stood = state_ == kResolved && IsBuilt() && PlaceNow() == Ground();
  const VECTOR4D was(_model_position.x - _mask_offset.x, _model_position.y - _mask_offset.y, 0.0, 1.0);
  const auto turned = static_cast<uint8_t>(_building_mask.orientation);
  set_up_ = false;
  if (!KV_JITTER::DataIn(packet)) return false;
  // The record holds the whole of both sets: what it leaves out lies here no more. Both lists are
  // read before anything moves, and each object goes where the server's last word about it says
  // once the message is read (HELD_OBJECTS): one moving between the two sets is the same object,
  // and one a later record puts elsewhere lies there.
  if (!ReadIdSet(packet, _contents, *this, true) || !ReadIdSet(packet, _embedded, *this, true)) return false;
  uint32_t timer = 0;
  const uint32_t stock = _transium;
  if (!packet.GetByte(_direction) || !packet.GetByte(_is_proxy) || !packet.GetLong(_transium) ||
      !packet.GetLong(timer))
    return false;
  // A stock the record changes counts in the camp's total as the message ends.
  if (_transium != stock) HELD_OBJECTS::StockChanged();
  // A direction that is no quarter turn has no footprint on the grid: the record is refused as a
  // whole rather than placing and turning a building on squares it never marks.
  if (_direction > kLastDirection) {
    KERNEL_LOG("building " << GetId() << ": direction " << unsigned{_direction} << " refused");
    return false;
  }
  buildTimer = std::bit_cast<float>(timer);
  // A record that puts a standing building on another square (a place kept inside the camp, as it
  // stands) or turns it: it stands anew where the message leaves it, giving back the squares it
  // held where it stood.
  const auto square = [](const VECTOR4D& at) { return GRID::PointToSquare(LimitPosition(at, 0.0).position); };
  if (stood && (square(position) != square(was) || _direction != turned))
    HELD_OBJECTS::NoteRecord(*this, false, true);
  return true;
}

void KV_BUILDING::DataOut(PACKET& packet) { WriteData(packet, true); }

void KV_BUILDING::WriteData(PACKET& packet, bool with_contents) {
  KV_JITTER::DataOut(packet);
  if (with_contents) {
    _contents.Write(packet);
    _embedded.Write(packet);
  } else {
    KV_SET().Write(packet);
    KV_SET().Write(packet);
  }
  packet.PutByte(_direction).PutByte(_is_proxy).PutLong(_transium).PutLong(std::bit_cast<uint32_t>(buildTimer));
}

void KV_BUILDING::TakeShapeOf(KV_BUILDING& building) {
  REF_HANDLE<PACKET> copy(new PACKET);
  building.WriteData(*copy, false);
  copy->SetCursor(0);
  // Read as data not yet resolved: the copy names no place of its own.
  SetState(kUnresolved);
  DataIn(*copy);
}

void KV_BUILDING::Clear() {
  KV_JITTER::Clear();
  _contents.ClearMembers();
  _embedded.ClearMembers();
}

void KV_BUILDING::Print(std::string& text) {
  text += "BUILDING: { ";
  KV_JITTER::Print(text);
  text += " " + std::to_string(_transium) + ", ";
  _contents.Print(text);
  text += ", ";
  _embedded.Print(text);
  text += " }";
}

void KV_BUILDING::CeaseFire(float value) {
  _cease_fire = value;
  ReleaseTrigger(true);
}

void KV_BUILDING::SetGroup(uint8_t value) {
  if (_group == value) return;
  _group = value;
  Notify();
}

VECTOR4D KV_BUILDING::GetPosition() const {
  if (!built_in) return position;
  return VECTOR4D(position.x + _mask_offset.x, position.y + _mask_offset.y, position.z + _mask_offset.z, 1.0);
}

void KV_BUILDING::PrintContents() {
  std::string text = "Contained Items: ";
  _contents.Print(text);
  KERNEL_LOG(text);
  const std::vector<KV_REFERENCE> members(_contents.begin(), _contents.end());
  for (const KV_REFERENCE& member : members) {
    if (!member || member.GetId().IsEmpty()) continue;
    if (select_hook) select_hook(member);
    if (auto* observable = dynamic_cast<OBSERVABLE*>(member.Get())) observable->Notify();
  }
  BuildingNotifyChanges(_contents);
}

KV_REFERENCE KV_BUILDING::FindWellWithMostSpace() const {
  KV_CONTEXT* context = GetContext();
  auto* region = context ? dynamic_cast<KV_REGION*>(context->CurrentRegion().Get()) : nullptr;
  if (!region) return KV_REFERENCE();
  // The finished store of the type with the most free space; the first of equals wins.
  auto most = [region](uint8_t type, int32_t* space) {
    KV_REFERENCE best;
    *space = 0;
    const std::vector<KV_REFERENCE> objects(region->objects.begin(), region->objects.end());
    for (const KV_REFERENCE& reference : objects) {
      auto* building = dynamic_cast<KV_BUILDING*>(reference.Get());
      if (!building || building->_building_type != type || !building->IsBuilt() || building->buildTimer != 0.0f)
        continue;
      const int32_t room = building->GetTransiumSpace();
      if (!best || room > *space) {
        best = reference;
        *space = room;
      }
    }
    return best;
  };
  int32_t wellSpace = 0, siloSpace = 0;
  KV_REFERENCE well = most(KV_REGION::kTransiumWell, &wellSpace);
  if (well && wellSpace > 700) return well;
  KV_REFERENCE silo = most(KV_REGION::kTransiumSilo, &siloSpace);
  if (silo && siloSpace > 0) return silo;
  return wellSpace > 0 ? well : KV_REFERENCE();
}

void KV_BUILDING::ExitPaddock(const KV_REFERENCE& reference) {
  auto* object = dynamic_cast<KV_JITTER*>(reference.Get());
  if (!object || object->GetState() != kResolved) {
    KERNEL_LOG("exit paddock failed.  jitter unresolved");
    return;
  }
  if (!object->IsBuilt()) {
    KERNEL_LOG("exit paddock failed.  object not built");
    return;
  }
  object->paddock = nullptr;
  if (!_paddock_objects.Contains(object->GetId())) {
    KERNEL_LOG("exit paddock failed.  object not found");
    return;
  }
  _paddock_objects.Erase(object->GetId());
  if (_building_type == KV_REGION::kNerveCenter) {
    _paddock_load = 0;
    for (const KV_REFERENCE& member : _paddock_objects) {
      auto* unit = dynamic_cast<KV_JITTER*>(member.Get());
      if (unit && unit->GetState() == kResolved) _paddock_load += unit->bulk + static_cast<uint32_t>(unit->GetBulk());
    }
  }
  object->Notify();
  Notify();
}
