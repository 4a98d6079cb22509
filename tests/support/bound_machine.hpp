// The one way a test runs demo code on an emulated PC: a machine bound as the demo's machine,
// fresh global data of the modules the test names (their state types), and the console lines
// the program printed, all for as long as the object lives.
//
//   testing_support::BoundMachine<music::DriverState> pc(pc::Config{.gusBase = 0x220});
//   EXPECT_EQ(pc.run([] { music::gusDetect(); }), 0);  // the program's exit code
//   pc->vga() ...                                     // the machine
//   pc.console                                        // what the program printed
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "pc/machine.hpp"
#include "platform/platform.hpp"
#include "platform/state.hpp"

namespace testing_support {

template <class... States>
class BoundMachine {
 public:
  explicit BoundMachine(pc::Config config = {}) : machine(std::move(config)) {
    machine.onConsole([this](std::string_view line) { console.emplace_back(line); });
    demo::bindMachine(machine);
  }
  BoundMachine(const BoundMachine&) = delete;
  BoundMachine& operator=(const BoundMachine&) = delete;

  // Runs `program` as the demo's program on the machine; its exit code.
  int run(const std::function<void()>& program) { return machine.run(program); }

  pc::Machine* operator->() { return &machine; }
  pc::Machine& operator*() { return machine; }

  pc::Machine machine;
  // No owner when the test names no state: it would unbind one the test holds itself.
  [[no_unique_address]] std::conditional_t<sizeof...(States) == 0, std::monostate,
                                           demo::StateOwner<States...>>
      states;
  std::vector<std::string> console;
};

}  // namespace testing_support
