// Writing all of a buffer through a descriptor, on past interruptions (EINTR) and short
// writes: the tool's files and its standard output and error.
#pragma once

#include <string_view>

namespace rurtool {

// False at the first error, errno telling it, or at a write that takes nothing (errno EIO),
// which would otherwise be tried again for ever.
bool write_all(int descriptor, std::string_view bytes);

}  // namespace rurtool
