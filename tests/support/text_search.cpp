/*
 * Counts the hits of a part and splits text into lines, all in memory.
 */
#include "support/text_search.h"

#include <sstream>

namespace rupa_test {

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Going on one past each hit lets hits overlap: "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace rupa_test
