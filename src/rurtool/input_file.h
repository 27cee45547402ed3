// Reading the files the commands are given: regular files only, whole, up to a size far
// beyond any puzzle or picture, so that a device, a FIFO or a runaway file never holds or
// fills the tool.
#pragma once

#include <cstddef>
#include <string>

namespace rurtool {

// A 4096 x 4096 picture written as P1 with a blank after every bit takes 32 MiB.
constexpr std::size_t largest_input_bytes = std::size_t{64} << 20;

// The whole file at path; shown names it in messages. Throws ToolError when it is not there,
// is not a regular file (opened without waiting, so a FIFO does not block), is larger than
// largest_input_bytes, or cannot be read.
std::string read_input_file(const std::string& shown, const std::string& path);
inline std::string read_input_file(const std::string& path) {
    return read_input_file(path, path);
}

}  // namespace rurtool
