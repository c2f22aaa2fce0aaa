// The world's own data as the build makes it: every name that the shipped configuration's
// prototypes and property sets give, and every fixed name that the client's code asks for, is in
// the built archives and reads as the engine reads it. The one list of the data the client needs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <strings.h>

#include "engine/ae_animation.h"
#include "engine/ge_errors.h"
#include "engine/ge_material.h"
#include "engine/ge_mesh.h"
#include "engine/ge_object.h"
#include "engine/ge_object_file.h"
#include "engine/ge_texture_table.h"
#include "korvan_scene/display.h"
#include "korvan_scene/engine_mesh_calls.h"
#include "korvan_scene/fx.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/property_set.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/modifier.h"
#include "korvan_shared/projectile.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/rock.h"
#include "korvan_shared/rover.h"
#include "korvan_shared/transium.h"
#include "platform/message_box.h"
#include "platform/pcm_sound.h"
#include "platform/video_device.h"
#include "shared_kernel/tcl_interp.h"
#include "shared_kernel/varnel.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

#include "korvan_shared/jitter_world.h"
#include "shipped_archives.h"

namespace {

namespace fs = std::filesystem;

void WorldDataIgnoreBox(const platform::MessageBoxRequest&) {}
uint64_t WorldDataTestCounter() { return 0; }

// The names the client's code asks for by itself, whatever the configuration says.
const char* const kFixedMeshes[] = {"mesh/sky.msh",         "mesh/stars.msh",    "mesh/a_first.msh",
                                    "mesh/placeholder.msh", "mesh/shadow_j.msh", "mesh/jitter.msh"};
// The models the code gives objects by itself: transium, anything not yet built, the region's
// edge markers and crystals.
const uint16_t kFixedModels[] = {KV_TRANSIUM::kModel, KV_JITTER::kGenericModel, KV_ROCK::kPerimeterModel,
                                 KV_ROCK::kCrystalModel};
const char* const kFixedFiles[] = {"forcefield.tga", "bmp\\stars.bmp", "bmp\\visitormap.bmp"};
const char* const kFixedTemplates[] = {"hit_effect_fx",         "force_field_hit_fx", "player_teleport_in_fx",
                                       "rover_teleport_in_fx", "fx_hotspot_death",   "jitter_fx",
                                       "hotspot"};
// The interface's clicks and notices (0, 1, 3, 8, 14, 17, 62, 69, 72, 78), the unit orders and the
// server alert (79, 80), the engine and loop sounds of objects (38, 50) and of an unbuilt kit (41),
// the landing (63), the items' pick-up, move and equip (70, 71, 43), transium taken in (76), a
// teleport (60); number 9 has its own name.
const int kFixedSounds[] = {0, 1, 3, 8, 14, 17, 38, 41, 43, 50, 60, 62, 63, 69, 70, 71, 72, 76, 78, 79, 80};
// The voice-overs the client's code plays by name: the result codes' and the game's own notices
// (a building or rover lost, construction done, transium low, a trade request, an alert ...).
const char* const kFixedVoices[] = {
    "Comp_10", "Comp_11", "Comp_14", "Comp_15", "Comp_16", "Comp_17", "Comp_18", "comp_19", "comp_20",
    "Comp_21", "Comp_23", "Comp_24", "Comp_28", "Comp_29", "comp_32", "comp_33", "Comp_37", "Comp_38",
    "Comp_41", "Comp_42", "Comp_43", "Comp_44", "Comp_46", "comp_50", "Comp_56", "Comp_57", "Comp_58",
    "comp_59", "Comp_91", "Comp_92", "Comp_93"};
// The prototype keys that name effect templates.
const char* const kEffectKeys[] = {"fx_trail", "fx_teleport_in", "fx_dust", "fx_build", "fx_dismantle",
                                   "fx_boom", "fx_chaos", "fx_heal", "fx_leech", "fx_muzzle", "fx_impact",
                                   "fx_air_impact", "fx_tracking_trail"};
// The prototype keys that name effect sounds by number.
const char* const kSoundKeys[] = {"activate_sound", "continuous_sound", "explode_sound"};

std::vector<std::string> Words(const char* list) {
  std::vector<std::string> out;
  tcl::ListWords words(nullptr, list);
  if (!words.Ok()) return out;
  for (int i = 0; i < words.Count(); ++i) out.emplace_back(words[i]);
  return out;
}

// The built game folder's archives (the world's, and the interface art's for the objects' icons),
// loaded from a working folder of their own, with the shipped configuration scripts run in a real
// interpreter and the display acquired headless so that the engine reads models as the client does.
class WorldDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shipped_.Load());
    interp_ = tcl::CreateInterp();
    ASSERT_EQ(RegisterPrototypeCommands(interp_), 0);
    // The client's own commands that the configuration calls, stood in for; the registries are
    // the process's, shared with other tests: the shipped scripts' own definitions are noted.
    ASSERT_EQ(tcl::Eval(interp_, "proc bind {args} {}; proc set_max_movement_speed {speed} {}; proc set_varnel_on {on} {}; "
                                 "proc set_command_order {order} {}; proc set_command_descriptions {descriptions} {}"), TCL_OK);
    ASSERT_EQ(tcl::Eval(interp_,
                        "set ::prototypes {}; set ::sets {}\n"
                        "rename kv_add_prototype ::shipped_prototype\n"
                        "rename kv_add_property_set ::shipped_set\n"
                        "proc kv_add_prototype {id args} {\n"
                        "  lappend ::prototypes [expr {$id % 65536}]; set ::defined([expr {$id % 65536}]) $args\n"
                        "  ::shipped_prototype $id {*}$args }\n"
                        "proc kv_add_property_set {name args} { lappend ::sets $name; ::shipped_set $name {*}$args }"),
              TCL_OK)
        << tcl::GetResult(interp_);
    for (const char* script : {"clientconfig.tcl", "world.tcl"}) {
      const std::string source = std::string("source {") + KORVAN_SOURCE_DIR + "/data/ecl/" + script + "}";
      ASSERT_EQ(tcl::Eval(interp_, source.c_str()), TCL_OK) << script << ": " << tcl::GetResult(interp_);
    }
    platform::set_message_box_note(&WorldDataIgnoreBox);
    DISPLAY::SetPerformanceCounter(&WorldDataTestCounter, 1000000);
    DISPLAY::Acquire("Korvan: world data", "Korvan: world data", nullptr, {0, 0, 640, 360}, false);
    ASSERT_NE(DISPLAY::GetCamera(), nullptr);
  }
  void TearDown() override {
    while (DISPLAY::UseCount() > 0) DISPLAY::Release();
    DISPLAY::SetPerformanceCounter(nullptr, 0);
    platform::set_message_box_note(nullptr);
    platform::reset_video_devices();
    tcl::DeleteInterp(interp_);
  }

  // The models and the property sets the shipped scripts define, each once.
  std::vector<std::string> Noted(const char* variable) {
    EXPECT_EQ(tcl::Eval(interp_, (std::string("set ::") + variable).c_str()), TCL_OK);
    return Words(tcl::GetResult(interp_));
  }
  std::set<int> ShippedModels() {
    std::set<int> out;
    for (const std::string& id : Noted("prototypes")) out.insert(std::stoi(id));
    return out;
  }
  std::set<std::string> ShippedSets() {
    const std::vector<std::string> names = Noted("sets");
    return std::set<std::string>(names.begin(), names.end());
  }

  // The value of the keyword as the configuration gives it to the model (the prototype keeps only
  // the number of a name); empty when the model's definition lacks it.
  std::string Given(int id, const std::string& keyword) {
    const std::string value = "set value {}; foreach pair [lindex $::defined(" + std::to_string(id) +
                              ") 0] { if {[lindex $pair 0] eq {" + keyword +
                              "}} { set value [lindex $pair 1] } }; set value";
    EXPECT_EQ(tcl::Eval(interp_, value.c_str()), TCL_OK) << tcl::GetResult(interp_);
    return tcl::GetResult(interp_);
  }
  // The building type of the model; empty for a model that is no building.
  std::string BuildingType(int id) { return Given(id, "building_type"); }

  bool Has(const std::string& path) { return shipped_.Archives().FileExist(path.c_str()); }
  // A texture as the engine finds it: in the bmp folder or at the top.
  bool HasTexture(const std::string& name) { return Has("bmp\\" + name) || Has(name); }

  // Reads the model; every texture its materials name must be there. Answers the object (the
  // caller's) or null with a failure.
  geObject* ReadModel(const std::string& path) {
    geObject* object = nullptr;
    if (geReadAssetFile(&object, path.c_str()) != kGeNoError || !object) {
      ADD_FAILURE() << "the engine cannot read " << path;
      return nullptr;
    }
    geMesh* root = nullptr;
    geGetObjectRootMesh(object, &root);
    if (root)
      geWalkSubtree(root, [&](geMesh* mesh) {
        int32_t count = 0;
        geGetMeshNumMaterials(mesh, &count);
        for (int32_t i = 0; i < count; ++i) {
          geMaterial* material = nullptr;
          if (geGetMeshMaterial(mesh, i, &material) == kGeNoError && material && material->texture &&
              material->texture->name) {
            EXPECT_TRUE(HasTexture(material->texture->name)) << path << " names " << material->texture->name;
          }
        }
        return kGeNoError;
      });
    return object;
  }
  void CheckModel(const std::string& path) {
    if (geObject* object = ReadModel(path)) geDestroyObject(object);
  }

  // A template and everything it names: its type, pictures, mesh, texture and the templates it
  // spawns or emits.
  void CheckTemplate(const std::string& name, int depth = 0) {
    SCOPED_TRACE("effect template " + name);
    ASSERT_LT(depth, 8) << "spawn chain too deep";
    PROPERTY_SET* set = FindPropertySet(name.c_str());
    ASSERT_NE(set, nullptr) << "no template " << name;
    EXPECT_LT(FxTypeIdFromName(set->Get("type")), kFxTypeCount) << "type " << (set->Get("type") ? set->Get("type") : "");
    if (const char* pics = set->Get("pics")) {
      for (const std::string& picture : Words(pics)) EXPECT_TRUE(HasTexture(picture)) << picture;
    }
    if (const char* texture = set->Get("texture")) {
      EXPECT_TRUE(HasTexture(texture)) << texture;
    }
    if (const char* mesh = set->Get("mesh")) CheckModel(mesh);
    // An emitter emits: a count each period and a period (both default to nothing).
    if (const char* type = set->Get("type"); type && std::string(type) == "new_emitter") {
      const char* count = set->Get("num_emissions");
      const char* period = set->Get("emission_frequency");
      EXPECT_TRUE(count && std::atof(count) > 0.0) << "an emitter that emits nothing (num_emissions)";
      EXPECT_TRUE(period && std::atof(period) > 0.0) << "an emitter without a period (emission_frequency)";
    }
    for (const char* key : {"spawn", "spawn_attach", "emit_fx"})
      if (const char* names = set->Get(key))
        for (const std::string& spawned : Words(names)) CheckTemplate(spawned, depth + 1);
  }

  static std::string SoundFile(int number) {
    char name[32];
    std::snprintf(name, sizeof name, number == 9 ? "sounds\\sfx_%.2d.wav" : "sounds\\sfxa_%.2d.wav", number);
    return name;
  }

  // A voice-over as the sound manager reads it: an MP3 that decodes to a short, audible sound.
  void CheckVoice(const std::string& name) {
    SCOPED_TRACE("voice-over " + name);
    const std::string path = "sounds\\" + name + ".mp3";
    int size = 0;
    char* bytes = shipped_.Archives().ReadFile(path.c_str(), &size);
    ASSERT_NE(bytes, nullptr) << "no " << path;
    platform::PcmSound sound;
    std::string error;
    const bool decoded =
        platform::decode_sound(".mp3", reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(size), sound, error);
    std::free(bytes);
    ASSERT_TRUE(decoded) << error;
    ASSERT_GT(sound.rate, 0);
    const double seconds = static_cast<double>(sound.frames()) / sound.rate;
    EXPECT_GT(seconds, 0.3);
    EXPECT_LT(seconds, 15.0) << "not a short voice-over";
    EXPECT_LT(size, 64 * 1024) << "not a small voice-over";
    int loud = 0;
    for (int16_t sample : sound.samples) loud += sample > 3000 || sample < -3000;
    EXPECT_GT(loud, sound.rate / 20) << "the voice-over is silent";
  }

  scene_test::ShippedArchives shipped_;
  Tcl_Interp* interp_ = nullptr;
};

TEST_F(WorldDataTest, EveryNameThePrototypesGiveIsInTheArchives) {
  int models = 0;
  for (int id : ShippedModels()) {
    PROTOTYPE* prototype = FindPrototype(static_cast<uint16_t>(id));
    ASSERT_NE(prototype, nullptr) << id;
    SCOPED_TRACE("prototype " + std::to_string(id));
    // Every level of detail reads, and all have one tree of meshes: an animation moves from one
    // level to the next by mesh number.
    std::vector<geObject*> levels;
    if (const char* model = prototype->Get("static_model")) {
      ++models;
      for (const std::string& level : Words(model)) {
        const std::vector<std::string> parts = Words(level.c_str());
        ASSERT_FALSE(parts.empty());
        if (geObject* object = ReadModel("mesh/" + parts[0])) levels.push_back(object);
      }
      ASSERT_FALSE(levels.empty());
      for (geObject* level : levels) EXPECT_EQ(level->meshCount, levels[0]->meshCount);
      // A weapon's model (a weapon names its shot; avatars and rovers have firm points too) comes
      // in the rover's form too, and takes the hand's place with its own "weapon" root and "muzzle".
      if (prototype->Get("projectile_model")) {
        CheckModel("mesh/wr_" + ChooseStaticModel(model));
        geMesh* muzzle = nullptr;
        EXPECT_EQ(geFindMeshByName(levels[0], "muzzle", &muzzle, 1), kGeNoError) << "no muzzle on the weapon";
      }
      // Its collision box (a building's with its footprint).
      EXPECT_TRUE(Has(CollisionFileName(model))) << CollisionFileName(model);
    }
    // Each animation reads and moves only meshes the model has, on every level.
    if (const char* anims = prototype->Get("anims")) {
      EXPECT_FALSE(levels.empty()) << "animations without a model";
      for (const std::string& pair : Words(anims)) {
        const std::vector<std::string> parts = Words(pair.c_str());
        ASSERT_EQ(parts.size(), 2u) << pair;
        aeAnimation* animation = nullptr;
        const std::string path = "mesh/" + parts[1];
        ASSERT_EQ(aeReadAnimationFile(path.c_str(), &animation), kGeNoError) << path;
        for (geObject* level : levels) EXPECT_EQ(aeBindAnimationToObject(animation, level), kGeNoError) << path;
        aeDestroyAnimation(animation);
      }
    }
    for (geObject* level : levels) geDestroyObject(level);
    if (const char* shadow = prototype->Get("shadow")) CheckModel(std::string("mesh/") + shadow);
    for (const char* key : kEffectKeys)
      if (const char* effect = prototype->Get(key)) CheckTemplate(effect);
    // The icon the lists, the item slots and the ready-item slot show, and its greyed form.
    if (const char* icon = prototype->Get("ui_icon")) {
      EXPECT_TRUE(Has(std::string("art\\icons\\") + icon)) << "ui_icon " << icon;
      EXPECT_TRUE(Has(std::string("art\\icons\\ghosted\\") + icon)) << "ui_icon " << icon << " greyed";
    }
    // How long the old model stays after the blast: a number of seconds, not a template, and short
    // enough that the explosion is seen where the model stood.
    if (const char* hang = prototype->Get("fx_boom_hang_around")) {
      char* end = nullptr;
      const double seconds = std::strtod(hang, &end);
      EXPECT_TRUE(end != hang && *end == '\0' && seconds >= 0.0 && seconds <= 1.0) << "fx_boom_hang_around " << hang;
    }
    for (const char* key : kSoundKeys) {
      const int number = prototype->GetInt(key);
      if (number > 0) {
        EXPECT_TRUE(Has(SoundFile(number))) << key << " " << number;
      }
    }
  }
  EXPECT_GT(models, 0) << "the shipped configuration defines no models";
}

// What the lists show of the shipped objects: every object a list can hold has an icon and a name
// a player reads (words apart, not run together); the shots alone are never listed.
TEST_F(WorldDataTest, EveryListedObjectHasAnIconAndANameInWords) {
  std::set<int> shots;
  for (int id : ShippedModels())
    if (const uint16_t shot = FindPrototype(static_cast<uint16_t>(id))->projectile_model) shots.insert(shot);
  for (int id : ShippedModels()) {
    if (shots.count(id)) continue;
    PROTOTYPE* prototype = FindPrototype(static_cast<uint16_t>(id));
    SCOPED_TRACE("prototype " + std::to_string(id));
    EXPECT_NE(prototype->Get("ui_icon"), nullptr) << "a blank tile in the lists";
    const char* name = prototype->Get("name");
    ASSERT_NE(name, nullptr);
    for (const char* c = name; c[0] && c[1]; ++c)
      EXPECT_FALSE(std::islower(static_cast<unsigned char>(c[0])) && std::isupper(static_cast<unsigned char>(c[1])))
          << "words run together: " << name;
  }
}

// A new camp gets the nerve center of its player's corporation, and only a player of the
// prototype's corporation may build one: each of the four players' corporations has one.
TEST_F(WorldDataTest, EachCorporationHasANerveCenterItsPlayersMayBuild) {
  std::map<int, std::vector<int>> centers;
  for (int id : ShippedModels()) {
    if (strcasecmp(BuildingType(id).c_str(), "NerveCenter") == 0)
      centers[FindPrototype(static_cast<uint16_t>(id))->corporation_id].push_back(id);
  }
  EXPECT_EQ(centers.count(0), 0u) << "a nerve center no player may build";
  for (int corporation = 1; corporation <= 4; ++corporation)
    EXPECT_EQ(centers[corporation].size(), 1u) << "corporation " << corporation;
}

// The shipped prototypes let each holder take what the game gives it: ann's avatar readies a
// blaster carried in her backpack, wears the armor case and fits the modifier case on the blaster
// (23: it goes onto the ready item); her rover mounts a blaster and installs the armor case.
TEST_F(WorldDataTest, TheShippedAvatarAndRoverTakeTheShippedItems) {
  jitter_test::World world;
  const auto make = [&](uint16_t type, uint32_t number, uint16_t model, const KV_OBJECT_ID& holder, KV_REFERENCE* ref) {
    KV_JITTER* object = world.Make(type, number, ref);
    object->_Model = model;
    object->BindPrototype();
    object->built_in = 1;
    object->_Owner = object->_Container = holder;
    object->SetState(KV_OBJECT_BASE::kResolved);
    // What a modifier takes from its prototype as it resolves.
    if (auto* m = dynamic_cast<KV_MODIFIER*>(object)) m->scopeMask = object->GetPrototype()->scope_to_mod;
    return object;
  };
  KV_REFERENCE ann_ref, rover_ref, blaster, armor, modifier, mounted, plate;
  const KV_OBJECT_ID camp(OBJECT_TYPE_REGION, 250);
  auto* ann = dynamic_cast<KV_AVATAR*>(make(OBJECT_TYPE_PLAYER, 42, 7, camp, &ann_ref));
  ASSERT_NE(ann, nullptr);
  ann->BackpackLoad();
  for (auto [type, number, model, ref] : {std::tuple{OBJECT_TYPE_WEAPON, 600u, 7001, &blaster},
                                          std::tuple{OBJECT_TYPE_ARMOR, 601u, 402, &armor},
                                          std::tuple{OBJECT_TYPE_MODIFIER, 602u, 404, &modifier}}) {
    make(type, number, static_cast<uint16_t>(model), ann->GetId(), ref);
    ASSERT_EQ(ann->contain(*ref), RESULT_OK) << number;
  }
  EXPECT_EQ(ann->CanReady(blaster), RESULT_OK) << "the blaster";
  ann->Ready(blaster);
  EXPECT_TRUE(ann->_ready_items.Contains(blaster.GetId()));
  EXPECT_EQ(ann->CanReady(armor), RESULT_OK) << "the armor case";
  ann->Ready(armor);
  EXPECT_TRUE(ann->_ready_items.Contains(armor.GetId()));
  EXPECT_EQ(ann->CanReady(modifier), 23) << "the modifier case on the ready blaster";

  auto* rover = dynamic_cast<KV_ROVER*>(make(OBJECT_TYPE_ROVER, 77, 301, ann->GetId(), &rover_ref));
  ASSERT_NE(rover, nullptr);
  rover->_Container = camp;
  make(OBJECT_TYPE_WEAPON, 700, 7001, ann->GetId(), &mounted);
  make(OBJECT_TYPE_ARMOR, 701, 402, ann->GetId(), &plate);
  EXPECT_EQ(rover->CanEmbed(mounted, 0), RESULT_OK) << "the blaster on the rover";
  EXPECT_EQ(rover->CanEmbed(plate, 0), RESULT_OK) << "the armor case in the rover";
}

// What the shipped objects' play reads of their prototypes is there, where nothing would stand in
// for it. A weapon (a prototype that names its shot) has a rate of fire, without which a held
// trigger fires every frame, and a range, within which a turret holding it takes its targets; its
// shot flies (its movement, or a kind whose speed comes from the range) and ends at the end of that
// range (a kind of the ones that do: 1 to 8). A store holds what it is for: the nerve center the
// kits of buildings, each factory the kits of its products, the warehouse items, wells and silos
// transium. A chaos turret pulses at what lies within its scan; a siphon or a healing gear reaches
// a target within its range. The rover drives: its speed is not 0 with nothing installed, nor with
// the blaster and the armor case. Transium set down holds all an avatar carries (50 units for each
// point of the avatar's capacity).
TEST_F(WorldDataTest, EveryShippedObjectHasTheValuesItsPlayReads) {
  const std::set<std::string> stores = {"NerveCenter",      "ArmorFactory", "GearFactory",  "ResearchFacility",
                                        "RoverYard",        "Warehouse",    "WeaponPlant",  "TransiumWell",
                                        "TransiumSilo"};
  int weapons = 0;
  for (int id : ShippedModels()) {
    const PROTOTYPE* prototype = FindPrototype(static_cast<uint16_t>(id));
    SCOPED_TRACE("prototype " + std::to_string(id));
    if (prototype->projectile_model) {
      ++weapons;
      EXPECT_GT(prototype->rate_of_fire, 0) << "a held trigger fires every frame";
      EXPECT_GT(prototype->range, 0) << "no reach";
      const PROTOTYPE* shot = FindPrototype(prototype->projectile_model);
      ASSERT_NE(shot, nullptr) << "no shot " << prototype->projectile_model;
      const uint8_t kind = shot->ProjectileType();
      const bool by_range = kind == KV_PROJECTILE::kBallisticBouncing || kind == KV_PROJECTILE::kHoming ||
                            kind == KV_PROJECTILE::kBallistic || kind == KV_PROJECTILE::kTumbling;
      EXPECT_TRUE(by_range || static_cast<int16_t>(shot->movement) > 0) << "the shot stands still";
      EXPECT_TRUE(kind >= 1 && kind <= 8) << "the shot of kind " << unsigned{kind} << " flies on past its range";
    }
    const std::string building = BuildingType(id);
    if (stores.count(building)) EXPECT_GT(prototype->inventory_capacity, 0) << building << " holds nothing";
    if (building == "ChaosTurret") EXPECT_GT(prototype->scan, 0) << "the chaos turret never pulses";
    const std::string gear = Given(id, "gear_type");
    if (gear == "siphon" || gear == "medkit" || gear == "regenerator")
      EXPECT_GT(prototype->range, 0) << gear << " reaches no target";
  }
  EXPECT_GT(weapons, 0) << "no shipped weapon";

  jitter_test::World world;
  KV_REFERENCE rover_ref, blaster, armor;
  const KV_OBJECT_ID camp(OBJECT_TYPE_REGION, 250), ann(OBJECT_TYPE_PLAYER, 42);
  auto* rover = dynamic_cast<KV_ROVER*>(world.Make(OBJECT_TYPE_ROVER, 77, &rover_ref));
  ASSERT_NE(rover, nullptr);
  rover->_Model = 301;
  rover->BindPrototype();
  rover->built_in = 1;
  rover->_Owner = ann;
  rover->_Container = camp;
  rover->SetState(KV_OBJECT_BASE::kResolved);
  EXPECT_GT(rover->RecomputeSpeed(), 0) << "the rover stands still";
  for (auto [type, number, model, ref] :
       {std::tuple{OBJECT_TYPE_WEAPON, 700u, 7001, &blaster}, std::tuple{OBJECT_TYPE_ARMOR, 701u, 402, &armor}}) {
    KV_JITTER* item = world.Make(type, number, ref);
    item->_Model = static_cast<uint16_t>(model);
    item->BindPrototype();
    item->built_in = 1;
    item->_Owner = ann;
    item->_Container = ann;
    item->SetState(KV_OBJECT_BASE::kResolved);
    ASSERT_EQ(rover->Embed(*ref), RESULT_OK) << model;
  }
  EXPECT_GT(static_cast<int16_t>(rover->movement), 0) << "the armed rover stands still";

  KV_REFERENCE dropped;
  auto* transium = dynamic_cast<KV_TRANSIUM*>(world.Make(OBJECT_TYPE_TRANSIUM, 500, &dropped));
  ASSERT_NE(transium, nullptr);
  transium->_Model = KV_TRANSIUM::kModel;
  transium->BindPrototype();
  const int32_t carried = 50 * FindPrototype(7)->inventory_capacity;
  EXPECT_EQ(transium->AddTransium(carried), RESULT_OK) << carried << " units set down";
  EXPECT_EQ(transium->GetTransium(), carried);
}

// The shipped buildings as they stand in a camp: each built, its boxes taken as the client takes
// them (a building's collision file holds its footprint alone, so the boxes come from its model's
// parts), standing at the origin in direction 0.
class ShippedBuildings : public WorldDataTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorldDataTest::SetUp());
    InstallEngineMeshCalls();
  }
  void TearDown() override {
    RemoveEngineMeshCalls();
    WorldDataTest::TearDown();
  }
  KV_BUILDING* Stand(uint16_t model, KV_REFERENCE* holder) {
    auto* building = dynamic_cast<KV_BUILDING*>(world_.Make(OBJECT_TYPE_BUILDING, model, holder));
    if (!building) return nullptr;
    building->_Model = model;
    building->BindPrototype();
    building->_building_type = building->GetPrototype() ? building->GetPrototype()->subtype : 0;
    building->built_in = 1;
    building->LoadCollision();
    return building;
  }
  // The boxes of the body of the kind.
  static std::vector<const COLLISION_BOX*> Boxes(const KV_BUILDING& b, int32_t kind) {
    std::vector<const COLLISION_BOX*> out;
    for (const COLLISION_BOX* box = b.body.boxes; box; box = box->nextInBody)
      if (box->kind == kind) out.push_back(box);
    return out;
  }
  static std::array<float, 6> Corners(const COLLISION_BOX& box) {
    return {box.min[0], box.min[1], box.min[2], box.max[0], box.max[1], box.max[2]};
  }
  // The box the model draws its part of the name in (in the model's frame); all zero without one.
  static std::array<float, 6> Drawn(geObject* model, const char* name) {
    std::array<float, 6> corners{};
    geMesh* mesh = nullptr;
    if (geFindMeshByName(model, name, &mesh, 1) == kGeNoError && mesh)
      geGetMeshWorldBoxCorners(mesh, nullptr, corners.data());
    return corners;
  }

  jitter_test::World world_;
};

// Two boxes agree to a hundredth of a unit (the models' corners are floats made of sums).
MATCHER_P(IsBox, expected, "") {
  for (size_t i = 0; i < 6; ++i)
    if (std::abs(arg[i] - expected[i]) > 0.01f) return false;
  return true;
}

// The shipped nerve centers (one per corporation, one model) draw a door in the middle of the
// tower's west face, and the door's zone, where an avatar asks to enter, lies round it. From the
// tool's numbers: the tower's lower block is 280 by 400 and 300 tall, x -200 to 80, its upper block
// and crown reach 500 up, so its solid box is x -200 to 80, y -200 to 200, z 0 to 500; the door
// is a slab 12 deep, 120 wide and 260 tall centred 204 west of the origin: x -210 to -198, y -60 to
// 60, z 0 to 260, its back 2 inside the wall. Its zone reaches 210 further each way across: x -420
// to 12, y -270 to 270, z 0 to 260. ann (the shipped avatar, 80 wide and 240 tall), her body
// raised by half its height as she looks for a door, is in the zone 100 before the door and still
// at 450 west of the origin (her east side at -410), out of it at 470 (her east side at -430) and
// east of the tower; the zone does not block her, the tower does.
TEST_F(ShippedBuildings, TheNerveCentersDoorZoneLiesRoundTheDoorItsModelDraws) {
  geObject* model = ReadModel("mesh/b_nerve.msh");
  ASSERT_NE(model, nullptr);
  EXPECT_THAT(Drawn(model, "door"), IsBox(std::array<float, 6>{-210, -60, 0, -198, 60, 260}));
  geDestroyObject(model);

  KV_REFERENCE ann_ref;
  KV_JITTER* ann = world_.Make(OBJECT_TYPE_PLAYER, 42, &ann_ref);
  ann->_Model = 7;
  ann->BindPrototype();
  ann->built_in = 1;
  ann->LoadCollision();
  ASSERT_FLOAT_EQ(ann->GetHeight(), 240.0f);
  for (uint16_t id : {201, 1201, 2201, 3201}) {
    SCOPED_TRACE("nerve center " + std::to_string(id));
    KV_REFERENCE holder;
    KV_BUILDING* center = Stand(id, &holder);
    ASSERT_NE(center, nullptr);
    ASSERT_EQ(center->_building_type, BUILDING_NERVE_CENTER);
    const auto solid = Boxes(*center, 0), doors = Boxes(*center, 2);
    ASSERT_EQ(solid.size(), 1u);
    EXPECT_EQ(solid[0]->solid, 1);
    EXPECT_THAT(Corners(*solid[0]), IsBox(std::array<float, 6>{-200, -200, 0, 80, 200, 500}));
    ASSERT_EQ(doors.size(), 1u);
    EXPECT_EQ(doors[0]->solid, 0);
    EXPECT_THAT(Corners(*doors[0]), IsBox(std::array<float, 6>{-420, -270, 0, 12, 270, 260}));
    EXPECT_EQ(center->body.linked, center->GetId());

    COLLISION_CONTEXT context;
    context.Init(-80000, 80000, -80000, 80000, 64, 64);
    context.Place(center->body, VECTOR4D(0, 0, 0, 1));
    const struct {
      double x, y;
      bool in_zone, free;
    } places[] = {{-300, 0, true, true}, {-450, 0, true, true}, {-470, 0, false, true},
                  {300, 0, false, true}, {-230, 0, true, false}};
    for (const auto& at : places) {
      SCOPED_TRACE("ann at " + std::to_string(at.x) + ", " + std::to_string(at.y));
      context.Place(ann->body, VECTOR4D(at.x, at.y, 0.5 * ann->GetHeight(), 1));
      CONTACT_ENTRY contacts[2];
      const int count = ann->body.QueryContacts(contacts, 2, nullptr);
      bool door = false;
      for (int i = 0; i < count; ++i) door = door || (contacts[i].body == &center->body && contacts[i].kind == 2);
      EXPECT_EQ(door, at.in_zone);
      EXPECT_EQ(ann->body.IsFreeAt(VECTOR4D(at.x, at.y, 0, 1), nullptr), at.free);
    }
    ann->body.Unlink();
    center->body.Unlink();
  }
}

// The shipped nerve centers draw a pad along the tower's east face, where the camp's rovers come
// home: from the tool's numbers a plate x 90 to 240, y -200 to 200, with posts 80 tall in its
// corners. Its paddock lies 2 inside the pad's edges and reaches 1000 above the posts: x 92 to 238,
// y -198 to 198, z 0 to 1080, its middle at (165, 0), turned a quarter for each direction: (0, 165),
// (-165, 0), (0, -165). Its body height spans its boxes, the paddock's reach included: 1080; its
// radius is a quarter of its boxes' width and depth, from the door's zone at x -420 to the paddock
// at 238 and from -270 to 270: (658 + 540) / 4 = 299.5.
TEST_F(ShippedBuildings, TheNerveCentersPaddockLiesOnItsPadAndReachesFarAboveIt) {
  geObject* model = ReadModel("mesh/b_nerve.msh");
  ASSERT_NE(model, nullptr);
  EXPECT_THAT(Drawn(model, "paddock"), IsBox(std::array<float, 6>{90, -200, 0, 240, 200, 80}));
  geDestroyObject(model);
  for (uint16_t id : {201, 1201, 2201, 3201}) {
    SCOPED_TRACE("nerve center " + std::to_string(id));
    KV_REFERENCE holder;
    KV_BUILDING* center = Stand(id, &holder);
    ASSERT_NE(center, nullptr);
    const auto paddock = Boxes(*center, 1);
    ASSERT_EQ(paddock.size(), 1u);
    EXPECT_EQ(paddock[0]->solid, 0);
    EXPECT_THAT(Corners(*paddock[0]), IsBox(std::array<float, 6>{92, -198, 0, 238, 198, 1080}));
    EXPECT_EQ(center->_paddock_kind, 11u);
    const double centres[4][2] = {{165, 0}, {0, 165}, {-165, 0}, {0, -165}};
    for (int d = 0; d < 4; ++d) {
      EXPECT_NEAR(center->_paddock_centres[d].x, centres[d][0], 0.01) << "direction " << d;
      EXPECT_NEAR(center->_paddock_centres[d].y, centres[d][1], 0.01) << "direction " << d;
    }
    EXPECT_FLOAT_EQ(center->GetHeight(), 1080.0f);
    EXPECT_FLOAT_EQ(center->radius, 299.5f);
  }
}

// Every shipped building blocks wherever its model is drawn: each part's drawn box lies inside a
// solid box of the building. The buildings whose paddock the game reads draw a pad, and their
// paddock lies on it, clear of what blocks: the factories (where what they store is built), the
// warehouse (whose stores are loaded into the unit parked there), the teleport matrix (whose
// parked units a teleport carries) and the nerve center (where the camp's rovers come home). From
// the tool's numbers, the hall's, the lab's and the warehouse's pad is x -150 to 150, y 120 to
// 240 and its posts 80 tall, so the paddock (2 inside the pad's edges) is x -148 to 148, y 122 to
// 238, z 0 to 80, its middle at (0, 180); the rover yard's pad is x 10 to 240, y -200 to 200: the
// paddock x 12 to 238, y -198 to 198, its middle at (125, 0); the teleport matrix's pad lies
// between its pillars, x -190 to 190, y -116 to 116: the paddock x -188 to 188, y -114 to 114,
// its middle at (0, 0), under the lintel (z 300 to 340); the nerve center's, x 90 to 240, y -200
// to 200, its paddock reaching 1000 higher (the test above). No other building has a paddock,
// and only the nerve center a door.
TEST_F(ShippedBuildings, EachBlocksWhereItsModelIsDrawnAndAPaddockLiesOnThePadItDraws) {
  const std::map<std::string, std::array<float, 6>> pads = {
      {"b_factory.msh", {-150, 120, 0, 150, 240, 80}}, {"b_lab.msh", {-150, 120, 0, 150, 240, 80}},
      {"b_yard.msh", {10, -200, 0, 240, 200, 80}},     {"b_store.msh", {-150, 120, 0, 150, 240, 80}},
      {"b_teleport.msh", {-190, -116, 0, 190, 116, 80}}, {"b_nerve.msh", {90, -200, 0, 240, 200, 80}},
  };
  const std::map<std::string, std::array<float, 6>> paddocks = {
      {"b_factory.msh", {-148, 122, 0, 148, 238, 80}},   {"b_lab.msh", {-148, 122, 0, 148, 238, 80}},
      {"b_yard.msh", {12, -198, 0, 238, 198, 80}},       {"b_store.msh", {-148, 122, 0, 148, 238, 80}},
      {"b_teleport.msh", {-188, -114, 0, 188, 114, 80}}, {"b_nerve.msh", {92, -198, 0, 238, 198, 1080}},
  };
  const std::set<uint8_t> with_pads = {BUILDING_ARMOR_FACTORY, BUILDING_GEAR_FACTORY,  BUILDING_RESEARCH_FACILITY,
                                       BUILDING_ROVER_YARD,    BUILDING_WEAPON_PLANT,  BUILDING_WAREHOUSE,
                                       BUILDING_TRANSPORT_MATRIX, BUILDING_NERVE_CENTER};
  int buildings = 0;
  for (int id : ShippedModels()) {
    PROTOTYPE* prototype = FindPrototype(static_cast<uint16_t>(id));
    if (!prototype || BuildingType(id).empty()) continue;
    ++buildings;
    const std::string shape = ChooseStaticModel(prototype->Get("static_model"));
    SCOPED_TRACE("prototype " + std::to_string(id) + " (" + shape + ")");
    // Its kind as the game numbers it: model 200 + the kind, a nerve center 201 + 1000 for each
    // corporation after the first.
    EXPECT_EQ(prototype->subtype, id % 1000 - 200) << "the kind " << BuildingType(id);
    KV_REFERENCE holder;
    KV_BUILDING* building = Stand(static_cast<uint16_t>(id), &holder);
    ASSERT_NE(building, nullptr);
    const auto solid = Boxes(*building, 0), paddock = Boxes(*building, 1);
    ASSERT_FALSE(solid.empty());
    for (const COLLISION_BOX* box : solid) EXPECT_EQ(box->solid, 1);
    EXPECT_EQ(Boxes(*building, 2).size(), prototype->subtype == BUILDING_NERVE_CENTER ? 1u : 0u) << "doors";

    geObject* model = ReadModel("mesh/" + shape);
    ASSERT_NE(model, nullptr);
    geMesh* root = nullptr;
    ASSERT_EQ(geGetObjectRootMesh(model, &root), kGeNoError);
    geWalkSubtree(root, [&](geMesh* mesh) {
      char name[64] = {0};
      int32_t polygons = 0;
      geGetMeshName(mesh, name, sizeof name);
      geGetMeshNumPolygons(mesh, &polygons);
      if (polygons == 0 || strcasecmp(name, "door") == 0 || strcasecmp(name, "paddock") == 0) return kGeNoError;
      float c[6];
      geGetMeshWorldBoxCorners(mesh, nullptr, c);
      bool covered = false;
      for (const COLLISION_BOX* box : solid)
        covered = covered || (box->min[0] <= c[0] && box->min[1] <= c[1] && box->min[2] <= c[2] &&
                              box->max[0] >= c[3] && box->max[1] >= c[4] && box->max[2] >= c[5]);
      EXPECT_TRUE(covered) << "the part " << name << " is drawn where nothing blocks";
      return kGeNoError;
    });

    if (!with_pads.count(prototype->subtype)) {
      EXPECT_TRUE(paddock.empty()) << "a paddock on a building whose paddock nothing reads";
      EXPECT_EQ(building->_paddock_kind, 0u);
      geDestroyObject(model);
      continue;
    }
    ASSERT_TRUE(pads.count(shape)) << "no pad drawn";
    EXPECT_THAT(Drawn(model, "paddock"), IsBox(pads.at(shape)));
    geDestroyObject(model);
    ASSERT_EQ(paddock.size(), 1u);
    EXPECT_EQ(paddock[0]->solid, 0);
    EXPECT_THAT(Corners(*paddock[0]), IsBox(paddocks.at(shape)));
    EXPECT_EQ(building->_paddock_kind, prototype->subtype == BUILDING_NERVE_CENTER ? 11u : 1u);
    const std::array<float, 6>& p = paddocks.at(shape);
    EXPECT_NEAR(building->_paddock_centres[0].x, (p[0] + p[3]) / 2, 0.01);
    EXPECT_NEAR(building->_paddock_centres[0].y, (p[1] + p[4]) / 2, 0.01);
    // Nothing solid on the pad up to its posts' tops: what is built there, and who stands there,
    // stands free (the teleport matrix's lintel stands high over it).
    const std::array<float, 6>& pad = pads.at(shape);
    for (const COLLISION_BOX* box : solid)
      EXPECT_TRUE(box->max[0] < pad[0] || box->min[0] > pad[3] || box->max[1] < pad[1] || box->min[1] > pad[4] ||
                  box->min[2] >= pad[5])
          << "a solid box over the paddock";
  }
  EXPECT_EQ(buildings, 18) << "every building prototype the configuration ships";
}

TEST_F(WorldDataTest, EveryNameTheClientAsksForByItselfIsInTheArchives) {
  for (const char* mesh : kFixedMeshes) CheckModel(mesh);
  for (uint16_t model : kFixedModels) EXPECT_NE(FindPrototype(model), nullptr) << "no prototype " << model;
  // The software renderer shows a crystal in its "s_" form.
  PROTOTYPE* crystal = FindPrototype(KV_ROCK::kCrystalModel);
  ASSERT_NE(crystal, nullptr);
  CheckModel("mesh/s_" + ChooseStaticModel(crystal->Get("static_model")));
  for (const char* file : kFixedFiles) EXPECT_TRUE(Has(file)) << file;
  for (const char* name : kFixedTemplates) CheckTemplate(name);
  for (int number : kFixedSounds) EXPECT_TRUE(Has(SoundFile(number))) << number;
  EXPECT_TRUE(Has(SoundFile(9)));
  for (const char* voice : kFixedVoices) CheckVoice(voice);

  // The ground: every tile of every set, and a tile property set for each tile.
  PROPERTY_SET* textures = FindPropertySet("terrain_textures");
  ASSERT_NE(textures, nullptr);
  const int sets = textures->GetInt("num_tile_sets"), tiles = textures->GetInt("num_tiles");
  ASSERT_GT(sets, 0);
  ASSERT_GT(tiles, 0);
  for (int set = 1; set <= sets; ++set)
    for (int tile = 0; tile < tiles; ++tile) {
      const std::string name = std::string(textures->Get("texture_dir_base_name")) + std::to_string(set) + "\\" +
                               textures->Get("texture_base_name") + std::to_string(tile) + ".bmp";
      EXPECT_TRUE(Has(name)) << name;
    }
  for (int tile = 1; tile <= tiles; ++tile)
    EXPECT_NE(FindPropertySet(("terrain_tile" + std::to_string(tile)).c_str()), nullptr) << tile;
  // The day: keys in order of their time, from the start of the day.
  float last = -1.0f;
  int keys = 0;
  const std::set<std::string> shipped = ShippedSets();
  for (int i = 0; i < 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "day_set_%02d", i);
    PROPERTY_SET* key = FindPropertySet(name);
    if (!key || !shipped.count(name)) continue;
    ++keys;
    const float at = std::stof(key->Get("key_index"));
    EXPECT_GT(at, last) << name;
    last = at;
  }
  EXPECT_GE(keys, 2) << "no day to cycle";
}

// The shipped tutorial speaks each step it prints: every step with a text names a voice-over, and
// every voice-over it names is in the archives.
TEST_F(WorldDataTest, EveryVoiceOverTheTutorialPlaysIsInTheArchives) {
  // The tutorial script's one command, stood in for: it notes each step's voice-over and text.
  const std::string script =
      std::string("set ::voices {}; set ::spoken_texts 0; set ::texts 0\n"
                  "proc kv_add_tutorial {name steps} {\n"
                  "  foreach step $steps {\n"
                  "    if {[lindex $step 0] ne \"wait\"} continue\n"
                  "    set voice {}; set text {}\n"
                  "    foreach field [lindex $step 2] {\n"
                  "      switch -- [lindex $field 0] voiceover { set voice [lindex $field 1] } text { set text 1 } }\n"
                  "    if {$voice ne {}} { lappend ::voices $voice }\n"
                  "    if {$text ne {}} { incr ::texts; if {$voice ne {}} { incr ::spoken_texts } } } }\n"
                  "source {") + KORVAN_SOURCE_DIR + "/data/scripts/tutorial.tcl}";
  ASSERT_EQ(tcl::Eval(interp_, script.c_str()), TCL_OK) << tcl::GetResult(interp_);
  const std::vector<std::string> voices = Noted("voices");
  EXPECT_FALSE(voices.empty()) << "the tutorial speaks nothing";
  EXPECT_EQ(Noted("spoken_texts"), Noted("texts")) << "a tutorial step prints a text it does not speak";
  for (const std::string& voice : voices) CheckVoice(voice);
}

// The ground's tiles of one set meet one another, each turned or mirrored as the terrain lays it,
// along their borders: whatever patches of stone or earth a tile has lie inside it, and its border
// texels differ from the set's first tile's only by the fine grain. A patch running into the
// border ends there in a straight line as long as a cell, which the player sees as a dark
// quad on the ground.
TEST_F(WorldDataTest, TheGroundTilesOfASetShareTheirBordersSoNoPatchIsCutByACellsEdge) {
  PROPERTY_SET* textures = FindPropertySet("terrain_textures");
  ASSERT_NE(textures, nullptr);
  // A 64 x 64 24-bit tile, rows bottom up, as the world's tool writes it: red, green, blue of (x, y).
  auto read = [&](const std::string& name) {
    std::vector<std::array<int, 3>> texels;
    int size = 0;
    char* bytes = shipped_.Archives().ReadFile(name.c_str(), &size);
    if (bytes && size >= 54 + 64 * 64 * 3 && bytes[0] == 'B' && bytes[1] == 'M') {
      const auto* b = reinterpret_cast<const uint8_t*>(bytes);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          const uint8_t* t = b + 54 + (63 - y) * 192 + x * 3;
          texels.push_back({t[2], t[1], t[0]});
        }
    }
    std::free(bytes);
    return texels;
  };
  const int sets = textures->GetInt("num_tile_sets"), tiles = textures->GetInt("num_tiles");
  for (int set = 1; set <= sets; ++set) {
    std::vector<std::vector<std::array<int, 3>>> set_tiles;
    for (int tile = 0; tile < tiles; ++tile) {
      const std::string name = std::string(textures->Get("texture_dir_base_name")) + std::to_string(set) + "\\" +
                               textures->Get("texture_base_name") + std::to_string(tile) + ".bmp";
      set_tiles.push_back(read(name));
      ASSERT_EQ(set_tiles.back().size(), 64u * 64u) << name << " is not a 64 x 64 24-bit tile";
    }
    for (int tile = 1; tile < tiles; ++tile) {
      int apart = 0;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          if (x > 1 && y > 1 && x < 62 && y < 62) continue;  // the two outer rings only
          const auto& a = set_tiles[0][static_cast<size_t>(y * 64 + x)];
          const auto& b = set_tiles[static_cast<size_t>(tile)][static_cast<size_t>(y * 64 + x)];
          // The grain scales a texel by up to 6% either way.
          for (int ch = 0; ch < 3; ++ch) apart += std::abs(a[ch] - b[ch]) > std::max(a[ch], b[ch]) * 13 / 100 + 2;
        }
      EXPECT_EQ(apart, 0) << "set " << set << ", tile " << tile << ": a patch reaches the border";
    }
  }
}

TEST_F(WorldDataTest, TheFiguresHaveTheMeshesTheSceneTurnsAndSwapsAndTheSkyItsScrolledGrid) {
  // The avatar: the head the camera follows, the chest the look bends, the weapon place and the
  // muzzle shots leave from, on both levels.
  for (const char* path : {"mesh/avatar.msh", "mesh/avatar_lo.msh"}) {
    geObject* avatar = ReadModel(path);
    ASSERT_NE(avatar, nullptr);
    for (const char* name : {"head", "chest", "weapon", "muzzle"}) {
      geMesh* mesh = nullptr;
      EXPECT_EQ(geFindMeshByName(avatar, name, &mesh, 1), kGeNoError) << path << " has no " << name;
    }
    geDestroyObject(avatar);
  }
  // The rover's turret holds a weapon place too.
  geObject* rover = ReadModel("mesh/rover.msh");
  ASSERT_NE(rover, nullptr);
  geMesh* weapon = nullptr;
  EXPECT_EQ(geFindMeshByName(rover, "weapon", &weapon, 1), kGeNoError);
  geDestroyObject(rover);
  // The sky scrolls the corner coordinates of nine cells of two triangles in its root mesh.
  geObject* sky = ReadModel("mesh/sky.msh");
  ASSERT_NE(sky, nullptr);
  geMesh* root = nullptr;
  ASSERT_EQ(geGetObjectRootMesh(sky, &root), kGeNoError);
  int32_t polygons = 0;
  geGetMeshNumPolygons(root, &polygons);
  EXPECT_EQ(polygons, 18);
  geDestroyObject(sky);
}

// The same tools make the same bytes: the world's data is made twice and compared file by file.
TEST(WorldDataTool, MakesTheSameBytesEachTime) {
  test_support::TempWorkingFolder folder;
  std::vector<std::string> listings;
  for (const char* run : {"first", "second"}) {
    test_support::ChildOptions make;
    make.argv = {KORVAN_MAKE_WORLD, folder.Path(run).string()};
    ASSERT_EQ(test_support::RunChild(make), 0) << run;
    std::ostringstream listing;
    std::set<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path(run)))
      if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder.Path(run)));
    for (const fs::path& file : files) {
      std::ifstream in(folder.Path(run) / file, std::ios::binary);
      listing << file.string() << "\n" << in.rdbuf() << "\n";
    }
    listings.push_back(listing.str());
  }
  EXPECT_GT(listings[0].size(), 1000u);
  EXPECT_TRUE(listings[0] == listings[1]) << "the two runs differ";
}

}  // namespace
