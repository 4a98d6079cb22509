/*
 * Turns the arguments into a filled-in Options, or into a text and an exit status when nothing is
 * to run. One table of options drives both halves: helpText prints it, and parseCommandLine looks
 * names up in it to learn whether a value belongs to them. Parsing first gathers the given values
 * per option, then answers help and version, then checks values by their rules before the
 * conversions, which dereference their results without a test. A refusal returns at once, so the
 * user reads about the first problem found.
 */
#include "host/cli/command_line.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "host/player/keys.hpp"
#include "host/player/option_values.hpp"
#include "host/player/player_state.hpp"
#include "host/player/scaling.hpp"
#include "host/player/video_size.hpp"

namespace host {

namespace {

// The longest line, its newline not counted. With descriptions from column 24 that leaves 55
// characters a line; a longer single word is put out whole.
constexpr size_t kHelpWidth = 79;
constexpr size_t kHelpColumn = 24;  // where the descriptions begin, as in the keys' table

// Tells the parser whether to read a value and whether a second use is refused. Nothing also
// refuses a value joined on with an equals sign.
enum class Takes { Nothing, Value, Values };  // Values: the option may repeat

// The fields value and takes have to agree: the help goes by value being null, the parser by takes
// alone.
struct OptionSpec {
  const char* name;   // without the dashes
  const char* value;  // the value's name in the help; null for a flag
  Takes takes;
  std::string help;
};

std::string ticksRange() {
  return "0 to " + std::to_string(kShowEndTicks) + ", the show's end";
}

std::string sizeText(VideoSize s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// %g drops trailing zeros, so -3.0 reads "-3" where std::to_string would give "-3.000000". Its
// longest results, such as "-1.23457e-308", fit the 16 bytes with their terminator.
std::string decibels(double value) {
  char text[16];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The table is built on the first call and never altered, so pointers to its entries stay good for
// the whole run and can serve as an option's identity. The order here is the order in the help.
const std::vector<OptionSpec>& optionSpecs() {
  static const std::vector<OptionSpec> specs = [] {
    // Descriptions that quote this object follow a change of its defaults by themselves. Limits
    // and defaults typed into the text, such as the 1 to 16 of scale, have to be edited in step
    // with the code that applies them.
    const Options defaults;
    return std::vector<OptionSpec>{
        {"dir", "DIR", Takes::Value,
         "the demo's current directory, which must hold its data files (they are read there, "
         "the module and scratch files written there); default: the current directory when it "
         "holds the data files, else a private copy of the built-in ones, removed afterwards"},
        {"headless", nullptr, Takes::Nothing,
         "no window and no sound device: simulated time, as fast as the host allows"},
        {"seed", "N", Takes::Value,
         "fixes the time of day the demo reads, so every run is the same (0 to 4294967295; "
         "default: the host's time of day)"},
        {"shot", "TICKS:FILE", Takes::Values,
         "saves the first frame shown once the demo clock reached TICKS (" + ticksRange() +
             ") as an indexed PNG; may repeat"},
        {"frames", "DIR", Takes::Value,
         "saves every frame shown as an indexed PNG in DIR (000000.png on), a new or an empty "
         "directory"},
        {"replace-frames", nullptr, Takes::Nothing,
         "lets --frames go into a directory that holds only frames (NNNNNN.png) of an "
         "earlier run: all of them are replaced or removed"},
        {"wav", "FILE", Takes::Value, "writes the card's audio output"},
        {"music-trace", "FILE", Takes::Value, "writes one line per replay tick"},
        {"video", "FILE", Takes::Value,
         "writes the whole run as an MP4 video with sound, to post as it is: H.264 and AAC, "
         "the sound brought to " +
             decibels(kPostedLoudness) + " LUFS by one gain, tagged with the show's name"},
        {"video-size", "WxH", Takes::Value,
         "the frame of --video: 1440x1080 or 2880x2160, square pixels sharp-scaled, or "
         "640x400, 5:6 pixels shown at 4:3 (default: " +
             sizeText(defaults.videoFormat.size) + ")"},
        {"video-rate", "RATE", Takes::Value,
         "frames a second of --video: 60, 50 or 30, each the frame on the screen at its "
         "moment, or native, the display's own 70.086 (default: " +
             std::string(videoRateName(defaults.videoFormat.rate)) + ")"},
        {"video-exact", nullptr, Takes::Nothing,
         "makes --video the archival form instead: the screen's own frames at 640x400 and "
         "70.086 frames a second, the card's sound as it was"},
        {"esc-at", "TICKS", Takes::Value,
         "holds Esc down from that clock tick on (" + ticksRange() +
             "; at or after the --start point)"},
        {"start", "SECONDS", Takes::Value,
         "runs ahead in simulated time, then plays from there (decimal, 0 to " +
             std::to_string(static_cast<int>(kShowSeconds)) +
             "; rounded up to whole clock ticks; default: 0)"},
        {"gus", "BASE|none", Takes::Value,
         "where the emulated card answers (210 to 270 in steps of 10, hex), or none for no "
         "card (default: the base in ULTRASND, else 220)"},
        {"fullscreen", nullptr, Takes::Nothing, "starts the window in fullscreen"},
        {"exit-at-end", nullptr, Takes::Nothing,
         "the window closes 1.5 s after the closing line (default: it stays on the closing "
         "screen, Home plays again, Q quits)"},
        {"scale", "N", Takes::Value,
         "window size as a multiple of 320 x 240 (1 to 16; default: the largest that takes at "
         "most four fifths of the screen)"},
        {"scaling", "MODE", Takes::Value,
         "how the window enlarges the picture: sharp (even pixels at any size), integer "
         "(whole factors only) or nearest (default: " +
             std::string(scalingName(defaults.scaling)) + ")"},
        {"help", nullptr, Takes::Nothing, "prints this help and exits"},
        {"version", nullptr, Takes::Nothing, "prints plim's version and exits"},
    };
  }();
  return specs;
}

// The whole name must match; abbreviations are not found. Null means there is no such option.
const OptionSpec* findSpec(std::string_view name) {
  for (const OptionSpec& s : optionSpecs())
    if (name == s.name) return &s;
  return nullptr;
}

// Appends `text` wrapped at word boundaries, each line beginning at `column` (the first line
// goes on after `line` when it ends before that column, else on a line of its own).
void appendWrapped(std::string& out, std::string line, const std::string& text, size_t column) {
  // At least one blank must part the name from its description: a name of 23 characters stays on
  // the line, one of 24 gets a line to itself.
  if (line.size() + 1 > column) {
    out += line + "\n";
    line.clear();
  }
  // Pads a short name up to the column, or makes a line of blanks when the name was just written
  // out above.
  line.resize(column, ' ');
  size_t pos = 0, lineStart = line.size();
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    // The last word has no blank after it; pos then becomes one more than the text's size, which
    // ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, end - pos);
    // The 1 counts the blank before the word: a line of 70 characters takes a word of 8 (79 in
    // all) but not one of 9. A line without a word yet is not broken, else an overlong word would
    // leave an empty line above it.
    if (line.size() > lineStart && line.size() + 1 + word.size() > kHelpWidth) {
      out += line + "\n";
      line.assign(column, ' ');
    }
    // Two blanks in a row in the text give an empty word between them; looking at the last
    // character keeps the output to one blank.
    if (line.size() > lineStart && line.back() != ' ') line += ' ';
    if (line.size() == lineStart && lineStart < column) line.resize(column, ' ');
    line += word;
    lineStart = column;
    pos = end + 1;
  }
  // The loop writes a line only when the next word overflows it, so the last one is still pending
  // here. An empty text leaves just the padded name.
  out += line + "\n";
}

std::filesystem::path fromStart(std::string_view path) {
  // Paths on the command line are taken relative to where plim was started (as given when
  // that directory is gone: the checks before the show then say what is wrong).
  std::error_code ec;
  // Only joins the current directory to a relative path; the path need not exist, and the result
  // no longer depends on later changes of the working directory. The error code form reports a
  // failure without throwing.
  auto absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
  return ec ? std::filesystem::path(path) : absolute;
}

// The result's run stays false, so a caller prints the text and exits instead of starting the
// show.
CommandLine usage(const std::string& message) {
  CommandLine c;
  c.status = kUsageError;
  c.text = "plim: " + message + "\nusage: plim [options]; see plim --help\n";
  return c;
}

// The option's value checked by its rule: the usage error, or nothing when it is taken.
std::optional<CommandLine> refused(std::string_view option, std::string_view value) {
  // An empty text from valueError means the value is accepted; otherwise it becomes the rest of a
  // sentence that begins with the option's name.
  std::string e = valueError(option, value);
  if (e.empty()) return std::nullopt;
  return usage("--" + std::string(option) + " " + e);
}

}  // namespace

// Options and exit statuses go through appendWrapped with the same column, so their descriptions
// line up. The texts for the parts and the keys are appended as they come.
std::string helpText() {
  std::string out =
      "plim: the demo on its own emulated PC\n"
      "\n"
      "usage: plim [options]\n"
      "\n"
      "options:\n";
  for (const OptionSpec& s : optionSpecs())
    appendWrapped(out, "  --" + std::string(s.name) + (s.value ? std::string(" ") + s.value : ""),
                  s.help, kHelpColumn);
  out += "\nthe show's parts:\n" + partsHelpText();
  out += "\nkeys in the window:\n" + keyHelpText(host::kWindow);
  out += "\nexit statuses:\n";
  // Statuses with a named constant are printed from it, so a renumbered one shows up here by
  // itself; those given as plain text have to be kept right by hand.
  const std::pair<std::string, std::string> lines[] = {
      {"0", "the show ran to its end and every output is new"},
      {std::to_string(kShotNotTaken),
       "the show ran, but a --shot's clock tick was never reached (the other outputs are new)"},
      {"2, 100, ...",
       "the demo's run-time error (2: a file is missing, 100: a file is too short); no output "
       "is written"},
      {std::to_string(kUsageError),
       "a bad option or value, or a --dir that does not exist or holds none of the data "
       "files; nothing runs"},
      {std::to_string(kUnreadableData),
       "a data file in the demo's directory cannot be read (it is named, with the reason); "
       "nothing runs"},
      {std::to_string(kNoDisplay),
       "no display for the window (--headless renders instead), or it went away"},
      {std::to_string(kCannotCreate),
       "an output or the demo's directory cannot be written: no output was written and every "
       "earlier file is as it was"},
      {std::to_string(kPartlyWritten),
       "renaming the outputs failed half way and a name could not be put back: the message "
       "names each"},
      {std::to_string(kDirectoryBusy),
       "another plim run holds the demo's directory (it is named); nothing was touched"},
      {"128 + N",
       "ended by signal N (130: Ctrl+C, 129: a closed terminal): no output was written, "
       "temporary files removed"},
  };
  for (const auto& [status, what] : lines) appendWrapped(out, "  " + status, what, kHelpColumn);
  return out;
}

CommandLine parseCommandLine(std::span<const std::string_view> args, std::string_view program,
                             const char* ultrasnd) {
  // Each option's values in order, as given.
  std::vector<std::pair<const OptionSpec*, std::vector<std::string_view>>> given;
  // Compares addresses, not names, which works because findSpec hands out pointers into the one
  // table. Null means the option was not given, while a given flag has an entry with an empty
  // list.
  auto valuesOf = [&](const OptionSpec* option) -> std::vector<std::string_view>* {
    for (auto& [s, values] : given)
      if (s == option) return &values;
    return nullptr;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // The one short form, rewritten first so that the rest of the loop knows only long names.
    if (arg == "-h") arg = "--help";
    // The size test also turns away a bare "--", which has no name after its dashes.
    if (arg.size() < 3 || !arg.starts_with("--"))
      return usage("plim takes options only, got \"" + std::string(arg) + "\"");
    std::string_view name = arg.substr(2);
    std::optional<std::string_view> value;
    // Only the first equals sign splits, so "--wav=a=b.wav" gives the name "wav" and the value
    // "a=b.wav". With "--wav=" the value is present but empty, which is not the same as absent.
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const OptionSpec* option = findSpec(name);
    if (!option) return usage("there is no option --" + std::string(name));
    if (option->takes == Takes::Nothing && value)
      return usage("--" + std::string(name) + " takes no value, got \"" + std::string(*value) +
                   "\"");
    if (option->takes != Takes::Nothing && !value) {
      if (i + 1 == args.size()) return usage("--" + std::string(name) + " wants a value");
      // The next argument is the value whatever it looks like, even with leading dashes; stepping
      // i keeps the loop from reading it again as an option.
      value = args[++i];
    }
    auto* values = valuesOf(option);
    // Flags are held to this as well: a second --headless is refused, while a second --shot adds
    // to the first one's list.
    if (values && option->takes != Takes::Values)
      return usage("--" + std::string(name) + " is given twice; give it once");
    // The pointer leads into the vector given and would dangle once a later emplace_back moves its
    // elements, so it is looked up afresh for each argument.
    if (!values) values = &given.emplace_back(option, std::vector<std::string_view>{}).second;
    if (value) {
      // Given but empty is refused, never taken as "not given".
      if (value->empty())
        return usage("--" + std::string(name) + " wants a value, got an empty one");
      values->push_back(*value);
    }
  }
  // A name that is not in the table gives null from findSpec and so reads as not given; a
  // misspelling here raises no error.
  auto has = [&](const char* name) { return valuesOf(findSpec(name)) != nullptr; };
  // The one value of an option given once.
  auto one = [&](const char* name) -> std::optional<std::string_view> {
    // Meant for options that take a value: their entry holds at least one by now, whereas a flag's
    // list is empty and has no front.
    auto* v = valuesOf(findSpec(name));
    if (!v) return std::nullopt;
    return v->front();
  };

  // Comes after the whole line was read but before values are checked: "--help --seed=x" prints
  // the help, "--help --bogus" is an error. Help wins over version when both are given.
  if (has("help")) {
    CommandLine c;
    c.text = helpText();
    return c;
  }
  if (has("version")) {
    CommandLine c;
    c.text = "plim " PLIM_VERSION "\n";
    return c;
  }

  CommandLine c;
  // Set early without harm to the refusals below, since they return a new CommandLine from usage
  // instead of this one.
  c.run = true;
  Options& o = c.options;
  if (!program.empty()) o.program = std::string(program);
  o.headless = has("headless");
  o.fullscreen = has("fullscreen");
  o.exitAtEnd = has("exit-at-end");
  o.replaceFrames = has("replace-frames");
  if (o.replaceFrames && !has("frames")) return usage("--replace-frames goes with --frames DIR");
  // An option converted below with a dereferenced result must be named here, or a bad value would
  // dereference an empty one. The shots are checked in their own loop because they may repeat.
  for (const char* name :
       {"seed", "esc-at", "start", "gus", "scale", "scaling", "video-size", "video-rate"})
    if (auto v = one(name))
      if (auto e = refused(name, *v)) return *e;
  // The upper bound given to parseWhole keeps the number within the type it is cast to.
  if (auto v = one("seed")) o.seed = static_cast<uint32_t>(*parseWhole(*v, UINT32_MAX));
  if (auto v = one("esc-at")) o.escAt = static_cast<uint32_t>(*parseWhole(*v, kShowEndTicks));
  if (auto v = one("start")) o.start = *parseSeconds(*v);
  if (auto v = one("scale")) o.scale = static_cast<int>(*parseWhole(*v, 16));
  if (auto v = one("scaling")) o.scaling = *parseScaling(*v);
  // Refusing size and rate here keeps the two lines after this block from changing parts of the
  // exact format.
  if (has("video-exact")) {
    for (const char* name : {"video-size", "video-rate"})
      if (has(name))
        return usage("--video-exact is 640x400 at the display's rate; give it without --" +
                     std::string(name));
    o.videoFormat = kExactVideo;
  }
  // Size and rate are set separately, so giving one leaves the other at its default.
  if (auto v = one("video-size")) o.videoFormat.size = *parseVideoSize(*v);
  if (auto v = one("video-rate")) o.videoFormat.rate = *parseVideoRate(*v);
  if (auto v = one("gus")) {
    // An empty gusBase stands for no card, so "none" must be kept apart from leaving the option
    // out, which picks a base further down.
    if (*v == "none") {
      o.gusBase.reset();
    } else {
      o.gusBase = *parseGusBase(*v);
    }
  } else {
    // As a real card's software does: the base in ULTRASND, else 220h.
    o.gusBase = gusBaseFromUltrasnd(ultrasnd).value_or(0x220);
  }
  if (auto v = one("dir")) {
    o.dir = fromStart(*v);
    // Records that the directory was the user's choice, apart from the path itself.
    o.dirGiven = true;
  }
  if (auto* shots = valuesOf(findSpec("shot")))
    for (std::string_view s : *shots) {
      if (auto e = refused("shot", s)) return *e;
      // The first colon ends the tick, so a file name may hold more of them: "700:a:b.png" is tick
      // 700 and the file "a:b.png".
      size_t colon = s.find(':');
      o.shots.push_back({static_cast<uint32_t>(*parseWhole(s.substr(0, colon), kShowEndTicks)),
                         fromStart(s.substr(colon + 1))});
    }
  if (auto v = one("frames")) {
    // "DIR/" and "DIR/." name DIR itself.
    auto d = fromStart(*v);
    // "/x/out/./" loses its empty last part, then the dot, and ends as "/x/out". The root is its
    // own parent, so without the has_relative_path test "/" would loop for ever.
    while (d.has_relative_path() && (d.filename().empty() || d.filename() == "."))
      d = d.parent_path();
    o.framesDir = d;
  }
  if (auto v = one("wav")) o.wav = fromStart(*v);
  if (auto v = one("music-trace")) o.musicTrace = fromStart(*v);
  if (auto v = one("video")) o.video = fromStart(*v);

  // Esc held from a tick before the play point would end the show before anything is played.
  if (o.escAt && *o.escAt < startTicksOf(o.start))
    return usage("--esc-at " + std::to_string(*o.escAt) + " comes before the --start point (" +
                 std::string(*one("start")) + " s is clock tick " +
                 std::to_string(startTicksOf(o.start)) +
                 "): the show would end before it is played; give --esc-at " +
                 std::to_string(startTicksOf(o.start)) + " or later");
  return c;
}

}  // namespace host
