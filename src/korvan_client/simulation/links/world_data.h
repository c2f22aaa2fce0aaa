#pragma once
// WORLD_DATA: what the manager reports about the world's camps, kept for the world-map screens.
// Per region (one camp) its record, per sector the land shares of the four corporations and the
// visitors with a flag, per block the same shares. The views ask through the requests and read
// through the queries; the manager's replies arrive through the manager dispatcher, which reads
// each reply's record list and hands it over here. A view that asked is told by an event when
// its data is in. Main thread only.
//
// Region numbers: sector x 2,500 + block x 100 + camp. The "last answered" region is the number
// the last reply 85 answered: a request for it again is skipped unless forced, and
// RequestCurrent asks for it again.
#include <cstdint>
#include <vector>

#include "gui/widget.h"
#include "korvan_client/simulation/wire/packet_fields.h"

class WORLD_DATA {
 public:
  // The view events: rCmp carries the cached record asked for (a const REGION_RECORD*, or 0);
  // rQdt carries the region number the reply answered.
  static constexpr uint32_t kEventRecord = GuiFourCC("rCmp");
  static constexpr uint32_t kEventRegionList = GuiFourCC("rQdt");

  // Creates the view notifier (no target) unless it exists; empties the region records.
  static void Init();
  // Deletes the view notifier; the tables stay.
  static void Release();
  // Empties every table and forgets the requests and answers: the state the process starts in.
  static void Reset();

  // Asks the manager for the records of a region (message 85) and makes the view the notifier's
  // target. Unless forced, a request for the last answered region does nothing.
  static void RequestRegion(uint32_t region, EVENT_HANDLER* view, bool force);
  // Asks again for the last answered region; nothing when no request has been answered.
  static void RequestCurrent();
  // Message 88: every sector's summary.
  static void RequestAll();
  // Message 89 with the two values.
  static void RequestDetail(uint16_t first, uint16_t second);
  // Sends the view event rCmp with the cached record of the region, or with none.
  static void NotifyRecord(uint32_t region, EVENT_HANDLER* view);
  // A view that goes away stops being the notifier's target (nothing when it is not).
  static void ForgetView(EVENT_HANDLER* view);

  // Reply 85: the records replace every cached record; the views hear rQdt.
  static void OnRegionList(const std::vector<REGION_RECORD>& records);
  // Reply 20: read and discarded.
  static void OnRegionListIgnored(const std::vector<REGION_RECORD>& records);
  // Reply 88: the summaries are merged in by sector.
  static void OnSectorData(const std::vector<REGION_SUMMARY>& summaries);
  // Reply 89: the details are merged in by block.
  static void OnBlockData(const std::vector<REGION_DETAIL>& details);

  // The shares of a block (block not 0) or of a sector (block 0) in the order Visitor, Ziridor,
  // DirIv, Brute Force, Zeriduvedav; all Visitor (100, 0, 0, 0, 0) without data.
  static void GetRegionInfo(int sector, int block, float shares[5]);
  // The sector summary's flag; 0 without a summary.
  static uint8_t RegionFlag(uint16_t sector);
  // True when the region has no record or its record is not locked.
  static bool IsEmpty(uint32_t region);
  // The record's corporation code; 0 without a record.
  static uint8_t RecordState(uint32_t region);
  // True when a record exists and its camp number is above 1,000,000 or its corporation code is
  // 5 or 7.
  static bool IsSpecial(uint32_t region);

  // The key of a block's details: sector x 2,500 + block x 100 + 1.
  static uint32_t BlockKey(uint16_t sector, uint16_t block);
};
