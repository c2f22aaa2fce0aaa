// The box section of a collision geometry file: "SMSH", a big-endian box count (0 to 1000) and
// 28-byte box records (six big-endian float corners, kind, solid, two reserved bytes).
#include <bit>
#include <cstring>

#include "korvan_shared/collision_context.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/byte_order.h"

namespace {

constexpr size_t kRecordSize = 28;
constexpr int32_t kMaxBoxes = 1000;

}  // namespace

bool COLLISION_BODY::ReadSmsh(const uint8_t* data, size_t length) {
  // The section is outside input: the header and every record are checked against the length
  // before anything is read or the body changed.
  bool good = data && length >= 8 && std::memcmp(data, "SMSH", 4) == 0;
  int32_t count = 0;
  if (good) {
    count = static_cast<int32_t>(LoadBig32(data + 4));
    good = count >= 0 && count <= kMaxBoxes && length >= 8 + kRecordSize * size_t(count);
  }
  if (!good) {
    KERNEL_LOG("Bad collision box header");
    return false;
  }
  Clear();
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* r = data + 8 + kRecordSize * size_t(i);
    float v[6];
    for (int k = 0; k < 6; ++k) v[k] = std::bit_cast<float>(LoadBig32(r + 4 * k));
    auto* box = new COLLISION_BOX;
    box->Init(VECTOR4D(v[0], v[1], v[2], 1), VECTOR4D(v[3], v[4], v[5], 1), r[25] != 0, r[24]);
    AddBox(box);
  }
  return true;
}

bool COLLISION_BODY::WriteSmsh(std::FILE* file) const {
  if (!file) return false;
  int32_t count = 0;
  for (const COLLISION_BOX* box = boxes; box; box = box->nextInBody) ++count;
  uint8_t header[8];
  std::memcpy(header, "SMSH", 4);
  StoreBig32(header + 4, static_cast<uint32_t>(count));
  if (std::fwrite(header, sizeof header, 1, file) != 1) return false;
  for (const COLLISION_BOX* box = boxes; box; box = box->nextInBody) {
    uint8_t record[kRecordSize] = {};
    for (int k = 0; k < 3; ++k) {
      StoreBig32(record + 4 * k, std::bit_cast<uint32_t>(box->min[k]));
      StoreBig32(record + 12 + 4 * k, std::bit_cast<uint32_t>(box->max[k]));
    }
    record[24] = uint8_t(box->kind & 0xff);
    record[25] = box->solid;
    if (std::fwrite(record, sizeof record, 1, file) != 1) return false;
  }
  return true;
}
