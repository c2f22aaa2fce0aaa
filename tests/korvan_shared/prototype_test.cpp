#include "korvan_shared/prototype.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shared_kernel/tcl_interp.h"
#include "shared_kernel/varnel.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

// The registries are process-wide: every test uses names and ids of its own.
class PrototypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    interp_ = tcl::CreateInterp();
    EXPECT_EQ(RegisterPrototypeCommands(interp_), 0);
  }
  void TearDown() override { tcl::DeleteInterp(interp_); }
  int Run(const std::string& script) { return tcl::Eval(interp_, script.c_str()); }
  std::string Result() { return tcl::GetResult(interp_); }
  static std::vector<std::string> Keys(const PROPERTY_SET* set) {
    std::vector<std::string> keys;
    for (auto* e = set->First(); e; e = e->next) keys.push_back(e->key);
    return keys;
  }
  Tcl_Interp* interp_ = nullptr;
};

// Emptying every set (as a test starts from no script) takes the names out of the look-up; a set
// held by its user stays where it is, empty, and a script that defines the name again gets it back.
TEST_F(PrototypeTest, EmptiedSetsAreNotFoundUntilDefinedAgain) {
  ASSERT_EQ(Run("kv_add_property_set day_set_00 {{sun 1}}"), TCL_OK);
  PROPERTY_SET* held = FindPropertySet("day_set_00");
  ASSERT_NE(held, nullptr);
  PROPERTY_SET::EmptyAll();
  EXPECT_EQ(FindPropertySet("day_set_00"), nullptr);
  EXPECT_EQ(held->First(), nullptr);
  EXPECT_EQ(held->Get("sun"), nullptr);
  ASSERT_EQ(Run("kv_add_property_set day_set_00 {{moon 2}}"), TCL_OK);
  EXPECT_EQ(FindPropertySet("day_set_00"), held);
  EXPECT_STREQ(held->Get("moon"), "2");
  EXPECT_EQ(held->Get("sun"), nullptr);
}

// Forgetting the prototypes (as every test here starts) takes them out of the look-up; one held by
// its user stays as it was, and a script that defines the id again makes a new one with the
// defaults.
TEST_F(PrototypeTest, ForgottenPrototypesAreNotFoundAndComeBackNewWithTheDefaults) {
  ASSERT_EQ(Run("kv_add_prototype 24711 {{build_cost 300} {name Silo}}"), TCL_OK);
  PROTOTYPE* held = FindPrototype(24711);
  ASSERT_NE(held, nullptr);
  ForgetPrototypes();
  EXPECT_EQ(FindPrototype(24711), nullptr);
  EXPECT_EQ(held->build_cost, 300);
  EXPECT_STREQ(held->Get("name"), "Silo");
  ASSERT_EQ(Run("kv_add_prototype 24711 {{hit_points_max 40}}"), TCL_OK);
  PROTOTYPE* again = FindPrototype(24711);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, held);
  EXPECT_EQ(again->build_cost, 0);
  EXPECT_EQ(again->hit_points_max, 40);
  EXPECT_EQ(again->Get("name"), nullptr);
}

TEST_F(PrototypeTest, PropertySetsKeepKeysNewestFirst) {
  ASSERT_EQ(Run("kv_add_property_set fx_x {{type strip} {how_many 3}}"), TCL_OK);
  EXPECT_EQ(Result(), "");
  PROPERTY_SET* set = FindPropertySet("fx_x");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(Keys(set), (std::vector<std::string>{"how_many", "type", "key"}));
  EXPECT_STREQ(set->Get("key"), "fx_x");
  EXPECT_STREQ(set->Get("how_many"), "3");

  // A second definition extends the same set: new keys first, old keys in place.
  ASSERT_EQ(Run("kv_add_property_set fx_x {{type beam} {colour red}} ignored"), TCL_OK);
  EXPECT_EQ(FindPropertySet("fx_x"), set);
  EXPECT_EQ(Keys(set), (std::vector<std::string>{"colour", "how_many", "type", "key"}));
  EXPECT_STREQ(set->Get("type"), "beam");
  EXPECT_EQ(FindPropertySet("FX_X"), nullptr);  // names match exactly
  EXPECT_EQ(set->Get("never_interned_anywhere"), nullptr);
  EXPECT_EQ(set->Get("damage_of_nothing"), nullptr);

  // Values are interned: equal texts are one copy across sets.
  ASSERT_EQ(Run("kv_add_property_set fx_y {{type beam}}"), TCL_OK);
  EXPECT_EQ(FindPropertySet("fx_y")->Get("type"), set->Get("type"));
  ASSERT_EQ(Run("kv_add_property_set fx_empty"), TCL_OK);
  EXPECT_EQ(Keys(FindPropertySet("fx_empty")), (std::vector<std::string>{"key"}));
}

TEST_F(PrototypeTest, KeywordsFillTypedFields) {
  struct Case {
    const char* list;
    std::function<int(const PROTOTYPE&)> field;
    int expected;
  } cases[] = {
      {"{damage 30}", [](const PROTOTYPE& p) { return p.damage; }, 30},
      {"{damage 70000}", [](const PROTOTYPE& p) { return p.damage; }, 4464},  // low 16 bits
      {"{damage -1}", [](const PROTOTYPE& p) { return p.damage; }, 65535},
      {"{build_time 300}", [](const PROTOTYPE& p) { return p.build_time; }, 44},  // low 8 bits
      {"{range {  12abc}}", [](const PROTOTYPE& p) { return p.range; }, 12},
      {"{scan none}", [](const PROTOTYPE& p) { return p.scan; }, 0},
      {"{building_type TransiumSilo}", [](const PROTOTYPE& p) { return p.subtype; }, 9},
      {"{building_type 9}", [](const PROTOTYPE& p) { return p.subtype; }, 9},
      {"{building_type silo}", [](const PROTOTYPE& p) { return p.subtype; }, 0},
      {"{building_type tansportmatrix}", [](const PROTOTYPE& p) { return p.subtype; }, 12},
      {"{gear_type none}", [](const PROTOTYPE& p) { return p.subtype; }, 0},
      {"{gear_type ProximityMine}", [](const PROTOTYPE& p) { return p.subtype; }, 14},
      {"{behavior doc2}", [](const PROTOTYPE& p) { return p.subtype; }, 6},
      {"{modifier_type vulcanization}", [](const PROTOTYPE& p) { return p.subtype; }, 10},
      {"{corporation_id OneWorld}", [](const PROTOTYPE& p) { return p.corporation_id; }, 6},
      {"{visible decoy}", [](const PROTOTYPE& p) { return p.visible; }, 1},
      {"{weapon_class 3} {projectile_type 2}", [](const PROTOTYPE& p) { return p.class_bits; }, 0x23},
      {"{hitscan 0x13}", [](const PROTOTYPE& p) { return p.hitscan; }, 0},  // decimal: 0
      {"{hitscan 19}", [](const PROTOTYPE& p) { return p.hitscan; }, 3},
      {"{height_offset 2.5}", [](const PROTOTYPE& p) { return static_cast<int>(p.height_offset * 10); }, 25},
      {"{explode_sound 4} {explode_sound 7}", [](const PROTOTYPE& p) { return p.explode_sound; }, 7},
      // Defaults of a fresh prototype.
      {"", [](const PROTOTYPE& p) { return p.build_time; }, 5},
      {"", [](const PROTOTYPE& p) { return p.bullet_count; }, 1},
      {"", [](const PROTOTYPE& p) { return p.fire_rate_sec; }, 1},
      {"", [](const PROTOTYPE& p) { return p.activate_sound; }, 255},
      {"", [](const PROTOTYPE& p) { return p.continuous_sound; }, 255},
      {"", [](const PROTOTYPE& p) { return p.explode_sound; }, 29},
  };
  int id = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    ++id;
    ASSERT_EQ(Run("kv_add_prototype " + std::to_string(id) + " {" + c.list + "}"), TCL_OK) << Result();
    const PROTOTYPE* p = FindPrototype(static_cast<uint16_t>(id));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->model_id, id);
    EXPECT_EQ(c.field(*p), c.expected);
  }
}

TEST_F(PrototypeTest, RedefinitionsExtendAndClassBitsOnlyGrow) {
  ASSERT_EQ(Run("kv_add_prototype 42 {{damage 30} {building_type TransiumSilo} {weapon_class 3}}"), TCL_OK);
  ASSERT_EQ(Run("kv_add_prototype 42 {{weapon_class 4} {projectile_type 1} {static_model a.msh 100}}"), TCL_OK);
  PROTOTYPE* p = FindPrototype(42);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->damage, 30);
  EXPECT_EQ(p->subtype, 9);
  EXPECT_EQ(p->WeaponClass(), 7);
  EXPECT_EQ(p->ProjectileType(), 1);
  // Keywords live only in their fields; other keys are properties, words joined without a blank.
  EXPECT_EQ(p->Get("damage"), nullptr);
  EXPECT_EQ(p->Get("model_id"), nullptr);
  EXPECT_STREQ(p->Get("static_model"), "a.msh100");
  EXPECT_EQ(Keys(p), (std::vector<std::string>{"static_model"}));

  ASSERT_EQ(Run("kv_add_prototype 70000"), TCL_OK);
  ASSERT_NE(FindPrototype(4464), nullptr);
  EXPECT_EQ(FindPrototype(4464)->model_id, 4464);
}

TEST_F(PrototypeTest, WrongArgumentsFailWithTheirTexts) {
  struct Case {
    const char* script;
    const char* result;
  } cases[] = {
      {"kv_add_prototype", "wrong # args"},
      {"kv_add_property_set", "wrong # args"},
      {"kv_add_prototype twelve", "expected integer but got \"twelve\""},
      {"kv_add_prototype 2001 \"{damage 5\"", "unmatched open brace in list"},
      {"kv_add_property_set bad_list \"{a b} {c d\"", "unmatched open brace in list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(Run(c.script), TCL_ERROR);
    EXPECT_EQ(Result(), c.result);
  }
  // A list that cannot be split still leaves the record with its id or name.
  ASSERT_NE(FindPrototype(2001), nullptr);
  EXPECT_EQ(FindPrototype(2001)->damage, 0);
  ASSERT_NE(FindPropertySet("bad_list"), nullptr);
  EXPECT_EQ(Keys(FindPropertySet("bad_list")), (std::vector<std::string>{"key"}));
}

TEST_F(PrototypeTest, BadElementsFailButOthersApply) {
  // An element of fewer than two words is skipped; the rest still apply; the result is empty.
  EXPECT_EQ(Run("kv_add_prototype 2002 {{damage 7} {lonely} {bulk 3}}"), TCL_ERROR);
  EXPECT_EQ(Result(), "");
  EXPECT_EQ(FindPrototype(2002)->damage, 7);
  EXPECT_EQ(FindPrototype(2002)->bulk, 3);
  // An element that is not a list ends the walk.
  EXPECT_EQ(Run("kv_add_property_set walk {{a 1} {{x}y} {b 2}}"), TCL_ERROR);
  EXPECT_NE(Result(), "");
  EXPECT_EQ(Keys(FindPropertySet("walk")), (std::vector<std::string>{"a", "key"}));
}

TEST(ChooseStaticModel, PicksTheNearestLevelOfDetail) {
  struct Case {
    const char* value;
    const char* chosen;
  } cases[] = {
      {"bldg.msh", "bldg.msh"},
      {"{far.msh 900} {near.msh 50}", "near.msh"},
      {"{base.msh} {lod.msh 10}", "lod.msh"},
      {"{lod.msh 10} {base.msh}", "lod.msh"},
      {"{a.msh} {b.msh}", "b.msh"},
      {"{a.msh 5} {b.msh 1 2} {c.msh 0}", "a.msh"},  // three words stop the walk
      {"{a.msh 5} {{x}y} {c.msh 0}", "a.msh"},
      {"", ""},
      {"{unclosed", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseStaticModel(c.value), c.chosen) << (c.value ? c.value : "(null)");
}

TEST(CollisionFileName, CutsTheExtension) {
  EXPECT_EQ(CollisionFileName("bldg.msh"), "smsh/bldg.smsh");
  EXPECT_EQ(CollisionFileName("{far.msh 900} {near.x.msh 50}"), "smsh/near.x.smsh");
  EXPECT_EQ(CollisionFileName("noext"), "smsh/noext.smsh");
  EXPECT_EQ(CollisionFileName(""), "smsh/.smsh");
  EXPECT_EQ(CollisionFileName(nullptr), "smsh/.smsh");
}

TEST_F(PrototypeTest, GeometryComesFromTheCollisionFile) {
  test_support::TempWorkingFolder folder;
  test_support::LogCapture log;
  Varnel files(false);
  Varnel* previous = varnel;
  varnel = &files;

  // Missing at first: no geometry, and the next definition tries again.
  ASSERT_EQ(Run("kv_add_prototype 3001 {{static_model {{tower.msh 10}}}}"), TCL_OK);
  PROTOTYPE* p = FindPrototype(3001);
  EXPECT_EQ(p->GetGeometry(), nullptr);
  int length = -1;
  const char* data = nullptr;
  EXPECT_FALSE(p->GetCollisionGeometry(&length, &data));

  folder.Write("smsh/tower.smsh", std::string("\0\0\0\2MMboxes", 11));
  ASSERT_EQ(Run("kv_add_prototype 3001"), TCL_OK);
  ASSERT_NE(p->GetGeometry(), nullptr);
  EXPECT_EQ(p->GetGeometryLength(), 11u);
  ASSERT_TRUE(p->GetCollisionGeometry(&length, &data));
  EXPECT_EQ(std::string(data, static_cast<size_t>(length)), "boxes");

  // Loaded once: a changed file is not read again.
  const char* first = p->GetGeometry();
  folder.Write("smsh/tower.smsh", "other");
  ASSERT_EQ(Run("kv_add_prototype 3001"), TCL_OK);
  EXPECT_EQ(p->GetGeometry(), first);

  // Contents shorter than their first block: the assertion, and nothing is handed out.
  struct Short {
    int id;
    std::string contents;
  } shorts[] = {{3002, std::string("\0\0\0\x09" "abc", 7)}, {3003, std::string("\0\0", 2)},
                {3004, std::string("\xff\xff\xff\xff" "abcd", 8)}};
  for (const Short& s : shorts) {
    std::string model = "short" + std::to_string(s.id);
    folder.Write("smsh/" + model + ".smsh", s.contents);
    ASSERT_EQ(Run("kv_add_prototype " + std::to_string(s.id) + " {{static_model " + model + ".msh}}"), TCL_OK);
    PROTOTYPE* q = FindPrototype(static_cast<uint16_t>(s.id));
    ASSERT_NE(q->GetGeometry(), nullptr);
    EXPECT_FALSE(q->GetCollisionGeometry(&length, &data));
  }
  EXPECT_TRUE(log.Contains("ASSERT FAILED: _geometry_length >= bLength + sizeof bLength - "));
  varnel = previous;
}

}  // namespace
