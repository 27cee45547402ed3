// Any bytes as file names ('/' separates names, NULs are dropped): every entry is found by the
// directory search under a DOS name of the 8.3 shape in upper case, the second byte of a
// double-byte character left as it is, and that name opens its own file.
//
// Every file holds its own real name, so that what a DOS name opens shows which file it is. The
// files are those of a folder in memory: the names are the disk's as Linux takes them (any
// bytes but '/' and NUL, at most 255 of them), and the service names them the same way.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_directory.h"
#include "platform/dos_file.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "platform/memory_files.h"
#include "platform/text_screen.h"
#include "state/system.h"

namespace {

// Also caps the search: at most this many files exist, so no listing may return more names than
// were created.
constexpr std::size_t most_names = 8;
constexpr std::size_t longest_name = 255;
constexpr uint16_t every_kind_of_entry = 0xFFFF;
constexpr std::size_t stem_limit = 8;
constexpr std::size_t extension_limit = 3;

// Aborts so that the fuzzer keeps the input. Bytes outside 0x21 to 0x7E print as hex, so a blank
// shows as \x20.
[[noreturn]] void fault(const std::string& what, const std::string& name) {
    std::string shown;
    for (unsigned char byte : name) {
        char hex[8];
        std::snprintf(hex, sizeof hex, byte >= 0x21 && byte < 0x7F ? "%c" : "\\x%02X", byte);
        shown += hex;
    }
    std::fprintf(stderr, "directory_name_fuzz: %s: %s\n", what.c_str(), shown.c_str());
    std::abort();
}

// Returns the names in the order the search gives them, and an empty list when the first call
// finds nothing.
std::vector<std::string> search(const char* pattern, std::size_t most) {
    std::vector<std::string> names;
    platform::DosFindData found;
    if (platform::dos_find_first(pattern, every_kind_of_entry, &found) != 0) return names;
    do {
        // Must come before the name becomes a std::string, which would read past the array if no
        // NUL ended it.
        if (std::memchr(found.name, '\0', sizeof found.name) == nullptr)
            fault("name without its end", pattern);
        names.emplace_back(found.name);
        // Checked inside the loop, so a search that repeats entries for ever still stops here.
        if (names.size() > most) fault("the search does not end", pattern);
    } while (platform::dos_find_next(&found) == 0);
    // Once the search has reported its end, a further call must report it again.
    if (platform::dos_find_next(&found) == 0) fault("the search starts again", pattern);
    return names;
}

// The Shift-JIS form of a real name, as the C library converts it; nothing when it does not.
std::optional<std::string> shift_jis_of(const std::string& real) {
    bool ascii = true;
    for (unsigned char byte : real) ascii = ascii && byte < 0x80;
    if (ascii) return real;
    iconv_t converter = iconv_open("CP932", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string input = real;
    // Cannot run out: a CP932 character takes at most two bytes and a UTF-8 one at least one.
    std::string output(real.size() * 2 + 4, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t in_left = input.size();
    std::size_t out_left = output.size();
    const std::size_t done = iconv(converter, &in, &in_left, &out, &out_left);
    iconv_close(converter);
    // iconv gives -1 for malformed or cut-off UTF-8 and for characters CP932 lacks.
    if (done == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
    // out_left is the unused room: one three-byte kanji gets 10 bytes, leaves 8 and is cut to 2.
    output.resize(output.size() - out_left);
    return output;
}

// Letters upper-cased where a character begins, never in the second byte of a double one.
std::string upper_case(const std::string& text) {
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // A second byte can equal a lower-case letter: in 83 61 the 61 must stay, since 41 would
        // make another character.
        if (platform::is_sjis_lead_byte(static_cast<uint8_t>(out[i])) && i + 1 < out.size()) {
            ++i;
        } else if (out[i] >= 'a' && out[i] <= 'z') {
            out[i] = static_cast<char>(out[i] - 'a' + 'A');
        }
    }
    return out;
}

// Lengths count bytes, not characters, so four double-byte characters fill the stem.
void check_shape(const std::string& dos) {
    std::size_t stem = 0;
    std::size_t extension = 0;
    bool after_dot = false;
    for (std::size_t i = 0; i < dos.size(); ++i) {
        const auto byte = static_cast<unsigned char>(dos[i]);
        std::size_t length = 1;
        // The second byte is skipped unchecked, as it may equal a backslash or a bar, which are
        // refused below as single characters.
        if (platform::is_sjis_lead_byte(byte) && i + 1 < dos.size()) {
            length = 2;
            ++i;
        } else if (byte == '.') {
            if (after_dot) fault("two full stops", dos);
            after_dot = true;
            continue;
        } else if (byte < 0x20 || byte == 0x7F || std::strchr("\"*+,/:;<=>?[\\]| ", byte)) {
            fault("a character no DOS name holds", dos);
        } else if (byte >= 'a' && byte <= 'z') {
            fault("lower case", dos);
        }
        (after_dot ? extension : stem) += length;
    }
    if (stem < 1 || stem > stem_limit) fault("stem not of 1 to 8 bytes", dos);
    // A full stop with nothing after it is a fault, while a name without one is fine.
    if (extension > extension_limit || (after_dot && extension == 0))
        fault("extension not of 1 to 3 bytes", dos);
}

// "*.R?R" as the search compares it: byte by byte, the extension padded with blanks.
bool matches_rur_pattern(const std::string& dos) {
    const std::size_t dot = dos.find('.');
    if (dot == std::string::npos) return false;
    // The blanks make indexes 0 and 2 exist for any extension: "RUR" matches, "R" has a blank at
    // index 2 and does not.
    const std::string extension = dos.substr(dot + 1) + "   ";
    return extension[0] == 'R' && extension[2] == 'R';
}

std::string content_of(const std::string& dos) {
    platform::DosFile* file = platform::dos_fopen(dos.c_str(), "rb");
    if (file == nullptr) fault("the DOS name opens nothing", dos);
    std::string content;
    // Appending as a C string loses nothing, since the names written hold no NUL. A name with line
    // feeds takes several reads.
    char buffer[512];
    while (platform::dos_fgets(buffer, sizeof buffer, file) != nullptr) content += buffer;
    platform::dos_fclose(file);
    return content;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    platform::set_host(nullptr);
    platform::power_on();
    sys() = System{};
    platform::MemoryFolder folder;
    platform::dos_use_memory_folder(&folder);
    struct Disk {
        ~Disk() { platform::dos_use_memory_folder(nullptr); }
    } back_on_the_disk;

    std::set<std::string> created;
    std::string name;
    auto create = [&] {
        if (name.size() > longest_name) name.resize(longest_name);
        if (!name.empty() && name != "." && name != ".." && created.size() < most_names &&
            !created.contains(name)) {
            folder.entries[name].bytes = name;
            created.insert(name);
        }
        name.clear();
    };
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '/') {
            create();
        } else if (data[i] != 0) {
            name += static_cast<char>(data[i]);
        }
    }
    create();
    if (created.empty()) return 0;

    const std::vector<std::string> everything = search("*.*", created.size());
    const std::vector<std::string> matching = search("*.R?R", created.size());
    if (search("*.r?r", created.size()) != matching) fault("the pattern's case matters", "*.r?r");
    if (everything.size() != created.size()) fault("not every entry found", *created.begin());

    std::vector<std::string> expected_matching;
    std::map<std::string, std::string> real_of;
    for (const std::string& dos : everything) {
        check_shape(dos);
        if (matches_rur_pattern(dos)) expected_matching.push_back(dos);
        const std::string real = platform::dos_real_name(dos.c_str());
        if (!created.contains(real)) fault("the DOS name maps to no real name", dos);
        if (content_of(dos) != real) fault("the DOS name opens another file", dos);
        if (!real_of.emplace(dos, real).second) fault("the DOS name is given twice", dos);
        if (dos.find('~') == std::string::npos) {
            // Not an alias: the real name itself, converted and upper-cased.
            const std::optional<std::string> converted = shift_jis_of(real);
            if (!converted || upper_case(*converted) != dos)
                fault("not the real name upper-cased", dos);
        }
    }
    std::set<std::string> reals;
    for (const auto& [dos, real] : real_of)
        if (!reals.insert(real).second) fault("two DOS names open the same file", dos);
    if (matching != expected_matching)
        fault("*.R?R lists other names than *.* has", everything.front());
    return 0;
}
