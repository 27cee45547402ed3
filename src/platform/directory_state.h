// What the directory search keeps between calls: the folder the names stand in, the latest
// listing with the DOS names it handed out, and the aliases. The machine holds it, so that
// switching the machine on forgets them.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// A name as an FCB holds it: eight bytes of stem, three of extension, blank-padded.
constexpr std::size_t dos_fcb_name_size = 11;

struct DirectoryState {
    struct Entry {
        std::string real;        // the name on disk, bytes as they are
        std::string dos;         // upper case Shift-JIS, NAME.EXT
        bool looked_at = false;  // attribute and size are filled in when the search reaches it
        uint8_t attribute = 0;
        uint32_t size = 0;
    };
    // The files a DOS stem stands for, where that is not simply every name of its stem in any
    // case. An alias stands for one real stem: a new name under it is found without regard to
    // case, else made with an upper-case extension. The stem of a group split because two
    // puzzles collide stands for its own real stem and the case of its extensions ('a' lower,
    // 'A' anything else) only, so that a save made under it lands among its files.
    struct StemOwner {
        std::string real_stem;
        bool exact = false;          // no search without regard to case
        std::string extension_case;  // of the names made under it, when exact
    };

    std::string folder;  // "" for the current directory
    // The latest search.
    std::vector<Entry> listing;  // the whole directory, in search order
    std::unordered_map<std::string, std::size_t> listing_by_dos_name;
    std::unordered_map<std::string, StemOwner> stem_owners;  // DOS stem -> its files
    std::array<char, dos_fcb_name_size> search_pattern{};
    uint16_t search_attributes = 0;
    int search_id = 0;
    // The folder the listing was read from, to tell when the names are another folder's.
    bool listing_valid = false;
    dev_t listing_device = 0;
    ino_t listing_inode = 0;
};

}  // namespace platform
