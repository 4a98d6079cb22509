// plim's command line: the arguments to the options of a run, or to what plim prints instead
// (the help, the version, or what is wrong with them) and its exit status. In-process, so that
// the rules are tested as a table of cases.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "host/player/options.hpp"

namespace host {

struct CommandLine {
  bool run = false;  // run the show with `options`; else print `text` and exit with `status`
  Options options;
  int status = 0;    // 0 for --help and --version, kUsageError for a bad command line
  std::string text;  // --help, --version: for stdout; a bad command line: for stderr
};

// `args` are the arguments after the program's name; `program` is how plim was started (argv[0])
// and `ultrasnd` the environment's ULTRASND (the card's base when --gus is not given), or null.
// Paths are taken relative to the current directory (as given when it is gone).
CommandLine parseCommandLine(std::span<const std::string_view> args, std::string_view program,
                             const char* ultrasnd);

// The text of --help: every option with its values and default, the window's keys and the exit
// statuses, wrapped to 80 columns.
std::string helpText();

}  // namespace host
