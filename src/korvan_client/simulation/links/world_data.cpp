#include "korvan_client/simulation/links/world_data.h"

#include <map>
#include <memory>

#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/simulation/simulation.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr uint32_t kSpecialCampNumber = 1000000;
// The world's size: sectors 1 to 400 (40 columns, 10 rows), blocks 1 to 25 in each sector (5 by 5).
// Summaries and details of other numbers name nothing on the map and are not kept, so the tables
// stay within one entry per sector and per block whatever the manager sends.
constexpr uint16_t kWorldSectors = 400;
constexpr uint16_t kSectorBlocks = 25;

bool InWorld(uint16_t sector) { return sector >= 1 && sector <= kWorldSectors; }
bool InSector(uint16_t block) { return block >= 1 && block <= kSectorBlocks; }

struct WORLD_TABLES {
  std::map<uint32_t, REGION_RECORD> records;
  std::map<uint16_t, REGION_SUMMARY> summaries;
  std::map<uint32_t, REGION_DETAIL> details;
  uint32_t pending_region = 0;  // the last request not yet answered
  uint32_t last_answered = 0;   // the region number the last reply 85 answered
  // Forwards the view events to the view that asked last.
  std::unique_ptr<EVENT_HANDLER> notifier;
};

WORLD_TABLES& Tables() {
  static WORLD_TABLES* tables = new WORLD_TABLES;  // for the whole run
  return *tables;
}

const REGION_RECORD* FindRecord(uint32_t region) {
  const auto& records = Tables().records;
  auto it = records.find(region);
  return it == records.end() ? nullptr : &it->second;
}

// Sends a request on the manager link; without a link nothing is sent.
void SendToManager(PACKET& packet) {
  packet.FinishMessage();
  SIMULATION::manager->Send(REF_HANDLE<PACKET>(&packet));
}

void SendRegionRequest(uint32_t region) {
  REF_HANDLE<PACKET> request(new PACKET);
  request->PutByte(KORVAN_MESSAGE_TYPE_REGION_DATA).PutLong(region);
  SendToManager(*request);
}

void Notify(uint32_t code, intptr_t value) {
  EVENT_HANDLER* notifier = Tables().notifier.get();
  if (!notifier) return;
  WIDGET_EVENT event;
  event.code = code;
  event.value = value;
  notifier->HandleEvent(&event);  // dropped when there is no target
}

}  // namespace

void WORLD_DATA::Init() {
  WORLD_TABLES& tables = Tables();
  if (!tables.notifier) tables.notifier = std::make_unique<EVENT_HANDLER>();
  tables.records.clear();
}

void WORLD_DATA::Release() { Tables().notifier.reset(); }

void WORLD_DATA::Reset() {
  WORLD_TABLES& tables = Tables();
  tables.records.clear();
  tables.summaries.clear();
  tables.details.clear();
  tables.pending_region = tables.last_answered = 0;
}

void WORLD_DATA::RequestRegion(uint32_t region, EVENT_HANDLER* view, bool force) {
  WORLD_TABLES& tables = Tables();
  if (!force && region == tables.last_answered) return;
  // Without a link nothing is asked, so nothing is left waiting for an answer either.
  if (!SIMULATION::manager) return;
  if (tables.notifier) tables.notifier->SetListener(view);
  tables.pending_region = region;
  SendRegionRequest(region);
}

void WORLD_DATA::RequestCurrent() {
  const uint32_t region = Tables().last_answered;
  if (region == 0 || !SIMULATION::manager) return;
  SendRegionRequest(region);
}

void WORLD_DATA::RequestAll() {
  if (!SIMULATION::manager) return;
  REF_HANDLE<PACKET> request(new PACKET);
  request->PutByte(KORVAN_MESSAGE_TYPE_REGION_DATA_ALL);
  SendToManager(*request);
}

void WORLD_DATA::RequestDetail(uint16_t first, uint16_t second) {
  if (!SIMULATION::manager) return;
  REF_HANDLE<PACKET> request(new PACKET);
  request->PutByte(KORVAN_MESSAGE_TYPE_REGION_DETAIL).PutShort(first).PutShort(second);
  SendToManager(*request);
}

void WORLD_DATA::NotifyRecord(uint32_t region, EVENT_HANDLER* view) {
  WORLD_TABLES& tables = Tables();
  if (!tables.notifier) return;
  tables.notifier->SetListener(view);
  // The record goes by reference; the view copies what it keeps.
  Notify(kEventRecord, reinterpret_cast<intptr_t>(FindRecord(region)));
}

void WORLD_DATA::ForgetView(EVENT_HANDLER* view) {
  WORLD_TABLES& tables = Tables();
  if (tables.notifier && tables.notifier->GetListener() == view) tables.notifier->SetListener(nullptr);
}

void WORLD_DATA::OnRegionList(const std::vector<REGION_RECORD>& records) {
  WORLD_TABLES& tables = Tables();
  tables.records.clear();
  tables.last_answered = tables.pending_region;
  for (const REGION_RECORD& record : records) tables.records[record.region_number] = record;
  // The request is answered before the views hear of it, so that a view that asks again from its
  // handler keeps its new request waiting.
  tables.pending_region = 0;
  Notify(kEventRegionList, static_cast<intptr_t>(tables.last_answered));
}

void WORLD_DATA::OnRegionListIgnored(const std::vector<REGION_RECORD>&) {}

void WORLD_DATA::OnSectorData(const std::vector<REGION_SUMMARY>& summaries) {
  size_t refused = 0;
  for (const REGION_SUMMARY& summary : summaries) {
    if (InWorld(summary.sector))
      Tables().summaries[summary.sector] = summary;
    else
      ++refused;
  }
  if (refused) KERNEL_LOG("World data: " << refused << " region summaries outside the world refused.");
}

void WORLD_DATA::OnBlockData(const std::vector<REGION_DETAIL>& details) {
  size_t refused = 0;
  for (const REGION_DETAIL& detail : details) {
    if (InWorld(detail.sector) && InSector(detail.block))
      Tables().details[BlockKey(detail.sector, detail.block)] = detail;
    else
      ++refused;
  }
  if (refused) KERNEL_LOG("World data: " << refused << " region details outside the world refused.");
}

uint32_t WORLD_DATA::BlockKey(uint16_t sector, uint16_t block) {
  return static_cast<uint32_t>(sector) * 2500 + static_cast<uint32_t>(block) * 100 + 1;
}

void WORLD_DATA::GetRegionInfo(int sector, int block, float shares[5]) {
  shares[0] = 100;
  shares[1] = shares[2] = shares[3] = shares[4] = 0;
  if (sector < 0 || sector > UINT16_MAX || block < 0 || block > UINT16_MAX) return;
  const WORLD_TABLES& tables = Tables();
  // Wire order puts Visitor last; the answer puts it first.
  if (block != 0) {
    auto it = tables.details.find(BlockKey(static_cast<uint16_t>(sector), static_cast<uint16_t>(block)));
    if (it == tables.details.end()) return;
    const uint16_t* wire = it->second.shares;
    shares[0] = wire[4];
    for (int i = 0; i < 4; ++i) shares[i + 1] = wire[i];
  } else {
    auto it = tables.summaries.find(static_cast<uint16_t>(sector));
    if (it == tables.summaries.end()) return;
    const float* wire = it->second.shares;
    shares[0] = wire[4];
    for (int i = 0; i < 4; ++i) shares[i + 1] = wire[i];
  }
}

uint8_t WORLD_DATA::RegionFlag(uint16_t sector) {
  const auto& summaries = Tables().summaries;
  auto it = summaries.find(sector);
  return it != summaries.end() && it->second.flag ? 1 : 0;
}

bool WORLD_DATA::IsEmpty(uint32_t region) {
  const REGION_RECORD* record = FindRecord(region);
  return !record || !record->locked;
}

uint8_t WORLD_DATA::RecordState(uint32_t region) {
  const REGION_RECORD* record = FindRecord(region);
  return record ? record->corporation : 0;
}

bool WORLD_DATA::IsSpecial(uint32_t region) {
  const REGION_RECORD* record = FindRecord(region);
  return record &&
         (record->camp_number > kSpecialCampNumber || record->corporation == 5 || record->corporation == 7);
}
