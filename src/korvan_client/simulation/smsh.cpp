// "smsh" (directory, model number): writes the collision geometry file of a model, the file that
// prototypes read back: the building footprint block (or four zero bytes for anything that is not
// a building), then the collision boxes.
#include <tcl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "korvan_client/simulation/smsh_model.h"
#include "korvan_shared/building.h"
#include "korvan_shared/prototype.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/tcl_interp.h"

namespace {

// Sets the text as the command's result and answers TCL_ERROR, so that a caller can set the
// message and leave in one return statement.
int SmshFail(Tcl_Interp* interp, const char* text) {
  tcl::SetResult(interp, text);
  return TCL_ERROR;
}

// Shifting the bytes out one by one puts the high byte first whatever the host's byte order is:
// 492, or 0x1EC, is stored as 00 00 01 EC.
void PutBig32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void PutBigFloat(uint8_t* p, float v) {
  uint32_t bits;
  // Copies the bit pattern; a plain cast to an integer would convert the value and drop its
  // fraction.
  std::memcpy(&bits, &v, sizeof bits);
  PutBig32(p, bits);
}

// The footprint block: length 492, the negated footprint offset, the 121 cells as stored.
bool WriteMaskSection(std::FILE* file, const SMSH_MODEL& model) {
  auto* building = model.building ? dynamic_cast<KV_BUILDING*>(model.Get()) : nullptr;
  if (!building) {
    const uint8_t none[4] = {0, 0, 0, 0};
    return std::fwrite(none, sizeof none, 1, file) == 1;
  }
  uint8_t block[BUILDING_MASK::kHeaderBytes];
  // The length leaves out its own four bytes: 8 bytes of offset and 484 bytes of cells make 492.
  PutBig32(block, static_cast<uint32_t>(BUILDING_MASK::kHeaderBytes - 4));
  PutBigFloat(block + 4, static_cast<float>(-building->_mask_offset.x));
  PutBigFloat(block + 8, static_cast<float>(-building->_mask_offset.y));
  std::memcpy(block + 12, building->_building_mask.cells, BUILDING_MASK::kCellBytes);
  return std::fwrite(block, sizeof block, 1, file) == 1;
}

}  // namespace

bool SmshPathStaysBelow(const std::string& path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
  if (path.size() >= 2 && path[1] == ':') return false;  // a drive
  size_t start = 0;
  // Whole parts are compared, so "a..b" passes while "a/../b" is refused. The <= gives a path
  // ending in a separator one last pass with an empty part, which is accepted.
  while (start <= path.size()) {
    const size_t end = path.find_first_of("/\\", start);
    const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

std::string SmshFileName(const std::string& mesh_name) { return mesh_name.substr(0, mesh_name.find('.')) + ".smsh"; }

int SmshCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 3) return SmshFail(interp, "");
  const long number = std::strtol(argv[2], nullptr, 10);
  // The range is tested before the narrowing cast, since 65536 would wrap to 0 and look up a
  // different model's prototype.
  PROTOTYPE* prototype = number >= 0 && number <= 0xffff ? FindPrototype(static_cast<uint16_t>(number)) : nullptr;
  if (!prototype) return SmshFail(interp, "Prototype not found");

  const SMSH_MODEL model = MakeSmshModel(static_cast<uint16_t>(number));
  const std::string mesh_name = model.Get()->GetStaticModelName();
  if (mesh_name.empty()) return SmshFail(interp, "Mesh name not found.");

  // The check below sees the joined path, so it covers the directory argument and the mesh name
  // alike. An empty directory gives a leading slash and is refused.
  const std::string path = std::string(argv[1]) + "/" + SmshFileName(mesh_name);
  // The command writes only below the client's folder.
  if (!SmshPathStaysBelow(path)) {
    KERNEL_LOG("SMSH - Refused to write outside the client's folder: " << path);
    return SmshFail(interp, "file open failed");
  }
  KERNEL_LOG("SMSH - Writing: " << path);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return SmshFail(interp, "file open failed");
  // A failed footprint block skips the collision boxes, but the file is closed either way. Closing
  // flushes buffered data, so a failure there counts as a failed write too.
  const bool written = WriteMaskSection(file, model) && model.Get()->body.WriteSmsh(file);
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) return SmshFail(interp, "file write failed");
  tcl::ResetResult(interp);
  return TCL_OK;
}
