/*
 * Brings the machine and the program's state to a known start, runs the program on scripted keys
 * and reads the results back from the text screen or a scratch directory. The platform machine and
 * the System behind sys() outlive a run, so tests inspect both after run_program_with_keys
 * returns. ScratchDirectory changes the working directory of the whole process, so a test can name
 * its files without a path.
 */
#include "support/test_machine.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/key_names.h"
#include "host/program_runner.h"
#include "host/scripted_host.h"
#include "host/sjis_text.h"
#include "platform/dos_file.h"
#include "platform/machine.h"
#include "state/system.h"

namespace rupa_test {

void switch_on_machine() {
    platform::set_host(nullptr);
    platform::power_on();
    platform::machine().clock.set_fixed(12, 0, 0);
    // Assigning keeps the System object in place, so references taken from sys() stay valid and
    // see the reset values.
    sys() = System{};
}

RunResult run_program_with_keys(const std::vector<std::string>& program_arguments,
                                const std::string& keys) {
    host::ScriptedHost script(keys);
    std::vector<std::string> arguments{"RUPA.EXE"};
    arguments.insert(arguments.end(), program_arguments.begin(), program_arguments.end());
    const host::ScriptedRun run = host::run_scripted(script, arguments);
    // The script ends with this function, so the platform must not be left pointing at it.
    platform::set_host(nullptr);
    return {run.status, run.stopped};
}

std::vector<std::string> screen_rows() {
    std::vector<std::string> rows;
    for (int row = 0; row < platform::text_rows; ++row)
        rows.push_back(screen_text(row, 0, platform::text_columns));
    return rows;
}

std::string screen_text(int row, int column, int length) {
    std::string out;
    for (int c = column; c < column + length && c < platform::text_columns; ++c)
        out += host::cell_utf8(platform::machine().text.cell(row, c));
    return out;
}

ScratchDirectory::ScratchDirectory() {
    previous_ = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "rupa-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and the pointer it returns
    // leads into pattern.
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    path_ = made;
    std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    // Deleting the entries needs write permission on the directory, which a test may have taken
    // away.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(std::filesystem::path(path_) / name, std::ios::binary);
    out << bytes;
}

std::string ScratchDirectory::read(const std::string& name) const {
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

bool write_through_dos(const char* name, const char* text, const char* mode) {
    platform::DosFile* file = platform::dos_fopen(name, mode);
    if (file == nullptr) return false;
    platform::dos_fputs(text, file);
    return platform::dos_fclose(file) == 0;
}

}  // namespace rupa_test
