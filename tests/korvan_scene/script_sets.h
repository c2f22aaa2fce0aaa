#pragma once
// A real interpreter with kv_add_property_set, for tests that define property sets from scripts.
#include <gtest/gtest.h>

#include <string>

#include "korvan_shared/property_set.h"
#include "korvan_shared/prototype.h"
#include "shared_kernel/tcl_interp.h"

class ScriptSetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PROPERTY_SET::EmptyAll();  // no set that an earlier test defined
    interp_ = tcl::CreateInterp();
    ASSERT_EQ(RegisterPrototypeCommands(interp_), 0);
  }
  void TearDown() override { tcl::DeleteInterp(interp_); }
  // Runs kv_add_property_set with the pairs and answers the set.
  PROPERTY_SET* Define(const std::string& name, const std::string& pairs) {
    std::string script = "kv_add_property_set " + name + " {" + pairs + "}";
    EXPECT_EQ(tcl::Eval(interp_, script.c_str()), TCL_OK) << tcl::GetResult(interp_);
    PROPERTY_SET* set = FindPropertySet(name.c_str());
    EXPECT_NE(set, nullptr);
    return set;
  }
  Tcl_Interp* interp_ = nullptr;
};
