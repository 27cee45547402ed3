// Files as a test finds them on the disk, whatever the program did to them.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace rupa_test {

// The whole file, bytes as they are; empty when there is none.
std::string read_all(const std::string& path);

// The names of a directory's entries, without "." and "..".
std::set<std::string> names_on_disk(const std::string& directory = ".");
// The same in order as a list; empty when there is no such directory.
std::vector<std::string> names_in(const std::string& directory);

}  // namespace rupa_test
