// The order of the layers, read from the sources: no folder of the system includes a higher
// one, none includes a host or rurtool, and no module (a file pair) reaches itself again
// through its includes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lowest first. A folder may include its own and lower ones only. text (the Shift-JIS rules)
// and solver (the standard library alone) sit under everything, the platform included.
const std::vector<std::string> system_order = {"text", "solver", "platform", "state",
                                               "pc98", "clock",  "files",    "app"};
// Above every system folder; they may include any of them.
const std::set<std::string> top_folders = {"host", "rurtool"};

int rank_of(const std::string& folder) {
    for (std::size_t i = 0; i < system_order.size(); ++i)
        if (system_order[i] == folder) return static_cast<int>(i);
    if (top_folders.count(folder) != 0) return static_cast<int>(system_order.size());
    return -1;
}

struct Include {
    std::string from;  // path under src/, "app/entry.cpp"
    std::string to;    // as written, "pc98/console.h"
    int line = 0;
};

std::vector<Include> project_includes(const fs::path& source_root) {
    static const std::regex include_line(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<Include> found;
    for (const auto& entry : fs::recursive_directory_iterator(source_root)) {
        if (!entry.is_regular_file()) continue;
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp") continue;
        std::ifstream in(entry.path());
        std::string text;
        int line = 0;
        while (std::getline(in, text)) {
            ++line;
            std::smatch match;
            if (std::regex_search(text, match, include_line))
                found.push_back({fs::relative(entry.path(), source_root).generic_string(),
                                 match[1].str(), line});
        }
    }
    return found;
}

std::string top_folder(const std::string& path) {
    return path.substr(0, path.find('/'));
}

// A module is a file pair: "app/entry" for app/entry.h and app/entry.cpp.
std::string module_of(const std::string& path) {
    return path.substr(0, path.rfind('.'));
}

// Every include that goes up the order or out of the system, and every circle of modules.
std::vector<std::string> layer_faults(const fs::path& source_root) {
    std::vector<std::string> faults;
    std::map<std::string, std::set<std::string>> uses;
    for (const Include& include : project_includes(source_root)) {
        const std::string where =
            include.from + ":" + std::to_string(include.line) + " includes " + include.to;
        const std::string to_folder = top_folder(include.to);
        if (include.to.find('/') == std::string::npos || rank_of(to_folder) < 0) continue;
        const int from_rank = rank_of(top_folder(include.from));
        const int to_rank = rank_of(to_folder);
        if (from_rank >= 0 && from_rank < static_cast<int>(system_order.size())) {
            if (top_folders.count(to_folder) != 0)
                faults.push_back(where + ": the system includes a host or rurtool");
            else if (to_rank > from_rank)
                faults.push_back(where + ": an upward include");
        }
        const std::string from_module = module_of(include.from);
        const std::string to_module = module_of(include.to);
        if (from_module != to_module) uses[from_module].insert(to_module);
    }
    // Depth-first, marking the modules on the way: one met again on the way is a circle.
    std::map<std::string, int> state;  // 1 on the way, 2 done
    std::vector<std::string> way;
    std::function<void(const std::string&)> visit = [&](const std::string& module) {
        state[module] = 1;
        way.push_back(module);
        for (const std::string& next : uses[module]) {
            if (state[next] == 1) {
                std::string circle;
                bool on = false;
                for (const std::string& step : way) {
                    if (step == next) on = true;
                    if (on) circle += step + " -> ";
                }
                faults.push_back("a circle of includes: " + circle + next);
            } else if (state[next] == 0) {
                visit(next);
            }
        }
        way.pop_back();
        state[module] = 2;
    };
    for (const auto& [module, ignored] : uses)
        if (state[module] == 0) visit(module);
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

TEST(Layers, TheTreeKeepsItsOrder) {
    const std::vector<std::string> faults = layer_faults(fs::path(RUPA_SOURCE_DIR) / "src");
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

// The check itself, on a small tree made to break each rule once.
class LayersFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ =
            fs::temp_directory_path() /
            ("rupa-layers-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        for (const char* folder : {"platform", "state", "pc98", "clock", "files", "app", "host"})
            fs::create_directories(root_ / folder);
    }
    void TearDown() override { fs::remove_all(root_); }
    void write(const std::string& path, const std::string& text) const {
        std::ofstream(root_ / path) << text;
    }
    fs::path root_;
};

TEST_F(LayersFixture, FindsEveryKindOfFault) {
    struct Case {
        const char* name;
        const char* file;
        const char* text;
        const char* expected;  // a part of the one fault reported
    };
    const Case cases[] = {
        {"files calls up into app", "files/file_selection.cpp", "#include \"app/entry.h\"\n",
         "files/file_selection.cpp:1 includes app/entry.h: an upward include"},
        {"clock reads app's colours", "clock/clock.cpp", "\n#include \"app/colour_roles.h\"\n",
         "clock/clock.cpp:2 includes app/colour_roles.h: an upward include"},
        {"the state reaches pc98", "state/system.h", "#include \"pc98/console.h\"\n",
         "an upward include"},
        {"clock above files", "clock/clock.h", "#include \"files/saved_game.h\"\n",
         "an upward include"},
        {"the system includes a host", "app/entry.cpp", "#include \"host/key_names.h\"\n",
         "the system includes a host or rurtool"},
        {"the platform includes rurtool", "platform/dos.cpp", "#include \"rurtool/clues.h\"\n",
         "the system includes a host or rurtool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_);
        SetUp();
        write(c.file, c.text);
        const std::vector<std::string> faults = layer_faults(root_);
        ASSERT_EQ(faults.size(), 1u) << joined(faults);
        EXPECT_NE(faults[0].find(c.expected), std::string::npos) << faults[0];
    }
}

TEST_F(LayersFixture, FindsACircleWithinAFolder) {
    write("app/entry.cpp", "#include \"app/entry.h\"\n#include \"app/play_loop.h\"\n");
    write("app/play_loop.cpp", "#include \"app/play_loop.h\"\n#include \"app/entry.h\"\n");
    const std::vector<std::string> faults = layer_faults(root_);
    ASSERT_EQ(faults.size(), 1u) << joined(faults);
    EXPECT_NE(faults[0].find("app/entry -> app/play_loop -> app/entry"), std::string::npos)
        << faults[0];
}

TEST_F(LayersFixture, AllowsDownwardAndSideIncludes) {
    write("app/play_loop.cpp",
          "#include \"app/board_drawing.h\"\n#include \"files/saved_game.h\"\n"
          "#include \"clock/clock.h\"\n#include \"state/system.h\"\n#include <cstdint>\n");
    write("host/program_runner.cpp", "#include \"app/entry.h\"\n#include \"rurtool/clues.h\"\n");
    write("pc98/console.cpp", "#include \"platform/dos.h\"\n#include \"state/system.h\"\n");
    EXPECT_TRUE(layer_faults(root_).empty()) << joined(layer_faults(root_));
}

}  // namespace
