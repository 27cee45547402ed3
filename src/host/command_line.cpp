#include "host/command_line.h"

#include <cstdio>
#include <cstring>

namespace host {

HostWord host_word(int argc, const char* const* argv) {
    if (argc != 2 || argv[1] == nullptr) return HostWord::none;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)
        return HostWord::help;
    if (std::strcmp(argv[1], "--version") == 0) return HostWord::version;
    return HostWord::none;
}

std::string version_line(const char* name) {
    return std::string(name) + " " + RUPA_VERSION + "\n";
}

std::optional<int> answer_host_word(int argc, const char* const* argv, const char* name,
                                    const char* usage) {
    switch (host_word(argc, argv)) {
        case HostWord::help:
            std::fputs(usage, stdout);
            break;
        case HostWord::version:
            std::fputs(version_line(name).c_str(), stdout);
            break;
        case HostWord::none:
            return std::nullopt;
    }
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

}  // namespace host
