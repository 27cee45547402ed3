// The random-key soak: plays random keys through the whole program, restarting it whenever it
// ends, over puzzles and saved games of every size, and checks the state after every key.
//
//   soak [--keys N] [--seed S]      (1,000,000 keys and seed 1 unless told)
//
// Prints a summary; exits with 1 when a check failed, naming it and the keys before it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/soak_engine.h"

namespace {

bool parse_count(const char* text, uint64_t& value) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (*end != '\0') return false;
    value = parsed;
    return true;
}

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--keys N] [--seed S]\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    rupa_soak::SoakOptions options;
    // Options come in pairs: a name and its count.
    for (int i = 1; i < argc; i += 2) {
        uint64_t* target = nullptr;
        if (std::strcmp(argv[i], "--keys") == 0) target = &options.keys;
        if (std::strcmp(argv[i], "--seed") == 0) target = &options.seed;
        if (target == nullptr || i + 1 == argc || !parse_count(argv[i + 1], *target))
            return usage(argv[0]);
    }
    std::printf("soak: %llu keys, seed %llu\n", static_cast<unsigned long long>(options.keys),
                static_cast<unsigned long long>(options.seed));
    const rupa_soak::SoakReport report = rupa_soak::run_soak(options);
    std::fputs(rupa_soak::summary(report).c_str(), stdout);
    return report.fault.empty() ? 0 : 1;
}
