// The one owner of the demo's global data: one object of every module's state type. The show
// runs every module, so this is where all the types are seen together.
#pragma once
#include "music/gus_driver.hpp"
#include "music/module_loader.hpp"
#include "music/replay.hpp"
#include "parts/bump_map_part.hpp"
#include "parts/closing_part.hpp"
#include "parts/common.hpp"
#include "parts/greetings_part.hpp"
#include "parts/object_part.hpp"
#include "parts/story_part.hpp"
#include "parts/title_part.hpp"
#include "platform/state.hpp"
#include "timer/timer.hpp"

namespace demo {

using DemoState =
    StateOwner<timer::TimerState, music::DriverState, music::LoaderState, music::ReplayState,
               parts::CommonState, parts::object::State, parts::title::State, parts::story::State,
               parts::bump::State, parts::greetings::State, parts::closing::State>;

}  // namespace demo
