// The demo's global data. Each module keeps its globals in one state type of its own and
// reaches them through demo::state<T>(); one StateOwner holds one object of each type, binds
// them while its machine runs and clears them all at once at start-up (all global data starts
// at zero, or at its start value, when the program starts).
//
// The owner is a template so that this bottom layer names no module above it: the show, which
// includes every module it runs, lists the state types (show/demo_state.hpp); a test of one
// module holds an owner of just the types that module uses.
#pragma once
#include <tuple>

namespace demo {

namespace detail {
template <class State>
inline State* boundState = nullptr;

// What start-up clears: the owner bound last.
class StateOwnerBase {
 public:
  virtual void clear() = 0;

 protected:
  ~StateOwnerBase() = default;
};
inline StateOwnerBase* boundOwner = nullptr;
}  // namespace detail

// The bound object of a module's state type.
template <class State>
State& state() {
  return *detail::boundState<State>;
}

// Puts every global of the bound owner back to its start value.
inline void clearState() {
  detail::boundOwner->clear();
}

template <class... States>
class StateOwner final : public detail::StateOwnerBase {
 public:
  StateOwner() { bind(); }
  StateOwner(const StateOwner&) = delete;
  StateOwner& operator=(const StateOwner&) = delete;
  ~StateOwner() {
    if (detail::boundOwner == this) {
      ((detail::boundState<States> = nullptr), ...);
      detail::boundOwner = nullptr;
    }
  }

  // Makes these the states the modules use (the constructor does it once).
  void bind() {
    ((detail::boundState<States> = &std::get<States>(states_)), ...);
    detail::boundOwner = this;
  }
  void clear() override { states_ = {}; }

  // Every global at once, as values (a snapshot of the program between two steps; the
  // pointers in it point into the DOS heap, which the machine's snapshot keeps).
  using Data = std::tuple<States...>;
  const Data& data() const { return states_; }
  void setData(const Data& data) { states_ = data; }

 private:
  Data states_;
};

}  // namespace demo
