// Looking through the text a program wrote: how often a part occurs, and its lines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace rupa_test {

// Occurrences of `part` in `text`, overlapping ones included.
std::size_t count_of(const std::string& text, const std::string& part);

// The lines of `text`, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace rupa_test
