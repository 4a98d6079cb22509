// The window's keys (SDL's key codes): each named as the table of keys names it, so it does
// what the table says.
#include <gtest/gtest.h>

#include "host/player/controls.hpp"
#include "host/window/window.hpp"

namespace {

using host::Action;

TEST(WindowKeys, EachKeyDoesWhatTheTableSays) {
  struct Case {
    SDL_Keycode key;
    uint16_t mod;
    Action want;
  };
  const Case cases[] = {
      {SDLK_ESCAPE, 0, Action::PcKey},
      {SDLK_SPACE, 0, Action::Pause},
      {SDLK_RIGHT, 0, Action::NextPart},
      {SDLK_PAGEDOWN, 0, Action::NextPart},
      {SDLK_LEFT, 0, Action::PreviousPart},
      {SDLK_PAGEUP, 0, Action::PreviousPart},
      {SDLK_HOME, 0, Action::Start},
      {SDLK_j, 0, Action::Back},
      {SDLK_l, 0, Action::Forward},
      {SDLK_m, 0, Action::Mute},
      {SDLK_PLUS, 0, Action::Louder},
      {SDLK_EQUALS, KMOD_LSHIFT, Action::Louder},  // + on a US layout
      {SDLK_KP_PLUS, 0, Action::Louder},
      {SDLK_MINUS, 0, Action::Quieter},
      {SDLK_KP_MINUS, 0, Action::Quieter},
      {SDLK_F1, 0, Action::Help},
      {SDLK_F12, 0, Action::Screenshot},
      {SDLK_RETURN, KMOD_LALT, Action::Fullscreen},
      {SDLK_KP_ENTER, KMOD_RALT, Action::Fullscreen},
      {SDLK_f, 0, Action::Fullscreen},
      {SDLK_f, KMOD_LCTRL, Action::None},
      {SDLK_RETURN, 0, Action::None},  // Enter alone does nothing
      {SDLK_q, 0, Action::Quit},
      {SDLK_c, KMOD_RCTRL, Action::Quit},
      {SDLK_c, 0, Action::None},
      {SDLK_a, 0, Action::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::keyAction(c.key, c.mod), c.want)
        << "key " << host::keyName(c.key) << " mod " << c.mod;
}

}  // namespace
