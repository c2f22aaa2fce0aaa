/*
 * Turns script definitions into typed model descriptions. The script commands find or create an
 * object and hand it a property list; a prototype's Set routes each known keyword to a typed field
 * through a table of interned names and passes other keys to the base property set. The geometry
 * comes last, because the name of its file is derived from the static_model property. Prototypes
 * sit in one registry for the whole process, keyed by 16-bit id, and a pointer handed out stays
 * valid because forgetting a prototype moves it aside instead of deleting it.
 */
#include "korvan_shared/prototype.h"

#include <strings.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "shared_kernel/kernel.h"
#include "shared_kernel/string_set.h"
#include "shared_kernel/tcl_interp.h"
#include "shared_kernel/varnel.h"
#include "shared_kernel/byte_order.h"

namespace {

// Built on first use and never destroyed: prototypes live until the process ends.
std::unordered_map<uint16_t, PROTOTYPE*>& Prototypes() {
  static auto* registry = new std::unordered_map<uint16_t, PROTOTYPE*>;
  return *registry;
}

// The C library's decimal conversion (leading blanks and a sign, trailing text ignored, no digits
// is 0), kept to its low 32 bits; callers keep the low bits of their field's width.
uint32_t Number(const char* text) {
  // The detour through unsigned makes the narrowing plain modular arithmetic: "-1" becomes
  // 0xffffffff, so a 16-bit field ends up with 65535 and an 8-bit one with 255. A number too large
  // for 64 bits is first clamped by strtoll.
  return static_cast<uint32_t>(static_cast<unsigned long long>(std::strtoll(text, nullptr, 10)));
}

// The position of a name is the value stored in the field, so "turret" is 10; inserting or
// reordering names changes what existing scripts mean. The closing null ends the search in
// EnumValue.
const char* const kBuildingTypes[] = {
    "none",     "nervecenter", "armorfactory", "gearfactory", "researchfacility", "roveryard",
    "warehouse", "weaponplant", "transiumwell", "transiumsilo", "turret", "wall", "tansportmatrix",
    "markersentry", "tripmine", "chaosturret", "spottertower", nullptr};
const char* const kBehaviors[] = {"jarhead", "prudent", "defensive", "mule", "leech", "doc", "doc2", nullptr};
// The repeated "none" entries fill positions 10 to 13 so that "proximitymine" lands on 14. A
// search for "none" stops at position 0.
const char* const kGearTypes[] = {"none",     "jitterscoop", "siphon",   "medkit", "smokebomb",
                                  "masher",   "toxbomb",     "homingtoy", "regenerator", "detonator",
                                  "none",     "none",        "none",     "none",   "proximitymine", nullptr};
const char* const kModifierTypes[] = {"none",           "target_lock",        "transteel_projectile",
                                      "apds",           "microhydraulics",    "efficient_assembly",
                                      "high_yield",     "flux_adaptor",       "transteel_skeleton",
                                      "reflectivity",   "vulcanization",      nullptr};
const char* const kCorporations[] = {"none", "ziridor", "diriv", "zavavoruzo", "zeriduvedav",
                                     "neutral", "oneworld", nullptr};
const char* const kVisibility[] = {"none", "decoy", nullptr};

// The index of the first name equal to the value without regard to case, else its number.
uint8_t EnumValue(const char* const* names, const char* value) {
  // Names are tried before numbers, so "turret" and "10" both give 10. An unknown word has no
  // digits and gives 0, which in the behavior table is "jarhead" and not a neutral entry.
  for (int i = 0; names[i]; ++i)
    if (strcasecmp(names[i], value) == 0) return static_cast<uint8_t>(i);
  return static_cast<uint8_t>(Number(value));
}

// Selects the conversion and the member pointer that Set uses: U16 goes through u16; U8, Enum,
// Low4 and High4 go through u8; Float uses neither.
enum class Kind { U8, U16, Float, Enum, Low4, High4 };
// One row of the keyword table. Set follows the pointer its kind calls for without testing it, so
// a row must fill in that pointer, and an Enum row its name list too.
struct KEYWORD {
  const char* name;
  Kind kind;
  uint8_t PROTOTYPE::*u8 = nullptr;
  uint16_t PROTOTYPE::*u16 = nullptr;
  const char* const* names = nullptr;
};

// Several keywords may share a field. The four type keywords all write subtype, so the last one
// set wins, while weapon_class and projectile_type each take half of class_bits.
const KEYWORD kKeywords[] = {
    {"damage", Kind::U16, nullptr, &PROTOTYPE::damage},
    {"min_damage", Kind::U16, nullptr, &PROTOTYPE::min_damage},
    {"build_cost", Kind::U16, nullptr, &PROTOTYPE::build_cost},
    {"building_type", Kind::Enum, &PROTOTYPE::subtype, nullptr, kBuildingTypes},
    {"behavior", Kind::Enum, &PROTOTYPE::subtype, nullptr, kBehaviors},
    {"gear_type", Kind::Enum, &PROTOTYPE::subtype, nullptr, kGearTypes},
    {"modifier_type", Kind::Enum, &PROTOTYPE::subtype, nullptr, kModifierTypes},
    {"cash_cost", Kind::U16, nullptr, &PROTOTYPE::cash_cost},
    {"hit_points_max", Kind::U16, nullptr, &PROTOTYPE::hit_points_max},
    {"max_transium_units", Kind::U16, nullptr, &PROTOTYPE::max_transium_units},
    {"model_id", Kind::U16, nullptr, &PROTOTYPE::model_id},
    {"rate_of_fire", Kind::U16, nullptr, &PROTOTYPE::rate_of_fire},
    {"scope_to_mod", Kind::U16, nullptr, &PROTOTYPE::scope_to_mod},
    {"build_time", Kind::U8, &PROTOTYPE::build_time},
    {"bulk", Kind::U8, &PROTOTYPE::bulk},
    {"corporation_id", Kind::Enum, &PROTOTYPE::corporation_id, nullptr, kCorporations},
    {"inventory_capacity", Kind::U8, &PROTOTYPE::inventory_capacity},
    {"knockback", Kind::U8, &PROTOTYPE::knockback},
    {"range", Kind::U16, nullptr, &PROTOTYPE::range},
    {"scan", Kind::U16, nullptr, &PROTOTYPE::scan},
    {"transium_burn_rate", Kind::U8, &PROTOTYPE::transium_burn_rate},
    {"weapon_class", Kind::Low4, &PROTOTYPE::class_bits},
    {"projectile_type", Kind::High4, &PROTOTYPE::class_bits},
    {"invincible", Kind::U8, &PROTOTYPE::invincible},
    {"accuracy", Kind::U8, &PROTOTYPE::accuracy},
    {"movement", Kind::U16, nullptr, &PROTOTYPE::movement},
    {"sneak", Kind::U8, &PROTOTYPE::sneak},
    {"firmpoints", Kind::U8, &PROTOTYPE::firmpoints},
    {"motionstyle", Kind::U8, &PROTOTYPE::motionstyle},
    {"projectile_model", Kind::U16, nullptr, &PROTOTYPE::projectile_model},
    {"height_offset", Kind::Float},
    {"impact_duration", Kind::U8, &PROTOTYPE::impact_duration},
    {"bullet_count", Kind::U8, &PROTOTYPE::bullet_count},
    {"hitscan", Kind::Low4, &PROTOTYPE::hitscan},
    {"fire_rate_sec", Kind::U8, &PROTOTYPE::fire_rate_sec},
    {"transium_per_shot", Kind::U8, &PROTOTYPE::transium_per_shot},
    {"visible", Kind::Enum, &PROTOTYPE::visible, nullptr, kVisibility},
    {"activate_sound", Kind::U8, &PROTOTYPE::activate_sound},
    {"continuous_sound", Kind::U8, &PROTOTYPE::continuous_sound},
    {"explode_sound", Kind::U8, &PROTOTYPE::explode_sound},
};

// The keywords by their interned text, interned once on first use.
const std::unordered_map<const char*, const KEYWORD*>& Keywords() {
  static const auto* table = [] {
    auto* t = new std::unordered_map<const char*, const KEYWORD*>;
    // The map hashes the pointer and not the characters, so a look-up works only with a pointer
    // obtained from PropertyStrings(). The rows pointed to are static and stay valid for the whole
    // run.
    for (const KEYWORD& k : kKeywords) t->emplace(PropertyStrings().Add(k.name), &k);
    return t;
  }();
  return *table;
}

}  // namespace

void PROTOTYPE::Set(const char* key, const char* value) {
  // Must come before the Find below: the first call is what interns the keywords, and without it a
  // keyword could be missed and stored as an ordinary property.
  const auto& keywords = Keywords();
  const char* interned = PropertyStrings().Find(key);
  // Text that was never interned cannot be a keyword, so a null goes straight to the base class.
  auto found = interned ? keywords.find(interned) : keywords.end();
  if (found == keywords.end()) {
    PROPERTY_SET::Set(key, value);
    return;
  }
  const KEYWORD& k = *found->second;
  // A null value acts as empty text: numbers become 0, and enumerations find no name and become 0
  // as well.
  if (!value) value = "";
  switch (k.kind) {
    // Numbers too large for the field wrap: "300" in an 8-bit field is kept as 44.
    case Kind::U8: this->*k.u8 = static_cast<uint8_t>(Number(value)); break;
    case Kind::U16: this->*k.u16 = static_cast<uint16_t>(Number(value)); break;
    case Kind::Float: height_offset = static_cast<float>(std::strtod(value, nullptr)); break;
    case Kind::Enum: this->*k.u8 = EnumValue(k.names, value); break;
    // These only add bits: a redefinition never clears what an earlier one set.
    case Kind::Low4: this->*k.u8 |= static_cast<uint8_t>(Number(value) & 0x0f); break;
    // With class_bits at 0, weapon_class 3 and projectile_type 2 give 0x03 and then 0x23. A later
    // weapon_class 4 gives 0x27, which reads back as class 7.
    case Kind::High4: this->*k.u8 |= static_cast<uint8_t>((Number(value) & 0x0f) << 4); break;
  }
}

std::string ChooseStaticModel(const char* static_model) {
  if (!static_model) return std::string();
  tcl::ListWords entries(nullptr, static_model);
  // Text that is not a well-formed list chooses nothing; a malformed entry further down merely
  // ends the scan and keeps the choice made so far.
  if (!entries.Ok()) return std::string();
  const float start = FLT_MAX;
  float best = start;
  std::string chosen;
  for (const char* entry : entries) {
    tcl::ListWords words(nullptr, entry);
    if (!words.Ok()) break;
    if (words.Count() == 1) {
      // Among plain names the last one wins; once a distance is taken, plain names are passed
      // over.
      if (best == start) chosen = words[0];  // only until a distance has been taken
    } else if (words.Count() == 2) {
      float distance = static_cast<float>(std::strtod(words[1], nullptr));
      // {a 30} {b 10} {c 20} chooses b. The comparison is strict, so the first of two equal
      // distances stays.
      if (distance < best) {
        chosen = words[0];
        best = distance;
      }
    } else {
      break;
    }
  }
  return chosen;
}

std::string CollisionFileName(const char* static_model) {
  std::string name = "smsh/" + ChooseStaticModel(static_model);
  auto dot = name.rfind('.');
  // Only the last extension goes: "tank.low.nif" becomes "smsh/tank.low.smsh". A name without a
  // dot is kept whole.
  if (dot != std::string::npos) name.erase(dot);
  return name + ".smsh";
}

void PROTOTYPE::LoadGeometry() {
  if (geometry || !varnel) return;  // loaded once; redefinitions keep it
  // static_model is not in the keyword table, so it is an ordinary property that Get can answer; a
  // missing one arrives as null and yields an empty model name.
  std::string file = CollisionFileName(Get("static_model"));
  int size = 0;
  char* data = varnel->ReadFile(file.c_str(), &size);
  if (!data) return;  // tried again by the next definition
  geometry = data;
  geometry_length = static_cast<uint32_t>(size);
}

bool PROTOTYPE::GetCollisionGeometry(int* length, const char** data) const {
  if (!geometry) return false;
  uint32_t block = 0;
  bool whole = geometry_length >= 4;
  // The length is read only once four bytes are known to exist, which also keeps the subtraction
  // below from wrapping. Comparing against the length minus 4, instead of adding 4 to the block
  // size, avoids overflow for a huge block. With 100 bytes and a block of 20, the data starts at
  // offset 24 and is 76 long; a block that fills the rest leaves length 0 and still succeeds. The
  // pointer leads into the prototype's own buffer, so the caller must not free it.
  if (whole) {
    const auto* b = reinterpret_cast<const unsigned char*>(geometry);
    block = LoadBig32(b);
    whole = block <= geometry_length - 4;
  }
  if (!whole) {
    KERNEL_LOG("ASSERT FAILED: " << "_geometry_length >= bLength + sizeof bLength" << " - ");
    return false;  // nothing beyond the contents is handed out
  }
  *data = geometry + 4 + block;
  *length = static_cast<int>(geometry_length - 4 - block);
  return true;
}

PROTOTYPE* FindPrototype(uint16_t model_id) {
  auto& prototypes = Prototypes();
  auto found = prototypes.find(model_id);
  return found == prototypes.end() ? nullptr : found->second;
}

PROTOTYPE* FindOrCreatePrototype(uint16_t model_id) {
  if (PROTOTYPE* prototype = FindPrototype(model_id)) return prototype;
  PROTOTYPE* prototype = new PROTOTYPE;
  Prototypes().emplace(model_id, prototype);
  return prototype;
}

void ForgetPrototypes() {
  // The forgotten prototypes, kept for the objects still bound to them.
  static auto* retired = new std::vector<PROTOTYPE*>;
  for (const auto& [id, prototype] : Prototypes()) retired->push_back(prototype);
  Prototypes().clear();
}

namespace {

int AddPrototype(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc < 2) {
    tcl::SetResult(interp, "wrong # args");
    return TCL_ERROR;
  }
  int id = 0;
  if (tcl::GetInt(interp, argv[1], &id) != TCL_OK) return TCL_ERROR;
  // Only the low 16 bits form the key: 65541 is filed under 5. Set narrows the same text to 16
  // bits too, so the model_id field agrees with the key.
  PROTOTYPE* prototype = FindOrCreatePrototype(static_cast<uint16_t>(id));
  char text[16];
  std::snprintf(text, sizeof text, "%d", id);
  prototype->Set("model_id", text);
  int code = TCL_OK;
  if (argc > 2) {
    bool list_valid = false;
    code = SetPropertiesFromList(interp, prototype, argv[2], &list_valid);
    // A malformed list stops before the geometry is read, but the prototype stays registered with
    // its model_id. If the list was valid and an error is still reported, the geometry is loaded
    // and the error code returned afterwards.
    if (!list_valid) return TCL_ERROR;
  }
  prototype->LoadGeometry();
  return code;
}

int AddPropertySet(Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc < 2) {
    tcl::SetResult(interp, "wrong # args");
    return TCL_ERROR;
  }
  PROPERTY_SET* set = FindOrCreatePropertySet(argv[1]);
  set->Set("key", argv[1]);  // every named set carries its own name
  if (argc < 3) return TCL_OK;
  bool list_valid = false;
  return SetPropertiesFromList(interp, set, argv[2], &list_valid);
}

}  // namespace

int RegisterPrototypeCommands(Tcl_Interp* interp) {
  tcl::CreateCommand(interp, "kv_add_prototype", &AddPrototype);
  tcl::CreateCommand(interp, "kv_add_property_set", &AddPropertySet);
  return 0;
}
