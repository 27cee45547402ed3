/*
 * Reads files and directory listings straight from the disk, with the list form built on the
 * sorted set.
 */
#include "support/disk_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace rupa_test {

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::set<std::string> names_on_disk(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

std::vector<std::string> names_in(const std::string& directory) {
    // The check comes first because directory_iterator throws on a missing directory;
    // names_on_disk called directly still does.
    if (!std::filesystem::is_directory(directory)) return {};
    const std::set<std::string> names = names_on_disk(directory);
    return {names.begin(), names.end()};
}

}  // namespace rupa_test
