#pragma once
// The description of one model, keyed by its 16-bit model id and defined from scripts with
// kv_add_prototype. The well-known keywords are kept only in typed fields (Get of a keyword
// answers null); every other key is an ordinary property. A prototype also carries the model's
// collision geometry file. Prototypes are never deleted.
#include <tcl.h>

#include <cstdint>
#include <string>

#include "korvan_shared/property_set.h"

class PROTOTYPE : public PROPERTY_SET {
 public:
  // The keyword parser; other keys go to PROPERTY_SET::Set.
  void Set(const char* key, const char* value) override;

  // Reads "smsh/<static model without extension>.smsh" through the archives once.
  void LoadGeometry();
  const char* GetGeometry() const { return geometry; }
  uint32_t GetGeometryLength() const { return geometry_length; }
  // The contents after the first length-prefixed block (the building masks); false without
  // geometry or when the contents are shorter than that block.
  bool GetCollisionGeometry(int* length, const char** data) const;

  uint8_t WeaponClass() const { return class_bits & 0x0f; }
  uint8_t ProjectileType() const { return class_bits >> 4; }

  uint16_t damage = 0;
  uint16_t min_damage = 0;
  uint16_t build_cost = 0;
  uint8_t subtype = 0;  // building_type, behavior, gear_type or modifier_type
  uint16_t cash_cost = 0;
  uint16_t hit_points_max = 0;
  uint16_t max_transium_units = 0;
  uint16_t model_id = 65535;
  uint16_t rate_of_fire = 0;
  uint16_t scope_to_mod = 0;
  uint8_t build_time = 5;
  uint8_t bulk = 0;
  uint8_t corporation_id = 0;
  uint8_t inventory_capacity = 0;
  uint8_t knockback = 0;
  uint16_t range = 0;
  uint16_t scan = 0;
  uint8_t transium_burn_rate = 0;
  uint8_t class_bits = 0;  // weapon_class in the low four bits, projectile_type in the high four
  uint8_t invincible = 0;
  uint8_t accuracy = 0;
  uint16_t movement = 0;
  uint8_t sneak = 0;
  uint8_t firmpoints = 0;
  uint8_t motionstyle = 0;
  uint16_t projectile_model = 0;
  float height_offset = 0.0f;
  uint8_t impact_duration = 0;
  uint8_t bullet_count = 1;
  uint8_t hitscan = 0;
  uint8_t fire_rate_sec = 1;
  uint8_t transium_per_shot = 0;
  uint8_t visible = 0;
  uint8_t activate_sound = 255;
  uint8_t continuous_sound = 255;
  uint8_t explode_sound = 29;
  char* geometry = nullptr;  // from malloc, kept until the process ends
  uint32_t geometry_length = 0;
};

PROTOTYPE* FindPrototype(uint16_t model_id);
// The prototype of the id, created with the defaults on first use.
PROTOTYPE* FindOrCreatePrototype(uint16_t model_id);
// Takes every prototype out of the look-up, the state before any script ran: FindPrototype
// answers null until an id is defined again, which makes a new prototype with the defaults. The
// old prototypes stay where their users hold them, unchanged, with their geometry.
void ForgetPrototypes();

// The model file of a "static_model" value: a plain name, or among {name distance} entries the
// one with the smallest distance; the empty name when there is none.
std::string ChooseStaticModel(const char* static_model);
// "smsh/" + the model name without its extension + ".smsh".
std::string CollisionFileName(const char* static_model);

// Registers "kv_add_prototype" and "kv_add_property_set"; answers 0.
int RegisterPrototypeCommands(Tcl_Interp* interp);
