// The player state and the tables as JSON text, for a front end in another language (the
// page's plim.js reads them through web_main.cpp's exported functions).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/player/player_state.hpp"

namespace host {

// A JSON string literal of the text (quotes, backslashes and control characters escaped).
std::string jsonString(std::string_view text);

// The view: {"phase":"playing","paused":false,"seeking":false,"runningAhead":false,
// "showOneFrame":false,"help":false,"about":false,"volume":100,"muted":false,"level":100,
// "position":{"tick":546,"seconds":30,"place":"story"},"shown":{"tick":546,"place":"story"},
// "readout":"0:30 / 2:05 · story","title":"story","message":{"text":"paused","atMs":10000,
// "lifeMs":1500},"endHint":"","revision":7}
std::string viewJson(const PlayerState& player);

// Effects: [{"kind":"restart","tick":1038,"step":"bump map","newRun":false},
// {"kind":"paused","value":1},{"kind":"volume","value":70},{"kind":"pcKey","value":1},
// {"kind":"startSound"},{"kind":"fullscreen"},{"kind":"screenshot"},{"kind":"quit"}].
// `newRun`: the session had ended, so the front end starts a new run for the restart.
struct PlayedEffect {
  Effect effect;
  bool newRun = false;
};
std::string effectsJson(const std::vector<PlayedEffect>& effects);

// The tables, once: {"ticksPerSecond":18.2,"endTick":2275,"end":"2:05",
// "steps":[{"name":"start-up","place":"start","startsPart":false,"firstTick":0},...],
// "parts":[{"name":"object","step":3,"firstTick":0,"seconds":0,"time":"0:00"},...],
// "marks":[{"tick":255,"seconds":14.01,"what":"\"quib\"","part":false},...],
// "runtimeErrors":[{"status":2,"words":"a data file is missing"},...],
// "keys":[{"keys":"Space","what":"pause / go on","action":"pause"},...]} (the front end's keys).
std::string tablesJson(Front front);

// The action's name in the JSON ("pause", "nextPart", ...; "none" for None).
std::string_view actionName(Action action);

}  // namespace host
