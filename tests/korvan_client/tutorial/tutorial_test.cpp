// The tutorial's script commands, the records they build, the texts, and the position kept in
// the registry, with a real Tcl interpreter reading a real "tutorial.tcl".
#include "korvan_client/tutorial/tutorial.h"

#include <gtest/gtest.h>

#include <string>

#include "shared_kernel/tcl_interp.h"
#include "korvan_client/tutorial_fixture.h"

namespace tutorial_test {
namespace {

using TutorialScripts = TutorialFixture;

const char* kTwoTutorials = R"(
kv_add_tutorial Basics {
  {language english}
  {wait intro {{voiceover tut_intro} {text intro.txt}}}
  {wait build_well {{build TransiumWell}}}
  {enable LandDeed}
  {text well.txt}
  {signal warn {{live 5} {voiceover tut_warn}}}
  {wait stow_gun {{stow Weapon}}}
}
kv_add_tutorial Camp {
  {wait pick {{select NerveCenter}}}
  {wait pause {{delay 3} {move camp}}}
  {wait later {{delay 7}}}
}
)";

TEST_F(TutorialScripts, CommandsBuildTutorialsAndSteps) {
  WriteText("intro.txt", "Welcome, Visitor.\n");
  WriteText("well.txt", "Build a well.\n");
  Tutorial& t = Load(kTwoTutorials);
  ASSERT_EQ(t.tutorials().size(), 2u);
  const TutorialScript& basics = *t.tutorials()[0];
  EXPECT_EQ(basics.name, "Basics");
  EXPECT_EQ(basics.language, "english");
  ASSERT_EQ(basics.steps.size(), 5u);

  const TutorialStep& intro = *basics.steps[0];
  EXPECT_EQ(intro.label, "intro");
  EXPECT_EQ(intro.signal, 0);
  EXPECT_EQ(intro.kind, TutorialStep::kNone);
  EXPECT_EQ(intro.voice_over, "tut_intro");
  EXPECT_EQ(intro.text, "Welcome, Visitor.\n");

  // A building name keeps number 0; the enable step has no label, and the text after it still
  // changes the wait step before it.
  const TutorialStep& well = *basics.steps[1];
  EXPECT_EQ(well.kind, TutorialStep::kBuild);
  EXPECT_EQ(well.argument, "TransiumWell");
  EXPECT_EQ(well.number, 0);
  EXPECT_EQ(well.text, "Build a well.\n");
  const TutorialStep& deed = *basics.steps[2];
  EXPECT_EQ(deed.kind, TutorialStep::kEnable);
  EXPECT_EQ(deed.argument, "LandDeed");
  EXPECT_FALSE(deed.label.has_value());
  EXPECT_FALSE(deed.text.has_value());

  const TutorialStep& warn = *basics.steps[3];
  EXPECT_EQ(warn.signal, 1);
  EXPECT_EQ(warn.kind, TutorialStep::kLive);
  EXPECT_EQ(warn.number, 5);
  EXPECT_EQ(basics.steps[4]->kind, TutorialStep::kStow);
  EXPECT_EQ(basics.steps[4]->argument, "Weapon");

  // A later field command replaces the condition: delay then move leaves a move step.
  const TutorialScript& camp = *t.tutorials()[1];
  EXPECT_FALSE(camp.language.has_value());
  EXPECT_EQ(camp.steps[0]->kind, TutorialStep::kSelect);
  EXPECT_EQ(camp.steps[1]->kind, TutorialStep::kMove);
  EXPECT_EQ(camp.steps[1]->argument, "camp");
  EXPECT_EQ(camp.steps[2]->kind, TutorialStep::kDelay);
  EXPECT_EQ(camp.steps[2]->number, 7);
  EXPECT_FALSE(camp.steps[2]->argument.has_value());

  // Loaded: the first tutorial runs from its first step; nothing is remembered.
  EXPECT_EQ(t.CurrentTutorial(), t.tutorials()[0].get());
  EXPECT_EQ(basics.current_step, 0u);
  EXPECT_EQ(t.reminder(), nullptr);
  EXPECT_EQ(t.enabled(), 1);
}

TEST_F(TutorialScripts, NumbersAreReadAsDecimal) {
  Tutorial& t = Load(R"(kv_add_tutorial T {
    {wait a {{build 5}}} {wait b {{live 010}}} {wait c {{select 12abc}}} {wait d {{delay -2}}} {wait e {{move 9}}}
  })");
  const auto& steps = t.tutorials()[0]->steps;
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[0]->number, 5);
  EXPECT_EQ(steps[1]->number, 10);
  EXPECT_EQ(steps[2]->number, 12);
  EXPECT_EQ(steps[3]->number, -2);
  EXPECT_EQ(steps[4]->number, 0);  // move keeps no number
}

// Each command with too few words logs its text (not the result) and fails.
TEST_F(TutorialScripts, TooFewArgumentsLogAndFail) {
  Tutorial& t = Load("kv_add_tutorial T {{wait a {}}}");
  struct CASE {
    const char* command;
    const char* logged;
  } cases[] = {
      {"kv_add_tutorial X", "TUTORIAL: Invalid tutorial definition."},
      {"language", "TUTORIAL: To Few Arguements for SetLanguage"},
      {"wait a", "TUTORIAL: To Few Arguements for SetWait"},
      {"signal a", "TUTORIAL: To Few Arguements for SetSignal"},
      {"enable", "TUTORIAL: To Few Arguements for SetEnable"},
      {"move", "TUTORIAL: To Few Arguements for SetMove"},
      {"build", "TUTORIAL: To Few Arguements for SetBuild"},
      {"stow", "TUTORIAL: To Few Arguements for SetStow"},
      {"live", "TUTORIAL: To Few Arguements for SetLive"},
      {"select", "TUTORIAL: To Few Arguements for SetSelect"},
      {"delay", "TUTORIAL: To Few Arguements for SetDelay"},
      {"voiceover", "TUTORIAL: To Few Arguements for SetVoiceover"},
      {"text", "TUTORIAL: To Few Arguements for SetText"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(tcl::Eval(t.interp(), c.command), TCL_ERROR);
    EXPECT_TRUE(log_.Contains(c.logged));
    EXPECT_STREQ(tcl::GetResult(t.interp()), "");
  }
  // Nothing was added by the failures.
  EXPECT_EQ(t.tutorials().size(), 1u);
  EXPECT_EQ(t.tutorials()[0]->steps.size(), 1u);
}

// A failing element ends its body there; what was made before it stays, and the failure reaches
// "source", so no tutorial runs.
TEST_F(TutorialScripts, FailureEndsTheBodyAndTheScript) {
  Tutorial& t = Load("kv_add_tutorial T {{wait a {{voiceover v} {move} {text never.txt}}} {wait b {}}}");
  EXPECT_TRUE(log_.Contains("TUTORIAL: To Few Arguements for SetMove"));
  EXPECT_TRUE(log_.Contains("Failed to load tutorial script: "));
  ASSERT_EQ(t.tutorials().size(), 1u);
  ASSERT_EQ(t.tutorials()[0]->steps.size(), 1u);
  EXPECT_EQ(t.tutorials()[0]->steps[0]->voice_over, "v");
  EXPECT_EQ(t.CurrentTutorial(), nullptr);
}

// Field commands before any wait or signal, and steps before any tutorial, have nothing to
// change: refused without touching memory.
TEST_F(TutorialScripts, CommandsWithoutARecordAreRefused) {
  for (const char* command : {"move camp", "build Wall", "stow Gear", "live Turret", "select Rover", "delay 3",
                              "voiceover v", "text t.txt", "wait a {}", "signal a {}", "enable LandDeed",
                              "language en"}) {
    SCOPED_TRACE(command);
    Tutorial t(&hooks_);
    WriteScript(command);
    t.LoadScript();
    EXPECT_EQ(t.CurrentTutorial(), nullptr);
    EXPECT_TRUE(log_.Contains("Failed to load tutorial script: "));
  }
}

TEST_F(TutorialScripts, BodyThatIsNotAListFails) {
  Tutorial& t = Load("kv_add_tutorial T {{wait a \"unclosed}}");
  EXPECT_EQ(t.CurrentTutorial(), nullptr);
  EXPECT_EQ(tcl::Eval(t.interp(), "kv_add_tutorial U \"{a\""), TCL_ERROR);
}

// The step being defined stays the last wait or signal, also into the next tutorial.
TEST_F(TutorialScripts, StepBeingDefinedCrossesTutorials) {
  Tutorial& t = Load("kv_add_tutorial A {{wait a {}}}\nkv_add_tutorial B {{voiceover carried}}");
  ASSERT_EQ(t.tutorials().size(), 2u);
  EXPECT_EQ(t.tutorials()[0]->steps[0]->voice_over, "carried");
  EXPECT_TRUE(t.tutorials()[1]->steps.empty());
}

TEST_F(TutorialScripts, MissingScriptLeavesTheTutorialInactive) {
  tutorial_ = std::make_unique<Tutorial>(&hooks_);
  tutorial_->LoadScript();
  EXPECT_EQ(tutorial_->CurrentTutorial(), nullptr);
  EXPECT_TRUE(log_.Contains("Failed to load tutorial script: couldn't read file \"tutorial.tcl\""));
}

// Texts: carriage returns become line feeds, a blank line ends the text, one line feed ends it.
TEST_F(TutorialScripts, TextFilesAreNormalised) {
  struct CASE {
    const char* name;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"lf.txt", "one\ntwo\n", "one\ntwo\n"},
      {"crlf.txt", "one\r\ntwo\r\n", "one\ntwo\n"},
      {"cr.txt", "one\rtwo", "one\ntwo\n"},
      {"bare.txt", "one", "one\n"},
      {"blank.txt", "one\n\ntwo\n", "one\n"},
      {"crlfblank.txt", "one\r\n\r\ntwo\r\n", "one\n"},
      {"zero.txt", std::string("one\0two", 7), "one"},
      {"empty.txt", "", "\n"},
  };
  std::string script = "kv_add_tutorial T {{wait a {}}}";
  for (const CASE& c : cases) WriteText(c.name, c.bytes);
  Tutorial& t = Load(script);
  TutorialStep& step = *t.tutorials()[0]->steps[0];
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(tcl::Eval(t.interp(), (std::string("text ") + c.name).c_str()), TCL_OK);
    EXPECT_EQ(step.text, c.text);
  }
  // A missing file succeeds and keeps the text.
  EXPECT_EQ(tcl::Eval(t.interp(), "text nowhere.txt"), TCL_OK);
  EXPECT_EQ(step.text, "\n");
}

TEST_F(TutorialScripts, NameTablesIgnoreCase) {
  EXPECT_EQ(Tutorial::BuildingCode("NerveCenter"), 1);
  EXPECT_EQ(Tutorial::BuildingCode("transiumwell"), 8);
  EXPECT_EQ(Tutorial::BuildingCode("TELEPORTMATRIX"), 12);
  EXPECT_EQ(Tutorial::BuildingCode("TripMine"), 14);
  EXPECT_EQ(Tutorial::BuildingCode("SpotterTower"), 16);
  EXPECT_EQ(Tutorial::BuildingCode("MarkerSentry"), 0);
  EXPECT_EQ(Tutorial::BuildingCode("Weapon"), 0);
  EXPECT_EQ(Tutorial::BuildingCode(nullptr), 0);
  EXPECT_EQ(Tutorial::ObjectTypeCode("building"), 2);
  EXPECT_EQ(Tutorial::ObjectTypeCode("Gear"), 7);
  EXPECT_EQ(Tutorial::ObjectTypeCode("ARMOR"), 6);
  EXPECT_EQ(Tutorial::ObjectTypeCode("Turret"), 0);
}

using TutorialPosition = TutorialFixture;

const char* kPositions = R"(
kv_add_tutorial First {{wait one {}} {wait two {}} {wait three {}}}
kv_add_tutorial Second {{wait alpha {}} {enable LandDeed} {wait beta {}} {wait gamma {}}}
)";

// The saved tutorial and label, as LoadScript resumes them.
TEST_F(TutorialPosition, ResumesTheSavedTutorialAndWait) {
  struct CASE {
    const char* name;
    const char* label;
    size_t tutorial;
    size_t step;
    int reminder;  // step index, -1 for none
  } cases[] = {
      {"Second", "beta", 1, 2, 1},   // the enable step before it is the reminder
      {"Second", "alpha", 1, 0, 0},  // nothing passed: the step itself
      {"Nowhere", "two", 0, 1, 0},   // unknown tutorial: the label is searched in the first
      {"second", "beta", 0, 0, 2},   // names compare with case; no match: the last step
      {"Second", "Beta", 1, 0, 3},
      {"First", "", 0, 0, -1},       // an empty label is no label
      {"", "three", 0, 2, 1},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.label);
    SavePosition(c.name, c.label);
    Tutorial& t = Load(kPositions);
    ASSERT_EQ(t.CurrentTutorial(), t.tutorials()[c.tutorial].get());
    EXPECT_EQ(t.CurrentTutorial()->current_step, c.step);
    EXPECT_EQ(t.reminder(), c.reminder < 0 ? nullptr : t.CurrentTutorial()->steps[c.reminder].get());
    // Released without running: the same position is written back.
    tutorial_.reset();
  }
}

TEST_F(TutorialPosition, MissingValuesAreAbsent) {
  Tutorial& t = Load(kPositions);
  EXPECT_FALSE(t.saved_name().has_value());
  EXPECT_FALSE(t.saved_label().has_value());
  SavePosition("First", "");
  t.LoadPosition();
  EXPECT_EQ(t.saved_name(), "First");
  EXPECT_FALSE(t.saved_label().has_value());
}

TEST_F(TutorialPosition, DestructorSavesTheNextWait) {
  SavePosition("Second", "gamma");
  Load(kPositions);
  tutorial_.reset();
  EXPECT_EQ(Saved("CurrentTutorial"), "Second");
  EXPECT_EQ(Saved("CurrentWait"), "gamma");

  // Stopped: both values are written empty.
  Load(kPositions).Stop();
  EXPECT_EQ(tutorial_->CurrentTutorial(), nullptr);
  tutorial_.reset();
  EXPECT_EQ(Saved("CurrentTutorial"), "");
  EXPECT_EQ(Saved("CurrentWait"), "");
}

// A script that fails to load must not wipe the player's saved place.
TEST_F(TutorialPosition, FailedScriptKeepsTheSavedPosition) {
  SavePosition("Second", "beta");
  Load("kv_add_tutorial broken");
  EXPECT_EQ(tutorial_->CurrentTutorial(), nullptr);
  tutorial_.reset();
  EXPECT_EQ(Saved("CurrentTutorial"), "Second");
  EXPECT_EQ(Saved("CurrentWait"), "beta");
}

TEST_F(TutorialPosition, SavePositionWritesBothValues) {
  Tutorial::SavePosition("Basics", nullptr);
  EXPECT_EQ(Saved("CurrentTutorial"), "Basics");
  EXPECT_EQ(Saved("CurrentWait"), "");
}

}  // namespace
}  // namespace tutorial_test
