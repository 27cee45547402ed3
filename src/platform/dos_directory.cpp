// The directory search over the real current directory, or the folder a tool chose.
//
// Each find first reads the whole directory, sorts the real names bytewise and gives every
// entry its DOS name; that sorted order is the order in which the search returns them. The
// listing stays until the next find first (or the machine is switched on again), so that
// dos_real_name can map the names it handed out, aliases included, back to the files.
#include "platform/dos_directory.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/machine.h"
#include "platform/text_screen.h"
#include "text/cp932.h"

namespace platform {

namespace {

// MS-DOS error codes of find first / find next.
constexpr int dos_error_path_not_found = 0x03;
constexpr int dos_error_no_more_files = 0x12;

constexpr std::size_t stem_limit = 8;
constexpr std::size_t extension_limit = 3;
constexpr std::size_t alias_base_limit = 6;  // room for "~1" in the 8 bytes of a stem
constexpr std::size_t fcb_name_size = dos_fcb_name_size;
static_assert(fcb_name_size == stem_limit + extension_limit);
constexpr char alias_mark = '~';
constexpr char replacement = '_';

// Attributes a search must ask for to see an entry that carries them; other entries are
// always found, as MS-DOS does.
constexpr uint8_t dos_attributes_asked_for =
    dos_attribute_hidden | dos_attribute_system | dos_attribute_directory;

using Entry = DirectoryState::Entry;
using StemOwner = DirectoryState::StemOwner;

DirectoryState& state() {
    return machine().directory;
}

// The folder in memory in place of the disk's, if any.
MemoryFolder* memory_folder() {
    return machine().memory_folder;
}

// The folder as a path to open.
const char* folder_path() {
    return state().folder.empty() ? "." : state().folder.c_str();
}

// The length of the character at offset i of a Shift-JIS string: 2 for a lead byte with a
// byte after it, else 1.
std::size_t char_length(const std::string& text, std::size_t i) {
    return is_sjis_lead_byte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

std::string sjis_upper(const std::string& text) {
    std::string upper = text;
    for (std::size_t i = 0; i < upper.size(); i += char_length(upper, i)) {
        if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
    }
    return upper;
}

bool has_non_ascii(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Whether the character at offset i (of length length) may stand in a DOS file name; the full
// stop, which separates stem and extension, is not such a character.
bool valid_name_char(const std::string& text, std::size_t i, std::size_t length) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (length == 2) {
        auto trail = static_cast<unsigned char>(text[i + 1]);
        return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC);
    }
    if (byte < 0x20 || byte == 0x7F) return false;
    if (byte >= 0x80) return byte >= 0xA1 && byte <= 0xDF;  // half-width katakana
    return std::strchr(" .\"*+,/:;<=>?[\\]|", byte) == nullptr;
}

// The length of the UTF-8 character at offset i, 0 where no character of the right shape
// begins (the converter rejects the rest of what is not UTF-8).
std::size_t utf8_length(const std::string& text, std::size_t i) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = byte < 0x80                    ? 1
                         : byte >= 0xC2 && byte <= 0xDF ? 2
                         : byte >= 0xE0 && byte <= 0xEF ? 3
                         : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                        : 0;
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

struct SjisName {
    std::string bytes;
    bool exact = false;  // every character converted
};

// A real name in Shift-JIS. A name that is not UTF-8 or holds characters code page 932 lacks
// is converted character by character, each character that does not convert and each byte
// that is no character becoming '_'.
SjisName to_sjis(const std::string& real) {
    if (!has_non_ascii(real)) return {real, true};
    if (auto whole = cp932::from_utf8(real)) return {*whole, true};
    SjisName name;
    for (std::size_t i = 0; i < real.size();) {
        std::size_t length = utf8_length(real, i);
        if (length == 0) {
            name.bytes += replacement;
            ++i;
            continue;
        }
        name.bytes += cp932::from_utf8(std::string_view(real).substr(i, length))
                          .value_or(std::string(1, replacement));
        i += length;
    }
    return name;
}

// A Shift-JIS DOS name as the name on disk: UTF-8 when it converts, else the bytes as given.
std::string to_disk_name(const std::string& dos_name) {
    if (!has_non_ascii(dos_name)) return dos_name;
    return cp932::to_utf8(dos_name).value_or(dos_name);
}

// Where a name splits into stem and extension: its last full stop, unless that full stop is
// one of the leading ones of a hidden name (which has then no extension).
struct NameParts {
    std::size_t leading_dots = 0;
    std::size_t dot = std::string::npos;  // npos: no extension
};

NameParts split_name(const std::string& name) {
    NameParts parts;
    while (parts.leading_dots < name.size() && name[parts.leading_dots] == '.') {
        ++parts.leading_dots;
    }
    std::size_t last = name.rfind('.');
    if (last != std::string::npos && last >= parts.leading_dots) parts.dot = last;
    return parts;
}

// Whether a Shift-JIS name fits 8.3 as it stands: a stem of 1 to 8 bytes, at most one full
// stop followed by 1 to 3 bytes, and only characters a DOS name may hold.
bool fits_8_3(const std::string& name) {
    std::size_t stem = 0;
    std::size_t extension = 0;
    bool after_dot = false;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t length = char_length(name, i);
        if (name[i] == '.') {
            if (after_dot) return false;
            after_dot = true;
        } else if (!valid_name_char(name, i, length)) {
            return false;
        } else {
            (after_dot ? extension : stem) += length;
        }
        i += length;
    }
    return stem >= 1 && stem <= stem_limit && extension <= extension_limit &&
           (!after_dot || extension >= 1);
}

// The first bytes of a Shift-JIS text, at most limit of them, upper-cased, each character that
// a DOS name may not hold replaced by '_', a double-byte character never split.
std::string short_part(const std::string& text, std::size_t limit) {
    std::string part;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = char_length(text, i);
        bool valid = valid_name_char(text, i, length);
        std::size_t taken = valid ? length : 1;
        if (part.size() + taken > limit) break;
        part += valid ? text.substr(i, length) : std::string(1, replacement);
        i += length;
    }
    return sjis_upper(part);
}

// The first bytes of a Shift-JIS text, at most limit, a double-byte character never split.
std::string leading_bytes(const std::string& text, std::size_t limit) {
    std::size_t end = 0;
    while (end < text.size() && end + char_length(text, end) <= limit) {
        end += char_length(text, end);
    }
    return text.substr(0, end);
}

std::string with_extension(const std::string& stem, const std::string& extension) {
    return extension.empty() ? stem : stem + "." + extension;
}

std::string real_stem_of(const std::string& real) {
    NameParts parts = split_name(real);
    return parts.dot == std::string::npos ? real : real.substr(0, parts.dot);
}

// The first stem base~N, N counting on from number, that no name of the listing has taken;
// base is cut to make room for a long N.
std::string free_alias_stem(const std::string& base, int& number,
                            const std::unordered_set<std::string>& taken_stems) {
    for (;; ++number) {
        std::string suffix = alias_mark + std::to_string(number);
        std::string stem = leading_bytes(base, stem_limit - suffix.size()) + suffix;
        if (!taken_stems.contains(stem)) {
            ++number;
            return stem;
        }
    }
}

std::string extension_case_of(const std::string& real) {
    NameParts parts = split_name(real);
    std::string letters;
    if (parts.dot == std::string::npos) return letters;
    for (std::size_t i = parts.dot + 1; i < real.size(); ++i)
        letters += real[i] >= 'a' && real[i] <= 'z' ? 'a' : 'A';
    return letters;
}

// An upper-case extension of a DOS name in the case of the files of a stem.
std::string in_extension_case(std::string extension, const std::string& extension_case) {
    for (std::size_t i = 0; i < extension.size() && i < extension_case.size(); ++i) {
        if (extension_case[i] == 'a' && extension[i] >= 'A' && extension[i] <= 'Z')
            extension[i] = static_cast<char>(extension[i] - 'A' + 'a');
    }
    return extension;
}

std::string ascii_upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

bool is_puzzle_name(const std::string& real) {
    NameParts parts = split_name(real);
    return parts.dot != std::string::npos && ascii_upper(real.substr(parts.dot + 1)) == "RUR";
}

// Gives every entry of the listing its DOS name. Names whose stems are equal without regard to
// case form one group under one DOS stem, unless two puzzles among them differ in the case of
// their stems or extensions: only then is each real stem a group of its own (each case of
// extension, where its puzzles differ in that), and every other name joins the group of its
// real stem or makes one. A group's DOS stem is its stem in upper case where that fits 8.3 and
// no group before it has it, else an alias STEM~N; a name that cannot stand under its group's
// own stem (a long extension, or a name taken by another case) gets an alias of its own.
// Groups take their stems in the order of their real stems, so a file added to a group never
// moves another group off its stem.
void name_entries() {
    struct Group {
        std::string real_stem;       // for the order: the first member's, or the split stem
        std::string extension_case;  // of a stem split by the case of its extensions
        StemOwner owner;
        std::vector<std::size_t> members;
    };
    std::vector<SjisName> sjis;
    sjis.reserve(state().listing.size());
    std::vector<std::string> real_stems;
    real_stems.reserve(state().listing.size());
    std::vector<std::vector<std::size_t>> alike;  // names of one stem without regard to case
    std::unordered_map<std::string, std::size_t> alike_of;
    for (std::size_t i = 0; i < state().listing.size(); ++i) {
        sjis.push_back(to_sjis(state().listing[i].real));
        real_stems.push_back(real_stem_of(state().listing[i].real));
        auto [found, added] = alike_of.try_emplace(ascii_upper(real_stems.back()), alike.size());
        if (added) alike.emplace_back();
        alike[found->second].push_back(i);
    }

    std::vector<Group> groups;
    for (const std::vector<std::size_t>& members : alike) {
        std::map<std::string, std::set<std::string>> puzzles;  // real stem -> extension cases
        std::size_t kinds = 0;
        for (std::size_t i : members) {
            if (is_puzzle_name(state().listing[i].real) &&
                puzzles[real_stems[i]].insert(extension_case_of(state().listing[i].real)).second)
                ++kinds;
        }
        if (kinds < 2) {
            const std::string& first = real_stems[members.front()];
            // A save made under an alias takes its puzzle's stem.
            StemOwner owner{puzzles.empty() ? first : puzzles.begin()->first, false, {}};
            groups.push_back(Group{first, {}, std::move(owner), members});
            continue;
        }
        std::map<std::pair<std::string, std::string>, std::size_t> split;  // stem, case -> group
        for (std::size_t i : members) {
            const std::string& stem = real_stems[i];
            const std::string extension_case = extension_case_of(state().listing[i].real);
            auto cases = puzzles.find(stem);
            bool by_case = cases != puzzles.end() && cases->second.size() > 1;
            auto [found, added] = split.try_emplace(
                std::pair(stem, by_case ? extension_case : std::string()), groups.size());
            if (added) {
                // A save made under the stem takes the case of its puzzle's extension.
                std::string made_case =
                    cases != puzzles.end() && !by_case ? *cases->second.begin() : extension_case;
                groups.push_back(Group{
                    stem, found->first.second, StemOwner{stem, true, std::move(made_case)}, {}});
            }
            groups[found->second].members.push_back(i);
        }
    }
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return std::tie(a.real_stem, a.extension_case) < std::tie(b.real_stem, b.extension_case);
    });

    auto stands_as_it_is = [&](std::size_t i) {
        return sjis[i].exact && state().listing[i].real[0] != '.' && fits_8_3(sjis[i].bytes);
    };
    // Names that take an alias, each batch sharing one alias stem where it can.
    struct AliasBatch {
        const Group* group;
        std::vector<std::size_t> members;
    };
    std::unordered_set<std::string> taken_stems;
    std::vector<AliasBatch> needing_alias;
    for (const Group& group : groups) {
        auto standing = std::find_if(group.members.begin(), group.members.end(), stands_as_it_is);
        std::string stem;
        if (standing != group.members.end()) {
            const std::string upper = sjis_upper(sjis[*standing].bytes);
            stem = upper.substr(0, upper.find('.'));
        }
        if (stem.empty() || taken_stems.contains(stem)) {
            needing_alias.push_back({&group, group.members});
            continue;
        }
        taken_stems.insert(stem);
        // The other stems of its names in any case are its own: those need no owner.
        if (group.owner.exact) state().stem_owners.emplace(stem, group.owner);
        AliasBatch others{&group, {}};
        for (std::size_t i : group.members) {
            std::string dos = sjis_upper(sjis[i].bytes);
            if (stands_as_it_is(i) && !state().listing_by_dos_name.contains(dos)) {
                state().listing[i].dos = dos;
                state().listing_by_dos_name.emplace(std::move(dos), i);
            } else {
                others.members.push_back(i);
            }
        }
        if (!others.members.empty()) needing_alias.push_back(std::move(others));
    }

    std::unordered_map<std::string, int> next_number;  // base -> first number not yet tried
    auto new_alias_stem = [&](const std::string& stem_bytes, const Group& group) {
        std::string base = short_part(stem_bytes, alias_base_limit);
        if (base.empty()) base = std::string(1, replacement);
        std::string stem =
            free_alias_stem(base, next_number.try_emplace(base, 1).first->second, taken_stems);
        taken_stems.insert(stem);
        state().stem_owners.emplace(stem, group.owner);
        return stem;
    };
    for (const AliasBatch& batch : needing_alias) {
        std::string stem;
        for (std::size_t i : batch.members) {
            const std::string& bytes = sjis[i].bytes;
            NameParts parts = split_name(bytes);
            std::string stem_bytes =
                bytes.substr(parts.leading_dots, parts.dot == std::string::npos
                                                     ? std::string::npos
                                                     : parts.dot - parts.leading_dots);
            std::string extension = parts.dot == std::string::npos
                                        ? ""
                                        : short_part(bytes.substr(parts.dot + 1), extension_limit);
            if (stem.empty()) stem = new_alias_stem(stem_bytes, *batch.group);
            std::string alias = with_extension(stem, extension);
            // Two real names can share a stem and the first three bytes of their extensions.
            if (state().listing_by_dos_name.contains(alias))
                alias = with_extension(new_alias_stem(stem_bytes, *batch.group), extension);
            state().listing[i].dos = alias;
            state().listing_by_dos_name.emplace(alias, i);
        }
    }
}

// The search pattern in the 11-byte form of a file control block: stem and extension padded
// with spaces, '*' filled out with '?'.
std::array<char, fcb_name_size> fcb_form(const std::string& name, bool pattern) {
    std::array<char, fcb_name_size> form;
    form.fill(' ');
    std::size_t i = 0;
    auto fill_part = [&](std::size_t start, std::size_t limit) {
        std::size_t used = 0;
        while (i < name.size() && name[i] != '.') {
            std::size_t length = char_length(name, i);
            if (pattern && name[i] == '*') {
                while (used < limit) form[start + used++] = '?';
            } else if (used + length <= limit) {
                for (std::size_t k = 0; k < length; ++k) form[start + used++] = name[i + k];
            }
            i += length;
        }
    };
    fill_part(0, stem_limit);
    if (i < name.size()) ++i;  // the full stop
    fill_part(stem_limit, extension_limit);
    return form;
}

bool pattern_matches(const std::string& dos_name) {
    std::array<char, fcb_name_size> name = fcb_form(dos_name, false);
    for (std::size_t k = 0; k < fcb_name_size; ++k) {
        if (state().search_pattern[k] != '?' && state().search_pattern[k] != name[k]) return false;
    }
    return true;
}

void look_at(Entry& entry) {
    entry.looked_at = true;
    entry.attribute = 0;
    entry.size = 0;
    if (entry.real[0] == '.') entry.attribute |= dos_attribute_hidden;
    if (MemoryFolder* memory = memory_folder()) {
        const auto found = memory->entries.find(entry.real);
        if (found == memory->entries.end()) return;
        if (found->second.directory) {
            entry.attribute |= dos_attribute_directory;
        } else {
            entry.size = static_cast<uint32_t>(std::min<std::size_t>(
                found->second.bytes.size(), std::numeric_limits<uint32_t>::max()));
        }
        if (found->second.read_only) entry.attribute |= dos_attribute_read_only;
        return;
    }
    struct stat status;
    // A dangling or looping symbolic link has no target to describe: it is listed as an
    // empty file.
    const std::string path = dos_host_path(entry.real);
    if (stat(path.c_str(), &status) != 0) return;
    if (S_ISDIR(status.st_mode)) {
        entry.attribute |= dos_attribute_directory;
    } else {
        entry.size = static_cast<uint32_t>(
            std::min<off_t>(status.st_size, std::numeric_limits<uint32_t>::max()));
    }
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        entry.attribute |= dos_attribute_read_only;
    }
}

bool same_directory_as_listing() {
    if (memory_folder() != nullptr) return state().listing_valid;
    struct stat status;
    return state().listing_valid && stat(folder_path(), &status) == 0 &&
           status.st_dev == state().listing_device && status.st_ino == state().listing_inode;
}

bool equal_ignoring_ascii_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
        if (x != y) return false;
    }
    return true;
}

// The entry of the folder whose name equals name without regard to ASCII case, the first in
// bytewise order when there are several.
std::optional<std::string> find_ignoring_case(const std::string& name) {
    if (MemoryFolder* memory = memory_folder()) {
        // The entries are in bytewise order already.
        for (const auto& [real, entry] : memory->entries)
            if (equal_ignoring_ascii_case(real, name)) return real;
        return std::nullopt;
    }
    DIR* directory = opendir(folder_path());
    if (directory == nullptr) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = readdir(directory)) {
        std::string real = entry->d_name;
        if (equal_ignoring_ascii_case(real, name) && (!found || real < *found)) found = real;
    }
    closedir(directory);
    return found;
}

void clear_listing() {
    state().listing.clear();
    state().listing_by_dos_name.clear();
    state().stem_owners.clear();
    state().search_pattern.fill(' ');
    state().search_attributes = 0;
    state().listing_valid = false;
    state().listing_device = 0;
    state().listing_inode = 0;
}

bool entry_exists(const std::string& real) {
    if (MemoryFolder* memory = memory_folder()) return memory->entries.contains(real);
    struct stat status;
    return lstat(dos_host_path(real).c_str(), &status) == 0;
}

// A new search: the listing emptied, the caller's data given the search's id.
void begin_search(DosFindData* data) {
    clear_listing();
    // A new id, also unlike the one a caller's data kept from before a reset.
    state().search_id = std::max(state().search_id, data->search_id) + 1;
    data->search_id = state().search_id;
    data->next_index = 0;
}

// The listing held, named and searched with the pattern from its first entry.
int search_listing(const char* pattern, uint16_t attributes, DosFindData* data) {
    name_entries();
    state().search_pattern = fcb_form(sjis_upper(pattern), true);
    state().search_attributes = attributes;
    return dos_find_next(data);
}

void remember_folder(int descriptor) {
    struct stat status;
    if (fstat(descriptor, &status) == 0) {
        state().listing_device = status.st_dev;
        state().listing_inode = status.st_ino;
        state().listing_valid = true;
    }
}

}  // namespace

int dos_find_first(const char* pattern, uint16_t attributes, DosFindData* data) {
    if (pattern == nullptr || data == nullptr) return dos_error_path_not_found;
    begin_search(data);

    if (MemoryFolder* memory = memory_folder()) {
        for (const auto& [real, entry] : memory->entries)
            state().listing.push_back(Entry{real, {}});
        state().listing_valid = true;
        return search_listing(pattern, attributes, data);
    }
    DIR* directory = opendir(folder_path());
    if (directory == nullptr) return dos_error_path_not_found;
    remember_folder(dirfd(directory));
    while (const dirent* entry = readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        state().listing.push_back(Entry{entry->d_name, {}});
    }
    closedir(directory);
    std::sort(state().listing.begin(), state().listing.end(),
              [](const Entry& a, const Entry& b) { return a.real < b.real; });
    return search_listing(pattern, attributes, data);
}

int dos_find_entry(const std::string& real_name, DosFindData* data) {
    if (data == nullptr) return dos_error_path_not_found;
    begin_search(data);
    if (real_name.empty() || real_name == "." || real_name == ".." ||
        real_name.find('/') != std::string::npos || !entry_exists(real_name))
        return dos_error_no_more_files;
    if (memory_folder() != nullptr) {
        state().listing_valid = true;
    } else {
        const int descriptor = open(folder_path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) return dos_error_path_not_found;
        remember_folder(descriptor);
        close(descriptor);
    }
    state().listing.push_back(Entry{real_name, {}});
    return search_listing(
        "*.*", dos_attribute_hidden | dos_attribute_system | dos_attribute_directory, data);
}

int dos_find_next(DosFindData* data) {
    if (data == nullptr || data->search_id != state().search_id || state().search_id == 0) {
        return dos_error_no_more_files;
    }
    for (auto i = static_cast<std::size_t>(std::max(data->next_index, 0));
         i < state().listing.size(); ++i) {
        Entry& entry = state().listing[i];
        if (!pattern_matches(entry.dos)) continue;
        if (!entry.looked_at) look_at(entry);
        if ((entry.attribute & dos_attributes_asked_for & ~state().search_attributes) != 0)
            continue;
        data->attribute = entry.attribute;
        data->size = entry.size;
        std::memset(data->name, 0, sizeof data->name);
        std::memcpy(data->name, entry.dos.data(),
                    std::min(entry.dos.size(), sizeof data->name - 1));
        data->next_index = static_cast<int>(i + 1);
        return 0;
    }
    data->next_index = static_cast<int>(state().listing.size());
    return dos_error_no_more_files;
}

std::string dos_real_name(const char* dos_name) {
    if (dos_name == nullptr) return {};
    // No DOS name holds a '/': such a name is a path of the host and stands for itself.
    if (std::strchr(dos_name, '/') != nullptr) return dos_name;
    std::string name = sjis_upper(dos_name);
    if (same_directory_as_listing()) {
        auto listed = state().listing_by_dos_name.find(name);
        if (listed != state().listing_by_dos_name.end())
            return state().listing[listed->second].real;
        std::size_t dot = name.find('.');
        auto owner = state().stem_owners.find(name.substr(0, dot));
        if (owner != state().stem_owners.end()) {
            const StemOwner& files = owner->second;
            std::string real = files.real_stem;
            if (dot != std::string::npos) {
                std::string extension = to_disk_name(name.substr(dot + 1));
                real += '.';
                real +=
                    files.exact ? in_extension_case(extension, files.extension_case) : extension;
            }
            // A split stem stands for its own files only: a search without regard to case
            // could find the file of another stem of its names.
            return files.exact ? real : find_ignoring_case(real).value_or(real);
        }
    }
    std::string disk_name = to_disk_name(name);
    // In capitals a name comes first of all its spellings in bytewise order, so it is the one
    // the search without regard to case would find: when it is there, the folder is not read.
    if (disk_name == ascii_upper(disk_name) && entry_exists(disk_name)) return disk_name;
    return find_ignoring_case(disk_name).value_or(disk_name);
}

void dos_use_folder(const std::string& path) {
    clear_listing();
    state().folder = path;
}

const std::string& dos_folder() {
    return state().folder;
}

void dos_use_memory_folder(MemoryFolder* folder) {
    clear_listing();
    machine().memory_folder = folder;
}

std::string dos_host_path(const std::string& real_name) {
    if (memory_folder() != nullptr || state().folder.empty() ||
        real_name.find('/') != std::string::npos)
        return real_name;
    return state().folder.back() == '/' ? state().folder + real_name
                                        : state().folder + '/' + real_name;
}

}  // namespace platform
