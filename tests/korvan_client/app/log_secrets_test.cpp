// The log-in's secrets stay out of the log lines of failing scripts: a real interpreter's
// errorInfo quotes the failing command with its words.
#include "korvan_client/app/log_secrets.h"

#include <gtest/gtest.h>

#include <string>

#include "korvan_client/app/main_commands.h"
#include "korvan_client/simulation/simulation.h"
#include "shared_kernel/tcl_interp.h"

namespace {

// Runs scripts that fail in a real interpreter, joins the result to the errorInfo and passes the
// text through KV_HideSecrets. Each case first proves that the raw text holds the secret, so its
// absence afterwards is the work of the hiding.
TEST(LogSecrets, FailingScriptsShowNeitherTheNamePasswordNorKeys) {
  Tcl_Interp* interp = tcl::CreateInterp();
  KV_RegisterMainCommands(interp);
  struct Case {
    const char* script;
    std::string secret;
  };
  // The first four fail on surplus words. The last stores a name and password, then raises an
  // error that repeats both as plain text.
  const Case cases[] = {
      {"player_set_password hunter2 extra", "hunter2"},
      {"proc setup {} {\n  player_set_username annabel more words\n}\nsetup", "annabel"},
      {"set_onetime_key 00112233445566778899 x", "00112233445566778899"},
      {"player_set_key 0a0b0c0d zz", "0a0b0c0d"},
      {"player_set_username zed; player_set_password pw-after-zed; error \"login for zed with pw-after-zed\"",
       "pw-after-zed"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(tcl::Eval(interp, c.script), TCL_ERROR) << c.script;
    const std::string raw = std::string(tcl::GetResult(interp)) + "\n" + tcl::GetErrorInfo(interp);
    ASSERT_NE(raw.find(c.secret), std::string::npos) << "the raw error text holds it: " << raw;
    const std::string shown = KV_HideSecrets(raw);
    EXPECT_EQ(shown.find(c.secret), std::string::npos) << shown;
    EXPECT_NE(shown.find("****"), std::string::npos) << shown;
  }
  // The name zed is still stored from the last case, so this check has to come before the values
  // are cleared.
  const std::string shown = KV_HideSecrets("login for zed failed");
  EXPECT_EQ(shown.find("zed"), std::string::npos) << "the stored user name too: " << shown;
  EXPECT_EQ(KV_HideSecrets("while executing\n\"dsource clientconfig.ecl\""),
            "while executing\n\"dsource clientconfig.ecl\"")
      << "other text is left alone";
  // These are static values that deleting the interpreter does not reset; a later test would
  // otherwise start with them.
  SIMULATION::user_name.clear();
  SIMULATION::password.clear();
  SIMULATION::manager_key = SIMULATION_KEY{};
  SIMULATION::region_key = SIMULATION_KEY{};
  tcl::DeleteInterp(interp);
}

}  // namespace
