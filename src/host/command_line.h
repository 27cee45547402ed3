// The front-ends' own words on the command line. Every argument is the program's, save one:
// --help, -h or --version as the only argument, which no colour string can mean, asks the
// front-end itself for its usage or its version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/settings.h"

namespace host {

enum class HostWord : uint8_t { none, help, version };
HostWord host_word(int argc, const char* const* argv);
// "NAME VERSION" and a newline.
std::string version_line(const char* name);
// Answers the front-end's word on standard output (the usage given, or the version line): the
// status to exit with (0, or 1 when the output could not be written), nothing when there was
// no word and the arguments are the program's.
std::optional<int> answer_host_word(int argc, const char* const* argv, const char* name,
                                    const char* usage);

// The player's choices for the program, from the front-end's options and the environment:
// RUPA_LANG=ja|en and RUPA_ASSIST=1, then the leading --lang ja|en (or --lang=en) and
// --assist, which are taken off `arguments` (those after the front-end's own name). A value
// that names no language is said on standard error, under the front-end's name, and the
// default kept.
Settings take_settings(std::vector<std::string>& arguments, const char* name);
// The settings of the environment alone (RUPA_LANG, RUPA_ASSIST), said as take_settings
// says them.
Settings environment_settings(const char* name);
// One language's value, from `where` (an option, a variable): the default and a line on
// standard error when it names none.
void choose_language(const std::string& value, const char* name, const char* where,
                     Settings& settings);

// The keys of the PC-98 that the help screen names, as the front-ends' keys: for a legend
// beside the picture, never inside it.
inline constexpr const char* key_legend =
    "INS Insert, DEL Delete, ROLL UP Page Down, ROLL DOWN Page Up, HELP End or F1";

// After a run with no arguments: every colour was the attribute table's black.
inline constexpr const char* no_colours_note =
    "every colour was black because no colour string was given; try rupa-play, or "
    "rupa 75640006304";

}  // namespace host
