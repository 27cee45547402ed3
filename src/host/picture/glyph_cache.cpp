#include "host/picture/glyph_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "host/descriptor_io.h"
#include "host/picture/glyph_table.h"

namespace host {

namespace {

// 2: the checksum below (1 took FNV-1a a byte at a time).
constexpr char cache_magic[] = "RUPAGLC2";
constexpr std::size_t cache_magic_size = sizeof cache_magic - 1;
constexpr std::size_t length_bytes = 4;
constexpr std::size_t checksum_bytes = 8;
// Far more than a table of every glyph: a bigger file is no cache of ours.
constexpr std::size_t largest_cache = std::size_t{1} << 20;
constexpr std::size_t longest_key = 4096;
constexpr mode_t private_folder = 0700;
constexpr std::size_t temporary_letters = 6;  // mkostemp's XXXXXX
// A temporary file untouched this long is a killed write's (a write takes milliseconds).
constexpr time_t leftover_age_seconds = 60;

// FNV-1a's steps over eight bytes at a time in four lanes, each step rotated so that a change
// in a high bit reaches the low ones too, the lanes folded together at the end: enough to tell
// a damaged file from a sound one, with no library, and far faster than a byte at a time (the
// cache is read at every start, before the first picture).
uint64_t checksum(std::span<const uint8_t> bytes) {
    constexpr uint64_t basis = 0xCBF29CE484222325u;
    constexpr uint64_t prime = 0x100000001B3u;
    constexpr int lanes = 4;
    constexpr int rotation = 29;
    const auto step = [](uint64_t hash, uint64_t word) {
        return std::rotl((hash ^ word) * prime, rotation);
    };
    std::array<uint64_t, lanes> lane{basis, basis + 1, basis + 2, basis + 3};
    std::size_t at = 0;
    for (; at + lanes * sizeof(uint64_t) <= bytes.size(); at += lanes * sizeof(uint64_t))
        for (std::size_t k = 0; k < lanes; ++k) {
            uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at + k * sizeof(uint64_t), sizeof word);
            lane[k] = step(lane[k], word);
        }
    uint64_t hash = step(basis, bytes.size());
    for (const uint64_t each : lane) hash = step(hash, each);
    for (; at < bytes.size(); ++at) hash = step(hash, bytes[at]);
    return hash;
}

// Most significant byte first: 1234h in four bytes is written 00 12 34 after another 00. Higher
// bytes that do not fit are dropped.
void put_number(uint64_t value, std::size_t size, std::vector<uint8_t>& out) {
    for (std::size_t i = size; i-- > 0;) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Reverses put_number; the caller must have made sure that size bytes are there.
uint64_t get_number(const uint8_t* in, std::size_t size) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = value << 8 | in[i];
    return value;
}

std::optional<std::vector<uint8_t>> read_small_file(const std::string& path) {
    // Not blocking: a pipe put where the cache belongs must not hold the start up.
    RegularFile file = read_regular_file(path, largest_cache, O_NOFOLLOW);
    if (file.fault != ReadFault::none) return std::nullopt;
    return std::move(file.bytes);
}

// The folders up to the file, made private to the user where they are new.
bool make_folders(const std::filesystem::path& folder) {
    // Ends the recursion for a relative path, whose topmost parent is empty.
    if (folder.empty()) return true;
    struct stat about {};
    if (stat(folder.c_str(), &about) == 0) return S_ISDIR(about.st_mode);
    if (!make_folders(folder.parent_path())) return false;
    // EEXIST means that someone else made the folder since the stat above, which serves as well.
    return mkdir(folder.c_str(), private_folder) == 0 || errno == EEXIST;
}

// Removes what writes killed on the way left beside the cache: regular files named as
// write_atomically names its own (the cache's name, a dot and six letters or digits) that no
// write has touched for a while. A write going on now is younger than that.
void remove_leftovers(const std::filesystem::path& target) {
    const std::string prefix = target.filename().string() + '.';
    const std::filesystem::path folder = target.parent_path();
    DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) return;
    const time_t stale_before = time(nullptr) - leftover_age_seconds;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + temporary_letters || name.rfind(prefix, 0) != 0 ||
            !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        const std::filesystem::path leftover = folder / name;
        struct stat about {};
        if (lstat(leftover.c_str(), &about) == 0 && S_ISREG(about.st_mode) &&
            about.st_mtime < stale_before)
            unlink(leftover.c_str());
    }
    closedir(listing);
}

// Written whole under a name of its own, then put in place: a reader sees the old file or the
// new one, never part of one.
void write_atomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path target(path);
    if (!make_folders(target.parent_path())) return;
    remove_leftovers(target);
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    const std::size_t put = write_all(fd, bytes.data(), bytes.size());
    const bool written = close(fd) == 0 && put == bytes.size();
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

}  // namespace

// Relative values are ignored. With neither variable usable the path is empty, which cached_fonts
// takes as no cache.
std::string glyph_cache_path() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::filesystem::path folder;
    if (cache != nullptr && cache[0] == '/') {
        folder = cache;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return {};
        folder = std::filesystem::path(home) / ".cache";
    }
    return (folder / "rupa" / "glyphs").string();
}

std::optional<std::string> glyph_cache_key(const std::string& font_directory) {
    std::string key;
    for (const std::string& file : font_files(font_directory)) {
        struct stat about {};
        if (stat(file.c_str(), &about) != 0 || !S_ISREG(about.st_mode)) return std::nullopt;
        // Replacing or rewriting a font file alters its inode, size or modification time, so the
        // key no longer matches the stored one. Including the path keeps folders apart.
        key += file + '\n' + std::to_string(about.st_dev) + ' ' + std::to_string(about.st_ino) +
               ' ' + std::to_string(about.st_size) + ' ' + std::to_string(about.st_mtim.tv_sec) +
               '.' + std::to_string(about.st_mtim.tv_nsec) + '\n';
    }
    if (key.size() > longest_key) return std::nullopt;
    return key;
}

std::vector<uint8_t> encode_glyph_cache(const std::string& key, std::span<const uint8_t> table) {
    std::vector<uint8_t> out(cache_magic, cache_magic + cache_magic_size);
    put_number(key.size(), length_bytes, out);
    out.insert(out.end(), key.begin(), key.end());
    put_number(checksum(table), checksum_bytes, out);
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

namespace {

// decode_glyph_cache()'s table, in the bytes.
std::optional<std::span<const uint8_t>> table_in(const std::string& key,
                                                 std::span<const uint8_t> bytes) {
    const std::size_t head = cache_magic_size + length_bytes;
    if (bytes.size() < head || std::memcmp(bytes.data(), cache_magic, cache_magic_size) != 0)
        return std::nullopt;
    const uint64_t key_size = get_number(bytes.data() + cache_magic_size, length_bytes);
    if (key_size != key.size() || bytes.size() < head + key_size + checksum_bytes ||
        std::memcmp(bytes.data() + head, key.data(), key.size()) != 0)
        return std::nullopt;
    const std::span<const uint8_t> table = bytes.subspan(head + key_size + checksum_bytes);
    if (get_number(bytes.data() + head + key_size, checksum_bytes) != checksum(table))
        return std::nullopt;
    return table;
}

}  // namespace

std::optional<std::vector<uint8_t>> decode_glyph_cache(const std::string& key,
                                                       std::span<const uint8_t> bytes) {
    const std::optional<std::span<const uint8_t>> table = table_in(key, bytes);
    if (!table) return std::nullopt;
    return std::vector<uint8_t>(table->begin(), table->end());
}

Fonts cached_fonts(const std::string& font_directory, const std::string& cache_path) {
    if (cache_path.empty()) return Fonts(font_directory);
    const std::optional<std::string> key = glyph_cache_key(font_directory);
    if (!key) return Fonts(font_directory);  // which names what is missing
    if (const auto bytes = read_small_file(cache_path)) {
        if (const auto table = table_in(*key, *bytes)) {
            try {
                return Fonts(*table);
            } catch (const std::runtime_error&) {
                // A sound checksum over a table that is none: written by something else.
            }
        }
    }
    Fonts fonts(font_directory);
    const std::vector<uint8_t> table = encode_glyph_table(fonts);
    write_atomically(cache_path, encode_glyph_cache(*key, table));
    return fonts;
}

}  // namespace host
