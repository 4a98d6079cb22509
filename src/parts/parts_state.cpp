#include "demo/steps.hpp"
#include "parts/bump_map_part.hpp"
#include "parts/closing_part.hpp"
#include "parts/common.hpp"
#include "parts/greetings_part.hpp"
#include "parts/object_part.hpp"
#include "parts/story_part.hpp"
#include "parts/title_part.hpp"

namespace parts {
// Each part clears its own globals here as it is added.
void resetPartsState() {
  resetCommonState();
  object::resetObjectPartState();
  title::resetTitlePartState();
  story::resetStoryPartState();
  bump::resetBumpMapState();
  greetings::resetGreetingsState();
  closing::resetClosingState();
}
}  // namespace parts
