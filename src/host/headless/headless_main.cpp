// rupa-headless: runs the program with a scripted list of keys and a fixed clock, and writes
// what the machine shows, for tests, scripts and screenshots. Never touches a terminal.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/key_names.h"
#include "host/screen_dump.h"
#include "host/scripted_host.h"
#include "platform/machine.h"
#include "platform/time_of_day.h"

#ifdef RUPA_HAVE_PICTURE
#include "host/picture/compositor.h"
#include "host/picture/fonts.h"
#include "host/picture/png_writer.h"
#endif

namespace {

// Returned in place of the program's own status when the script ends while the program still waits
// for a key.
constexpr int keys_ran_out_status = 124;
constexpr int usage_status = 2;
constexpr int no_fonts_status = 3;

struct Options {
    std::string keys;
    int start_seconds = host::scripted_start_seconds;
    std::string text_file, attr_file, planes_file, state_file, png_file;
    // Element 0 is the program's name; main appends the command line's remaining arguments after
    // it.
    std::vector<std::string> program_arguments{"RUPA.EXE"};
    Settings settings;
};

// The picture as the PC-98 shows it, written as PNG. The fonts are read when the first
// picture is wanted, so that runs without pictures never need them.
class Screenshots {
  public:
    // False, with the reason printed once, when there are no fonts to draw the text with.
    bool ready() {
#ifdef RUPA_HAVE_PICTURE
        if (compositor_) return true;
        // A failure sticks: later calls return at once without looking for the fonts again.
        if (failed_) return false;
        try {
            fonts_ = std::make_unique<host::Fonts>();
            compositor_ = std::make_unique<host::Compositor>(*fonts_);
            return true;
        } catch (const std::runtime_error& error) {
            std::fprintf(stderr, "rupa-headless: %s\n", error.what());
            failed_ = true;
        }
#endif
        return false;
    }

    void write([[maybe_unused]] const std::string& path) {
#ifdef RUPA_HAVE_PICTURE
        if (path.empty() || !ready()) return;
        const platform::Machine& machine = platform::machine();
        // One compositor serves the whole run, so each picture after the first recomposes just
        // what changed since the one before.
        compositor_->update(machine.text, machine.graphics);
        if (!host::write_png(path, compositor_->picture()))
            std::fprintf(stderr, "rupa-headless: cannot write %s\n", path.c_str());
#endif
    }

  private:
#ifdef RUPA_HAVE_PICTURE
    // Declared before compositor_, which keeps a reference to the fonts: members are destroyed in
    // reverse order, so the compositor goes first.
    std::unique_ptr<host::Fonts> fonts_;
    std::unique_ptr<host::Compositor> compositor_;
    bool failed_ = false;
#endif
};

// The dumps the options ask for, or with a prefix the screen dumps of a SNAP (its picture
// too, where pictures are built).
void write_dumps(const Options& options, Screenshots& screenshots, const std::string& prefix = {}) {
    // An empty file name means the dump was not asked for. A failed write is reported, but the
    // other dumps still follow and the exit status stays as it was.
    auto dump = [&](const std::string& file, const std::string& bytes) {
        if (!file.empty() && !host::write_file(file, bytes))
            std::fprintf(stderr, "rupa-headless: cannot write %s\n", file.c_str());
    };
    // A prefix of "a" gives a.txt, a.attr, a.planes and, with pictures built, a.png; the state
    // dump belongs to the end of the run alone.
    if (!prefix.empty()) {
        dump(prefix + ".txt", host::text_dump());
        dump(prefix + ".attr", host::attribute_dump());
        dump(prefix + ".planes", host::planes_dump());
        screenshots.write(prefix + ".png");
        return;
    }
    dump(options.text_file, host::text_dump());
    dump(options.attr_file, host::attribute_dump());
    dump(options.planes_file, host::planes_dump());
    dump(options.state_file, host::state_dump());
    screenshots.write(options.png_file);
}

constexpr const char* usage_text =
    "usage: rupa-headless [--keys \"K1 K2 ...\"] [--time HH:MM:SS] [--text FILE]\n"
    "                     [--attr FILE] [--planes FILE] [--state FILE] [--png FILE]\n"
    "                     [--lang ja|en] [--assist] [--] [ARGS...]\n";

void usage() {
    std::fputs(usage_text, stderr);
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before the option loop, which knows neither --help nor --version and would answer them
    // with the usage status.
    if (const std::optional<int> status =
            host::answer_host_word(argc, argv, "rupa-headless", usage_text))
        return *status;
    Options options;
    // The environment is read first so that --lang and --assist below can override it.
    options.settings = host::environment_settings("rupa-headless");
    // Shared by both loops: the first stops at the program's first argument and the second carries
    // on from there.
    int i = 1;
    for (; i < argc; ++i) {
        const std::string option = argv[i];
        // Takes the following argument as the option's value and moves i past it; false at the end
        // of the line. The value is not examined, so "--keys --text" makes "--text" the key list.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (option == "--") {
            // Steps over the "--" itself, so that what follows reaches the program even if it
            // begins with dashes.
            ++i;
            break;
        }
        // The first word without leading dashes ends the front-end's options; an option written
        // after it goes to the program.
        if (option.rfind("--", 0) != 0) break;
        std::string time_text;
        bool ok = true;
        if (option == "--keys")
            ok = value(options.keys);
        else if (option == "--text")
            ok = value(options.text_file);
        else if (option == "--attr")
            ok = value(options.attr_file);
        else if (option == "--planes")
            ok = value(options.planes_file);
        else if (option == "--state")
            ok = value(options.state_file);
#ifdef RUPA_HAVE_PICTURE
        else if (option == "--png")
            ok = value(options.png_file);
#endif
        else if (option == "--lang") {
            std::string language;
            ok = value(language);
            // An unknown language is no usage error: it is reported and the run goes on in
            // Japanese.
            if (ok) host::choose_language(language, "rupa-headless", "--lang", options.settings);
        } else if (option == "--assist") {
            options.settings.assist = true;
        } else if (option == "--time") {
            // A missing value and a time that does not parse both end as nullopt, and so as a
            // usage error.
            const std::optional<int> seconds =
                value(time_text) ? platform::parse_time_of_day(time_text) : std::nullopt;
            ok = seconds.has_value();
            if (ok) options.start_seconds = *seconds;
        } else
            ok = false;
        if (!ok) {
            usage();
            return usage_status;
        }
    }
    for (; i < argc; ++i) options.program_arguments.emplace_back(argv[i]);

    std::vector<host::ScriptItem> script;
    try {
        // The whole list is parsed before the program starts, so a bad name near its end stops the
        // run before anything is dumped.
        script = host::parse_key_list(options.keys);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "rupa-headless: %s\n", error.what());
        return usage_status;
    }

    Screenshots screenshots;
    // A picture asked for by name must not go missing at the end of a long run.
    if (!options.png_file.empty() && !screenshots.ready()) return no_fonts_status;
    host::ScriptedHost::Hooks hooks;
    // Holds references to options and screenshots, which are declared before the host and so
    // outlive it.
    hooks.at_snap = [&](const std::string& name) { write_dumps(options, screenshots, name); };
    host::ScriptedHost headless(std::move(script), std::move(hooks));
    const host::ScriptedRun run = host::run_scripted(headless, options.program_arguments,
                                                     options.start_seconds, options.settings);
    // Written before run.stopped is looked at, so a run whose keys ran out still leaves its last
    // screen to examine.
    write_dumps(options, screenshots);
    if (run.stopped) {
        std::fprintf(stderr, "rupa-headless: the keys ran out while the program waited for one\n");
        return keys_ran_out_status;
    }
    return run.status;
}
