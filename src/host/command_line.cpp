/*
 * Settles what belongs to the front-end before the program sees its arguments. answer_host_word
 * deals with a lone help or version word and gives the exit status. take_settings reads the
 * environment first and then strips leading options off the list, so a later --lang replaces what
 * RUPA_LANG chose. Language values from both sources go through choose_language, which reports a
 * bad one and falls back to Japanese.
 */
#include "host/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

HostWord host_word(int argc, const char* const* argv) {
    // An argc of 2 is the program name and one argument, so "--help x" is left to the program.
    if (argc != 2 || argv[1] == nullptr) return HostWord::none;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)
        return HostWord::help;
    if (std::strcmp(argv[1], "--version") == 0) return HostWord::version;
    return HostWord::none;
}

std::string version_line(const char* name) {
    return std::string(name) + " " + RUPA_VERSION + "\n";
}

std::optional<int> answer_host_word(int argc, const char* const* argv, const char* name,
                                    const char* usage) {
    switch (host_word(argc, argv)) {
        case HostWord::help:
            std::fputs(usage, stdout);
            break;
        case HostWord::version:
            std::fputs(version_line(name).c_str(), stdout);
            break;
        case HostWord::none:
            return std::nullopt;
    }
    // Buffered output can fail as late as the flush, so a full disk still gives status 1.
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

namespace {
bool apply_language(const std::string& value, Settings& settings) {
    if (value == "ja") {
        settings.language = Language::japanese;
    } else if (value == "en") {
        settings.language = Language::english;
    } else {
        return false;
    }
    return true;
}
}  // namespace

void choose_language(const std::string& value, const char* name, const char* where,
                     Settings& settings) {
    if (apply_language(value, settings)) return;
    // Set outright because English may already be in force: RUPA_LANG=en followed by --lang fr
    // plays in Japanese.
    settings.language = Language::japanese;
    std::fprintf(stderr,
                 "%s: %s \"%s\" names no language: ja (Japanese, the default) or en (English); "
                 "playing in Japanese\n",
                 name, where, value.c_str());
}

Settings environment_settings(const char* name) {
    Settings settings;
    const char* language = std::getenv("RUPA_LANG");
    if (language != nullptr && *language != '\0')
        choose_language(language, name, "RUPA_LANG", settings);
    const char* assist = std::getenv("RUPA_ASSIST");
    // Nothing but the exact text "1" switches it on; "yes" or "01" leaves it off.
    settings.assist = assist != nullptr && std::strcmp(assist, "1") == 0;
    return settings;
}

Settings take_settings(std::vector<std::string>& arguments, const char* name) {
    Settings settings = environment_settings(name);
    while (!arguments.empty()) {
        if (arguments[0] == "--lang") {
            choose_language(arguments.size() >= 2 ? arguments[1] : "", name, "--lang", settings);
            // A --lang at the end has no value after it, so one argument is erased instead of two.
            arguments.erase(arguments.begin(), arguments.begin() + (arguments.size() >= 2 ? 2 : 1));
        } else if (arguments[0].rfind("--lang=", 0) == 0) {
            choose_language(arguments[0].substr(7), name, "--lang", settings);
            arguments.erase(arguments.begin());
        } else if (arguments[0] == "--assist") {
            settings.assist = true;
            arguments.erase(arguments.begin());
        } else {
            break;
        }
    }
    return settings;
}

}  // namespace host
