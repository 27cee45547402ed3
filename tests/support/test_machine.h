// A machine just switched on for every test: platform state and every module of the system
// reset, no host, the clock fixed at 12:00:00.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rupa_test {

void switch_on_machine();

class MachineTest : public ::testing::Test {
  protected:
    void SetUp() override { switch_on_machine(); }
};

// The whole program run in this process with a list of key names (as the headless runner
// takes them) and the clock fixed at 12:00:00. keys_ran_out: the program still wanted a key.
struct RunResult {
    int status = -1;
    bool keys_ran_out = false;
};
RunResult run_program_with_keys(const std::vector<std::string>& program_arguments,
                                const std::string& keys);

// The text screen as UTF-8, one string per row (80 columns, full-width characters once).
std::vector<std::string> screen_rows();
// Row text from a column on (counted in cells), for length cells.
std::string screen_text(int row, int column, int length);

// A whole file written through the DOS stand-in, opened with `mode` ("wb", "wt"): true when
// it was written and closed.
bool write_through_dos(const char* name, const char* text, const char* mode);

// A fresh empty directory made current for the test, removed afterwards.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& path() const { return path_; }
    // Writes a file in it, bytes as given.
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;

  private:
    std::string path_;
    std::string previous_;
};

}  // namespace rupa_test
