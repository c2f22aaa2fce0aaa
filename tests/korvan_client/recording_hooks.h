#pragma once
// A recording double of every hook the simulation calls: installed for its life, it keeps one line
// per call ("PlayEffect 60") in order, optionally into a shared list.
#include <string>
#include <vector>

#include "korvan_client/simulation/simulation_hooks.h"

namespace sim_test {

class RECORDING_HOOKS : public SHELL_HOOKS,
                        public SCENE_HOOKS,
                        public GAMEPLAY_HOOKS,
                        public COMM_HOOKS,
                        public OPTIONS_HOOKS {
 public:
  explicit RECORDING_HOOKS(std::vector<std::string>* shared = nullptr) : out_(shared ? shared : &calls) {
    SimulationHooks() = SIMULATION_HOOKS{this, this, this, this, this};
  }
  ~RECORDING_HOOKS() override { ResetSimulationHooks(); }
  RECORDING_HOOKS(const RECORDING_HOOKS&) = delete;
  RECORDING_HOOKS& operator=(const RECORDING_HOOKS&) = delete;

  std::vector<std::string> calls;

 protected:
  void Note(const std::string& call) override { out_->push_back(call); }

 private:
  std::vector<std::string>* out_;
};

}  // namespace sim_test
