// A machine just switched on for every test: platform state and every module of the system
// reset, no host, the clock fixed at 12:00:00.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace rupa_test {

void switch_on_machine();

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override { switch_on_machine(); }
};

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
