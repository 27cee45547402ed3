// The front-ends' own words: --help, -h and --version as the only argument print the usage or
// the version on standard output and exit 0; with anything beside them the arguments are the
// program's (or, for rupa-headless, its options' as before).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "support/commands.h"
#include "support/test_machine.h"

namespace {

// A file that cannot be opened comes back as an empty string, the same as an empty file. Binary
// mode keeps the bytes as the program wrote them, so the tests can compare whole messages up to
// the newline.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    // Stays -1 when the shell did not end by a normal exit. No exit status is negative, so such a
    // run fails every status check.
    int status = -1;
    std::string out, err;
};

// Both program and arguments go into a shell line as they stand: the caller quotes a path or a key
// list that must stay one word, while "--keys ESC -- 1 --help" is meant to split into five. The
// two output files are overwritten by each call, so one directory serves many runs, one after
// another.
Outcome run(const rupa_test::ScratchDirectory& directory, const std::string& program,
            const std::string& arguments) {
    const std::string out = directory.path() + "/out.txt", err = directory.path() + "/err.txt";
    // Input comes from /dev/null, so a program that reads it meets the end of file instead of
    // waiting for a person. One that still hangs is killed after 20 seconds, and a killed run
    // cannot give the 0, 1 or 2 that the tests expect.
    const std::string command = "cd " + rupa_test::shell_quoted(directory.path()) +
                                " && timeout -s KILL 20 " + program + " " + arguments +
                                " </dev/null >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    Outcome result;
    // std::system returns a wait status, not the exit code itself, so the code has to be taken out
    // with the macros before it is compared.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = read_all(out);
    result.err = read_all(err);
    return result;
}

// Swaps the last part of the path and keeps the slash: /b/rupa-headless with "rupa-play" gives
// /b/rupa-play. For a path without a slash, rfind gives npos, npos + 1 wraps to 0, and the bare
// name is left.
std::string beside_headless(const std::string& name) {
    const std::string headless = RUPA_HEADLESS_BIN;
    return headless.substr(0, headless.rfind('/') + 1) + name;
}

TEST(HostCommandLine, TheWordsAloneAreTheFrontEndsOwn) {
    struct Program {
        std::string name, path;
    };
    // Each path is ready for the shell line, quotes included, because run() adds none. rupa-play
    // is handed to sh, so it needs no execute permission of its own. The two front-ends below join
    // only when the build defines their paths.
    std::vector<Program> programs = {
        {"rupa-headless", rupa_test::shell_quoted(RUPA_HEADLESS_BIN)},
        {"rupa-play", "sh " + rupa_test::shell_quoted(beside_headless("rupa-play"))}};
#ifdef RUPA_TERMINAL_BIN
    programs.push_back({"rupa", rupa_test::shell_quoted(RUPA_TERMINAL_BIN)});
#endif
#ifdef RUPA_WINDOW_BIN
    programs.push_back({"rupa-window", rupa_test::shell_quoted(RUPA_WINDOW_BIN)});
#endif
    rupa_test::ScratchDirectory directory;
    for (const Program& p : programs) {
        for (const char* help : {"--help", "-h"}) {
            const Outcome r = run(directory, p.path, help);
            EXPECT_EQ(r.status, 0) << p.name << " " << help << ": " << r.err;
            // rfind with position 0 can match only at the start, so this means "begins with". The
            // space after the name matters: without it, "usage: rupa-play" would pass for rupa.
            EXPECT_EQ(r.out.rfind("usage: " + p.name + " ", 0), 0u) << p.name << " " << help;
            EXPECT_EQ(r.err, "") << p.name << " " << help;
        }
        const Outcome version = run(directory, p.path, "--version");
        EXPECT_EQ(version.status, 0) << p.name << ": " << version.err;
        // The whole output is compared, so a second line or a missing newline fails.
        EXPECT_EQ(version.out, p.name + " " + RUPA_VERSION + "\n");
        EXPECT_EQ(version.err, "") << p.name;
    }
}

// Beside another argument the words are what they were: the program's colour string and n, or
// an option rupa-headless does not know (usage on standard error, status 2).
TEST(HostCommandLine, WithOtherArgumentsTheWordsAreNoExceptions) {
    rupa_test::ScratchDirectory directory;
    // What follows "--" goes to the program, so --help is its second argument here. Status 1 tells
    // the program's refusal from the status 2 of an option rupa-headless rejects, and the empty
    // output shows that no usage was printed.
    const Outcome program =
        run(directory, rupa_test::shell_quoted(RUPA_HEADLESS_BIN), "--keys ESC -- 1 --help");
    EXPECT_EQ(program.status, 1) << program.err;
    EXPECT_EQ(program.out, "");
    const Outcome option =
        run(directory, rupa_test::shell_quoted(RUPA_HEADLESS_BIN), "--keys ESC --help");
    EXPECT_EQ(option.status, 2);
    EXPECT_EQ(option.err.rfind("usage: rupa-headless ", 0), 0u) << option.err;
    // --version is the program's only argument but not the only one on the command line, and the
    // latter is what counts.
    const Outcome colours =
        run(directory, rupa_test::shell_quoted(RUPA_HEADLESS_BIN), "--keys ESC -- --version");
    EXPECT_EQ(colours.status, 1) << "a colour string after --: " << colours.err;
}

// A key list rupa-headless cannot read is refused before the program starts (status 2), with
// a message that says what is wrong with the item: a pointer item needs X,Y.
TEST(HostCommandLine, AKeyListItemThatIsNoneSaysWhatIsWrong) {
    // Each text in says is searched for within standard error, so a row may give the full message
    // or just a telling piece. "DOWN MOVE:10" has a good item first and expects only the bad one
    // to be named. CLICKS:1,2 must be an unknown name, not a pointer item with a fault, so a name
    // that merely starts with CLICK is not enough.
    const struct {
        const char* keys;
        std::string says;
    } cases[] = {
        {"CLICK:abc,def",
         "rupa-headless: \"CLICK:abc,def\": a pointer item takes X,Y, two whole numbers in "
         "picture pixels with no space (as CLICK:320,200)\n"},
        {"DOWN MOVE:10", "rupa-headless: \"MOVE:10\": a pointer item takes X,Y"},
        {"RPRESS:1,2,3", "rupa-headless: \"RPRESS:1,2,3\": a pointer item takes X,Y"},
        {"RELEASE:", "(as RELEASE:320,200)"},
        {"WHEEL:2",
         "rupa-headless: \"WHEEL:2\": a wheel item is WHEEL:+1 (next page) or "
         "WHEEL:-1\n"},
        {"CLICKS:1,2", "rupa-headless: unknown key name: CLICKS:1,2\n"},
        {"FROB", "rupa-headless: unknown key name: FROB\n"},
    };
    rupa_test::ScratchDirectory directory;
    for (const auto& c : cases) {
        // The quotes keep a list with a space in it, such as DOWN MOVE:10, one argument to --keys.
        const Outcome r = run(directory, rupa_test::shell_quoted(RUPA_HEADLESS_BIN),
                              "--keys " + rupa_test::shell_quoted(c.keys));
        EXPECT_EQ(r.status, 2) << c.keys;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.keys << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.keys;
    }
}

// Calls host_word directly, without starting a process. The vectors have no closing null pointer,
// unlike the argv of main, so host_word has to stay within the count it is given.
TEST(HostCommandLine, OnlyTheExactWordsAlone) {
    const struct {
        std::vector<const char*> argv;
        host::HostWord word;
    } cases[] = {
        {{"rupa", "--help"}, host::HostWord::help},
        {{"rupa", "-h"}, host::HostWord::help},
        {{"rupa", "--version"}, host::HostWord::version},
        {{"rupa"}, host::HostWord::none},
        {{"rupa", "--HELP"}, host::HostWord::none},
        {{"rupa", "-help"}, host::HostWord::none},
        {{"rupa", "--help", "x"}, host::HostWord::none},
        {{"rupa", "1", "--version"}, host::HostWord::none},
        {{"rupa", "75640006304"}, host::HostWord::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::host_word(static_cast<int>(c.argv.size()), c.argv.data()), c.word)
            << c.argv.size() << " " << c.argv.back();
}

// The language: RUPA_LANG, then a leading --lang, which the front-end takes off the program's
// arguments; a value that names none keeps Japanese with one line on standard error.
TEST(HostCommandLine, TheLanguageIsChosenNeverGuessed) {
    // Each row gives the environment, the arguments before and after the call, the language chosen
    // and whether a line was printed. A --lang without a value still overrides RUPA_LANG=en: it is
    // taken off, reported, and leaves Japanese. An empty RUPA_LANG counts as no choice and is not
    // reported.
    const struct {
        const char* environment;  // nullptr: unset
        std::vector<std::string> arguments, left;
        Language language;
        bool said;
    } cases[] = {
        {nullptr, {"75640006304"}, {"75640006304"}, Language::japanese, false},
        {"en", {"75640006304"}, {"75640006304"}, Language::english, false},
        {"ja",
         {"--lang", "en", "1", "75640006304"},
         {"1", "75640006304"},
         Language::english,
         false},
        {"en", {"--lang=ja"}, {}, Language::japanese, false},
        {nullptr, {"--lang", "fr", "75640006304"}, {"75640006304"}, Language::japanese, true},
        {"de", {"75640006304"}, {"75640006304"}, Language::japanese, true},
        {"en", {"--lang"}, {}, Language::japanese, true},
        // Only in front of the program's own: later it is the program's argument.
        {nullptr, {"1", "--lang", "en"}, {"1", "--lang", "en"}, Language::japanese, false},
        {"", {}, {}, Language::japanese, false},
    };
    for (const auto& c : cases) {
        // The variable belongs to the whole test process, so each row sets or clears it; otherwise
        // a row with nullptr would see the value of the row before.
        if (c.environment != nullptr)
            setenv("RUPA_LANG", c.environment, 1);
        else
            unsetenv("RUPA_LANG");
        // take_settings removes what it uses from the list it is given, so it gets a copy; the
        // row's own list is still needed for the failure text.
        std::vector<std::string> arguments = c.arguments;
        testing::internal::CaptureStderr();
        const Settings settings = host::take_settings(arguments, "rupa");
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string name = std::string(c.environment ? c.environment : "-") + " " +
                                 (c.arguments.empty() ? "" : c.arguments[0]);
        EXPECT_EQ(arguments, c.left) << name;
        EXPECT_EQ(settings.language, c.language) << name;
        EXPECT_EQ(!said.empty(), c.said) << name << ": " << said;
        if (c.said) {
            EXPECT_EQ(said.rfind("rupa: ", 0), 0u) << said;
            EXPECT_NE(said.find("ja (Japanese, the default) or en (English)"), std::string::npos);
        }
    }
    // Later tests in this process, and the programs they start, would inherit the last row's
    // value.
    unsetenv("RUPA_LANG");
}

}  // namespace
