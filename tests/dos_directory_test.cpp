// The directory search over a scratch directory: which entries it lists, their DOS names and
// attributes, the aliases of names that do not fit 8.3, and how DOS names map back to files.
#include "platform/dos_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "platform/machine.h"
#include "support/disk_files.h"
#include "support/test_machine.h"

namespace {

using rupa_test::names_on_disk;

// With each attribute bit set, the mask keeps back no kind of entry, so hidden files and
// directories are listed beside plain files.
constexpr uint16_t every_entry = 0xFFFF;
// The middle byte of the extension is free: RUR, RSR and RAR all match, while RU or a bare R does
// not, as the final R must still be there.
constexpr const char* puzzle_pattern = "*.R?R";

// A copy of what the tests compare. It is needed because one DosFindData block is handed to each
// dos_find_next in turn and holds only the latest entry.
struct Found {
    std::string name;
    uint8_t attribute = 0;
    uint32_t size = 0;
};

// Runs a search to its end, keeping the entries in the order they come. A search also decides
// which aliases dos_real_name and the DOS file functions then know, so some tests call this and
// drop the result. It ends any search begun earlier.
std::vector<Found> search(const char* pattern, uint16_t attributes = every_entry) {
    std::vector<Found> found;
    platform::DosFindData data;
    for (int result = platform::dos_find_first(pattern, attributes, &data); result == 0;
         result = platform::dos_find_next(&data)) {
        found.push_back({data.name, data.attribute, data.size});
    }
    return found;
}

// Same search and same side effect: calling it again renews the aliases for the directory as it is
// now.
std::vector<std::string> names_found(const char* pattern, uint16_t attributes = every_entry) {
    std::vector<std::string> names;
    for (const Found& found : search(pattern, attributes)) names.push_back(found.name);
    return names;
}

// Reads a whole file through the DOS file functions, or "(no file)".
std::string read_through_dos(const char* dos_name) {
    platform::DosFile* file = platform::dos_fopen(dos_name, "rb");
    if (file == nullptr) return "(no file)";
    std::string content;
    // A line longer than 127 bytes comes back in several pieces, which joined give the line again.
    // Each piece is added as a C string, so this suits text without zero bytes.
    char line[128];
    while (platform::dos_fgets(line, sizeof line, file) != nullptr) content += line;
    platform::dos_fclose(file);
    return content;
}

// Files in the current directory, each holding "content of" and its name.
void make_files(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::ofstream(name, std::ios::binary) << "content of " << name;
    }
}

// The scratch directory becomes the current one, so the relative names given to make_files and to
// the DOS functions mean files in it. A second ScratchDirectory made inside a test takes over that
// role.
class DosDirectoryTest : public rupa_test::MachineTest {
  protected:
    rupa_test::ScratchDirectory scratch;
};

struct ListingCase {
    const char* what;
    std::vector<std::string> real_names;
    std::vector<std::string> listed;  // for "*.R?R", in search order
};

// Order is settled by the real names before they are turned into capitals: 1, C, _, a, b are bytes
// 31, 43, 5F, 61, 62, so _.RUR comes before A.RUR. The same order hands out alias numbers:
// puzzle_one sorts before puzzle_two and gets ~1. A stem is cut to six bytes to leave room for ~1
// within eight. The number is shared when the extensions differ (A_LONG~1.RSR and .RUR) and raised
// when the whole DOS name would repeat.
TEST_F(DosDirectoryTest, ListsMatchingNamesInUpperCaseInSortedOrder) {
    const ListingCase cases[] = {
        {"letters compared without regard to case",
         {"a.rur", "b.RsR", "c.Rar"},
         {"A.RUR", "B.RSR", "C.RAR"}},
        {"names that do not match are left out",
         {"a.txt", "b.ru", "rur", "d.rxx", "e.r", "f.rurr.txt", "g.rrrr.x", "keep.rur"},
         {"KEEP.RUR"}},
        // The search's order is the bytewise order of the real names.
        {"bytewise order of the real names",
         {"b.rur", "a.rur", "C.rur", "_.rur", "1.rur"},
         {"1.RUR", "C.RUR", "_.RUR", "A.RUR", "B.RUR"}},
        {"the same name in two cases gets an alias the second time",
         {"x.rur", "X.RUR"},
         {"X.RUR", "X~1.RUR"}},
        {"a long name gets an alias", {"a_long_name.rur"}, {"A_LONG~1.RUR"}},
        {"two long names with the same short stem",
         {"puzzle_two.rur", "puzzle_one.rur"},
         {"PUZZLE~1.RUR", "PUZZLE~2.RUR"}},
        {"one long stem with two extensions shares its number",
         {"a_long_name.rur", "a_long_name.rsr"},
         {"A_LONG~1.RSR", "A_LONG~1.RUR"}},
        {"one long stem with two extensions alike in three bytes",
         {"a_long_name.rury", "a_long_name.rurx"},
         {"A_LONG~1.RUR", "A_LONG~2.RUR"}},
        {"an alias never takes a name a file already has",
         {"a_long_name.rur", "A_LONG~1.RUR"},
         {"A_LONG~1.RUR", "A_LONG~2.RUR"}},
        {"a space and other signs DOS forbids become _",
         {"my game.rur", "a+b.rur", "c[1].rur"},
         {"A_B~1.RUR", "C_1_~1.RUR", "MY_GAM~1.RUR"}},
        {"a name of several full stops is cut at the last", {"a.b.rur"}, {"A_B~1.RUR"}},
        {"a long extension is cut to three bytes", {"c.rurr"}, {"C~1.RUR"}},
        {"a name ending in a full stop has no extension", {"a.rur."}, {}},
    };
    for (const ListingCase& test : cases) {
        SCOPED_TRACE(test.what);
        // A directory for each row, so that no file of an earlier row is listed or pushes up an
        // alias number.
        rupa_test::ScratchDirectory directory;
        make_files(test.real_names);
        EXPECT_EQ(names_found(puzzle_pattern), test.listed);
    }
}

// Capitals must be made character by character, not byte by byte: raising the 63 of 83 63 to 43
// would give a different character. The same holds for cutting: A and two pairs are 5 bytes, 7
// with ~1, and a third pair would make 9, past the eight a stem may have. What cannot be converted
// gives one _ per stray byte (FF FE becomes __) but one per character for valid UTF-8 (the two
// bytes of é become a single _).
TEST_F(DosDirectoryTest, ShiftJisNamesKeepTheirSecondBytes) {
    const ListingCase cases[] = {
        // ツ is 83 63: its second byte is a lower-case c that stays as it is.
        {"a Japanese name in UTF-8 is listed in Shift-JIS", {"\xE3\x83\x84.rur"}, {"\x83\x63.RUR"}},
        // ル is 83 8B.
        {"an 8-byte Japanese stem fits 8.3",
         {"\xE3\x83\xAB\xE3\x83\xAB\xE3\x83\xAB\xE3\x83\xAB.rur"},
         {"\x83\x8B\x83\x8B\x83\x8B\x83\x8B.RUR"}},
        // a ツ ツ is 5 bytes; one more ツ would make 7.
        {"an alias never splits a double-byte character",
         {"a\xE3\x83\x84\xE3\x83\x84\xE3\x83\x84\xE3\x83\x84.rur"},
         {"A\x83\x63\x83\x63~1.RUR"}},
        {"a name that is not UTF-8 gets an alias", {"\xFF\xFE.rur"}, {"__~1.RUR"}},
        // é has no code in code page 932.
        {"a character code page 932 lacks becomes _", {"caf\xC3\xA9.rur"}, {"CAF_~1.RUR"}},
    };
    for (const ListingCase& test : cases) {
        SCOPED_TRACE(test.what);
        rupa_test::ScratchDirectory directory;
        make_files(test.real_names);
        EXPECT_EQ(names_found(puzzle_pattern), test.listed);
    }
}

TEST_F(DosDirectoryTest, ListsEveryKindOfEntryWithItsAttributes) {
    make_files({"plain.rur", ".hidden.rur"});
    ASSERT_EQ(mkdir("folder.rsr", 0755), 0);
    // A link to itself can never be followed to a file, so nothing can be learnt about its target.
    // It must still be listed, like the dangling one below.
    ASSERT_EQ(symlink("loop.rur", "loop.rur"), 0);
    ASSERT_EQ(symlink("nowhere", "dangling.rur"), 0);
    ASSERT_EQ(symlink("plain.rur", "link.rur"), 0);

    std::vector<Found> found = search(puzzle_pattern);
    // Must stop the test on a mismatch: the loop below indexes the six expected rows by the
    // position in found.
    ASSERT_EQ(found.size(), 6u);
    struct Expected {
        const char* what;
        const char* name;
        uint8_t attribute;
        uint32_t size;
    };
    // Sizes are 11 bytes of "content of " plus the name: 22 for .hidden.rur, 20 for plain.rur. The
    // link shows 20 because it is followed to its file; a link with no target counts as an empty
    // plain file. HIDDEN~1.RUR is first since its real name begins with a full stop, which sorts
    // before the letters.
    const Expected expected[] = {
        {"a hidden file", "HIDDEN~1.RUR", platform::dos_attribute_hidden, 22},
        {"a dangling link", "DANGLING.RUR", 0, 0},
        {"a directory", "FOLDER.RSR", platform::dos_attribute_directory, 0},
        {"a link to a file", "LINK.RUR", 0, 20},
        {"a link to itself", "LOOP.RUR", 0, 0},
        {"a plain file", "PLAIN.RUR", 0, 20},
    };
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(expected[i].what);
        EXPECT_EQ(found[i].name, expected[i].name);
        EXPECT_EQ(found[i].attribute, expected[i].attribute);
        EXPECT_EQ(found[i].size, expected[i].size);
    }
}

TEST_F(DosDirectoryTest, AttributeMaskLeavesOutWhatItDoesNotAskFor) {
    make_files({"plain.rur", ".hidden.rur"});
    ASSERT_EQ(mkdir("folder.rur", 0755), 0);
    struct MaskCase {
        const char* what;
        uint16_t attributes;
        std::vector<std::string> listed;
    };
    // The mask widens the listing and never narrows it to one kind: plain files appear in each
    // row, even for mask 0, and a set bit adds the entries that carry it.
    const MaskCase cases[] = {
        {"normal files only", 0, {"PLAIN.RUR"}},
        {"hidden files too", platform::dos_attribute_hidden, {"HIDDEN~1.RUR", "PLAIN.RUR"}},
        {"directories too", platform::dos_attribute_directory, {"FOLDER.RUR", "PLAIN.RUR"}},
        {"everything", every_entry, {"HIDDEN~1.RUR", "FOLDER.RUR", "PLAIN.RUR"}},
    };
    for (const MaskCase& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(names_found(puzzle_pattern, test.attributes), test.listed);
    }
}

TEST_F(DosDirectoryTest, ReadOnlyFilesCarryTheReadOnlyBit) {
    make_files({"locked.rur"});
    ASSERT_EQ(chmod("locked.rur", 0444), 0);
    std::vector<Found> found = search(puzzle_pattern);
    ASSERT_EQ(found.size(), 1u);
    // The superuser may write any file, so the bit is only expected of other users.
    uint8_t expected = geteuid() == 0 ? 0 : platform::dos_attribute_read_only;
    // Compares the whole attribute byte, so no other bit may be set alongside.
    EXPECT_EQ(found[0].attribute, expected);
}

TEST_F(DosDirectoryTest, PatternsMatchStemAndExtensionApart) {
    make_files({"abc.rur", "abd.txt", "ab", "a.rsr", "abcdefgh.rar"});
    struct PatternCase {
        const char* what;
        const char* pattern;
        std::vector<std::string> listed;
    };
    // The two halves are matched separately, so a pattern without a full stop asks for an empty
    // extension: "*" finds AB alone, while "*.*" finds AB as well. For AB?.* the question mark may
    // fall on the end of AB or on the C of ABC, but in ABCDEFGH it takes only the C and the rest
    // is left over, so that name is out.
    const PatternCase cases[] = {
        {"every name", "*.*", {"A.RSR", "AB", "ABC.RUR", "ABCDEFGH.RAR", "ABD.TXT"}},
        {"names without extension", "*", {"AB"}},
        {"a question mark matches one byte or the end", "AB?.*", {"AB", "ABC.RUR", "ABD.TXT"}},
        {"a star ends the stem", "A*.R*", {"A.RSR", "ABC.RUR", "ABCDEFGH.RAR"}},
        {"letters without regard to case", "abc.rur", {"ABC.RUR"}},
        {"nothing", "*.Q", {}},
    };
    for (const PatternCase& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(names_found(test.pattern), test.listed);
    }
}

TEST_F(DosDirectoryTest, NoMatchEndsTheSearchAtOnce) {
    make_files({"a.txt"});
    platform::DosFindData data;
    EXPECT_NE(platform::dos_find_first(puzzle_pattern, every_entry, &data), 0);
    // A failed first call leaves no search to go on with, so asking for more must fail too, rather
    // than use a block that was never filled.
    EXPECT_NE(platform::dos_find_next(&data), 0);
}

TEST_F(DosDirectoryTest, AnEarlierSearchEndsWhenANewOneStarts) {
    make_files({"a.rur", "b.rur"});
    platform::DosFindData first;
    ASSERT_EQ(platform::dos_find_first(puzzle_pattern, every_entry, &first), 0);
    platform::DosFindData second;
    ASSERT_EQ(platform::dos_find_first(puzzle_pattern, every_entry, &second), 0);
    // There is one search at a time, and the old block no longer belongs to it. The refused call
    // must not use up an entry either: the next one for the second search still gets B.RUR.
    EXPECT_NE(platform::dos_find_next(&first), 0);
    EXPECT_EQ(platform::dos_find_next(&second), 0);
    EXPECT_STREQ(second.name, "B.RUR");
}

TEST_F(DosDirectoryTest, DosNamesMapBackToRealNames) {
    make_files({"a_long_name.rur", "x.rsr", "\xE3\x83\xAB.rur", "\xFF.rur", "two.rur", "TWO.rsr",
                "Two.rsr"});
    // Run only for the aliases it sets up; without it A_LONG~1.RUR would be taken for a new name.
    search(puzzle_pattern);
    struct NameCase {
        const char* what;
        const char* dos_name;
        const char* real_name;
    };
    // A listed name gives its real file, whatever the case asked for. Failing that, a listed stem
    // gives the real stem and the extension is added in capitals: A_LONG~1.RSR becomes
    // a_long_name.RSR. A name with neither is new and is made in capitals, in UTF-8 on disk.
    const NameCase cases[] = {
        {"an alias of the listing", "A_LONG~1.RUR", "a_long_name.rur"},
        {"an alias in lower case", "a_long~1.rur", "a_long_name.rur"},
        {"another extension on an alias stem", "A_LONG~1.RSR", "a_long_name.RSR"},
        {"a listed name", "X.RSR", "x.rsr"},
        {"a listed Shift-JIS name", "\x83\x8B.RUR", "\xE3\x83\xAB.rur"},
        {"an alias of a name that is not UTF-8", "_~1.RUR", "\xFF.rur"},
        {"a listed name of several in other cases", "two.rsr", "TWO.rsr"},
        {"the alias of the second of them", "TWO~1.RSR", "Two.rsr"},
        {"a new name is upper case", "new.rsr", "NEW.RSR"},
        {"a new Shift-JIS name is UTF-8 on disk", "\x83\x8B.RSR", "\xE3\x83\xAB.RSR"},
        {"a new Shift-JIS name of no listed stem is UTF-8 on disk", "\x83\x8C.RSR",
         "\xE3\x83\xAC.RSR"},
        {"a path of the host stands for itself", "/tmp/x.rur", "/tmp/x.rur"},
    };
    for (const NameCase& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(platform::dos_real_name(test.dos_name), test.real_name);
    }
}

TEST_F(DosDirectoryTest, NamesExistingSinceTheSearchAreFoundWithoutRegardToCase) {
    // The directory is still empty here, so the search knows none of the files made next. They can
    // only be found by looking in the directory when the name is asked for.
    search(puzzle_pattern);
    make_files({"late.rsr", "late.TXT", "Late.txt", "\xE3\x83\xAB.Txt"});
    struct NameCase {
        const char* what;
        const char* dos_name;
        const char* real_name;
    };
    // Of Late.txt and late.TXT the first wins, L being byte 4C and l 6C. The choice is fixed by
    // the names and not by the order the system lists them in.
    const NameCase cases[] = {
        {"one name in another case", "LATE.RSR", "late.rsr"},
        {"the first of several in bytewise order", "LATE.TXT", "Late.txt"},
        {"a Shift-JIS name", "\x83\x8B.TXT", "\xE3\x83\xAB.Txt"},
    };
    for (const NameCase& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(platform::dos_real_name(test.dos_name), test.real_name);
    }
}

TEST_F(DosDirectoryTest, SwitchingOnForgetsTheAliases) {
    make_files({"a_long_name.rur"});
    search(puzzle_pattern);
    platform::power_on();
    // The long-named file is still there, but with its alias forgotten nothing links the two, so
    // the name stands for a new file called just that.
    EXPECT_EQ(platform::dos_real_name("A_LONG~1.RUR"), "A_LONG~1.RUR");
}

TEST_F(DosDirectoryTest, AliasesOfAnotherDirectoryAreNotUsed) {
    make_files({"a_long_name.rur"});
    search(puzzle_pattern);
    // The new directory becomes the current one. Aliases hold only for the directory they were
    // made in; used here, this one would name a file that does not exist in it.
    rupa_test::ScratchDirectory elsewhere;
    EXPECT_EQ(platform::dos_real_name("A_LONG~1.RUR"), "A_LONG~1.RUR");
}

// Files of the folder "sub", each holding "content of" and its name.
void make_files_in_sub(const std::vector<std::string>& names) {
    // A folder that already exists is no error here, so the function may be called again to add
    // files.
    std::filesystem::create_directory("sub");
    for (const std::string& name : names) {
        std::ofstream("sub/" + name, std::ios::binary) << "content of " << name;
    }
}

TEST_F(DosDirectoryTest, PointedAtAFolderTheServiceSearchesReadsAndWritesThere) {
    make_files({"HERE.RUR"});
    make_files_in_sub({"a_long_name.rur", "b.rsr"});
    // Kept to show below that pointing the service at a folder leaves the process's own current
    // directory alone. Plain host calls such as names_on_disk(".") therefore still see the
    // starting directory.
    const std::filesystem::path start = std::filesystem::current_path();
    platform::dos_use_folder("sub");
    EXPECT_EQ(names_found(puzzle_pattern), (std::vector<std::string>{"A_LONG~1.RUR", "B.RSR"}));
    EXPECT_EQ(read_through_dos("A_LONG~1.RUR"), "content of a_long_name.rur");
    EXPECT_EQ(read_through_dos("B.RSR"), "content of b.rsr");
    EXPECT_EQ(read_through_dos("HERE.RUR"), "(no file)");
    // A save under the alias's stem lands beside its puzzle, in the folder.
    EXPECT_TRUE(rupa_test::write_through_dos("A_LONG~1.RSR", "saved", "wb"));
    // The save took the real stem with .RSR in capitals, as the name was new, and went into the
    // folder; the check after this one shows that nothing was left outside it.
    EXPECT_EQ(names_on_disk("sub"),
              (std::set<std::string>{"a_long_name.rur", "a_long_name.RSR", "b.rsr"}));
    EXPECT_EQ(names_on_disk("."), (std::set<std::string>{"HERE.RUR", "sub"}));
    EXPECT_EQ(std::filesystem::current_path(), start);
    EXPECT_EQ(platform::dos_host_path("b.rsr"), "sub/b.rsr");

    platform::dos_use_folder("");
    EXPECT_EQ(names_found(puzzle_pattern), (std::vector<std::string>{"HERE.RUR"}));
    EXPECT_EQ(read_through_dos("HERE.RUR"), "content of HERE.RUR");
}

TEST_F(DosDirectoryTest, SwitchingOnWorksInTheCurrentDirectoryAgain) {
    make_files({"HERE.RUR"});
    make_files_in_sub({"THERE.RUR"});
    platform::dos_use_folder("sub");
    // Proves that the folder is in use before the machine is switched on; otherwise the checks
    // after it could pass without anything having been reset.
    ASSERT_EQ(names_found(puzzle_pattern), (std::vector<std::string>{"THERE.RUR"}));
    rupa_test::switch_on_machine();
    EXPECT_EQ(platform::dos_folder(), "");
    EXPECT_EQ(names_found(puzzle_pattern), (std::vector<std::string>{"HERE.RUR"}));
}

// The real name goes in and the DOS name is expected back. The real name also gives the size and
// content to expect, since make_files writes it into the file.
struct EntryCase {
    const char* what;
    std::string real_name;
    const char* dos_name;  // nullptr: not found
};

// One entry named by its real name, among others that would change its name in a full search:
// the name it gets by itself still opens that entry and no other.
TEST_F(DosDirectoryTest, AnEntryFoundByItselfOpensThatEntry) {
    // Three names here are all SAMPLE.RUR in capitals. A full search could give that name to only
    // one of them, while looked up singly each must get it.
    make_files(
        {"sample.rur", "SAMPLE.RUR", "Sample.rur", "my heart.rur", "my heart.rsr", ".hid.rur"});
    const EntryCase cases[] = {
        {"a name in capitals", "SAMPLE.RUR", "SAMPLE.RUR"},
        {"lower case beside its capitals", "sample.rur", "SAMPLE.RUR"},
        {"mixed case beside its capitals", "Sample.rur", "SAMPLE.RUR"},
        {"a long name gets its alias", "my heart.rur", "MY_HEA~1.RUR"},
        {"a hidden name gets an alias", ".hid.rur", "HID~1.RUR"},
        {"a name that is not there", "none.rur", nullptr},
        {"a path is no entry", "sub/none.rur", nullptr},
        {"the directory itself is no entry", ".", nullptr},
    };
    for (const EntryCase& test : cases) {
        SCOPED_TRACE(test.what);
        platform::DosFindData data;
        // Finding one entry replaces the aliases of earlier searches, so SAMPLE.RUR means
        // sample.rur in one row and Sample.rur in the next.
        const int status = platform::dos_find_entry(test.real_name, &data);
        if (test.dos_name == nullptr) {
            EXPECT_NE(status, 0);
            EXPECT_NE(platform::dos_find_next(&data), 0);
            continue;
        }
        ASSERT_EQ(status, 0);
        EXPECT_STREQ(data.name, test.dos_name);
        EXPECT_EQ(data.size, ("content of " + test.real_name).size());
        // The content carries the exact real name, so opening a neighbour that differs only in
        // case would show.
        EXPECT_EQ(read_through_dos(data.name), "content of " + test.real_name);
        EXPECT_NE(platform::dos_find_next(&data), 0) << "one entry only";
    }
}

TEST_F(DosDirectoryTest, FilesOpenThroughTheirAliases) {
    make_files({"a_long_name.rur", "\xFF\xFE.rur", "\xE3\x83\x84.rur"});
    // Must come before the reads, as this listing is what makes the aliases they open. A wrong
    // listing stops the test, since the names below would then mean nothing.
    ASSERT_EQ(names_found(puzzle_pattern),
              (std::vector<std::string>{"A_LONG~1.RUR", "\x83\x63.RUR", "__~1.RUR"}));
    EXPECT_EQ(read_through_dos("A_LONG~1.RUR"), "content of a_long_name.rur");
    EXPECT_EQ(read_through_dos("__~1.RUR"), "content of \xFF\xFE.rur");
    EXPECT_EQ(read_through_dos("\x83\x63.RUR"), "content of \xE3\x83\x84.rur");
}

TEST_F(DosDirectoryTest, SavingUnderAnAliasStemWritesBesideTheRealFile) {
    make_files({"a_long_name.rur"});
    search(puzzle_pattern);
    ASSERT_TRUE(rupa_test::write_through_dos("A_LONG~1.RSR", "saved", "wb"));
    EXPECT_EQ(names_on_disk(scratch.path()),
              (std::set<std::string>{"a_long_name.RSR", "a_long_name.rur"}));
    EXPECT_EQ(scratch.read("a_long_name.RSR"), "saved");
    EXPECT_EQ(scratch.read("a_long_name.rur"), "content of a_long_name.rur");

    // Puzzle and save have the same real stem and so share the number 1. That keeps the pair
    // together: the save found for A_LONG~1.RUR is again A_LONG~1.RSR.
    EXPECT_EQ(names_found(puzzle_pattern),
              (std::vector<std::string>{"A_LONG~1.RSR", "A_LONG~1.RUR"}));
    EXPECT_EQ(read_through_dos("A_LONG~1.RSR"), "saved");
}

// The DOS name of the last listing that stands for a real file; empty when none does.
std::string dos_name_of(const std::string& real) {
    // Lists the directory afresh on each call, then maps each name back through the aliases that
    // listing made. A file that is absent or does not match the pattern gives the empty result.
    for (const std::string& name : names_found(puzzle_pattern))
        if (platform::dos_real_name(name.c_str()) == real) return name;
    return "";
}

std::string save_name_of(const std::string& dos_name) {
    // A DOS name has one full stop at most, and that byte is never the second half of a Shift-JIS
    // pair, so the first one found ends the stem: CASE~1.RUR gives CASE~1.RSR.
    return dos_name.substr(0, dos_name.find('.')) + ".RSR";
}

// Folders of names alike but for case: which DOS names they get, and which real file each
// puzzle's save (its DOS stem with .RSR) writes: a new name in upper case, an old one replaced
// in whatever case it has. Names are told apart only where two puzzles
// collide; elsewhere the save is made in upper case or found in any case, as DOS would.
TEST_F(DosDirectoryTest, EachPuzzleSavesBesideItselfAndNamesSplitOnlyWherePuzzlesCollide) {
    // Both are real names on disk: the puzzle, and the file its save must end up in.
    struct Save {
        std::string puzzle;
        std::string written;
    };
    struct FolderCase {
        const char* what;
        std::vector<std::string> real_names;
        std::vector<std::string> listed;  // for "*.R?R", in search order
        std::vector<Save> saves;          // in the order they are made
    };
    // When Case.rur and case.rur collide, C sorts first and takes CASE.RUR, leaving CASE~1.RUR for
    // the other. Their saves copy the case of the puzzle's extension, which is all that separates
    // Case.rur from Case.RUR, whose stems are equal. If CASE.RSR exists beside both, neither
    // puzzle may be called CASE: its save would overwrite a file that is not its own. They become
    // CASE~1 and CASE~2.
    const FolderCase cases[] = {
        {"a lone upper-case puzzle", {"HEART.RUR"}, {"HEART.RUR"}, {{"HEART.RUR", "HEART.RSR"}}},
        {"a lone lower-case puzzle", {"heart.rur"}, {"HEART.RUR"}, {{"heart.rur", "HEART.RSR"}}},
        {"a lower-case puzzle and its older upper-case save",
         {"heart.rur", "HEART.RSR"},
         {"HEART.RSR", "HEART.RUR"},
         {{"heart.rur", "HEART.RSR"}}},
        {"a puzzle and its save in two other cases",
         {"Heart.rur", "heart.RSR"},
         {"HEART.RUR", "HEART.RSR"},
         {{"Heart.rur", "heart.RSR"}}},
        {"a puzzle and a file of another kind in another case",
         {"heart.rur", "HEART.RAR"},
         {"HEART.RAR", "HEART.RUR"},
         {{"heart.rur", "HEART.RSR"}}},
        {"two stems in two cases",
         {"Case.rur", "case.rur"},
         {"CASE.RUR", "CASE~1.RUR"},
         {{"case.rur", "case.rsr"}, {"Case.rur", "Case.rsr"}}},
        {"two extensions in two cases",
         {"Case.rur", "Case.RUR"},
         {"CASE.RUR", "CASE~1.RUR"},
         {{"Case.rur", "Case.rsr"}, {"Case.RUR", "Case.RSR"}}},
        {"stems and extensions in two cases",
         {"Case.RUR", "CASE.rur"},
         {"CASE.RUR", "CASE~1.RUR"},
         {{"Case.RUR", "Case.RSR"}, {"CASE.rur", "CASE.rsr"}}},
        {"colliding stems, one with its save",
         {"Case.rur", "case.rur", "case.rsr"},
         {"CASE.RUR", "CASE~1.RSR", "CASE~1.RUR"},
         {{"case.rur", "case.rsr"}, {"Case.rur", "Case.rsr"}}},
        {"colliding stems and a save of a third stem, which is neither's",
         {"Case.rur", "case.rur", "CASE.RSR"},
         {"CASE.RSR", "CASE~1.RUR", "CASE~2.RUR"},
         {{"Case.rur", "Case.rsr"}, {"case.rur", "case.rsr"}}},
        {"colliding extensions and a save in a third case, which is neither's",
         {"Case.rur", "Case.RUR", "Case.Rsr"},
         {"CASE.RUR", "CASE~1.RSR", "CASE~2.RUR"},
         {{"Case.RUR", "Case.RSR"}, {"Case.rur", "Case.rsr"}}},
        {"a long name",
         {"a_long_name.rur"},
         {"A_LONG~1.RUR"},
         {{"a_long_name.rur", "a_long_name.RSR"}}},
        {"a long name and its older save in another case",
         {"a_long_name.rur", "A_LONG_NAME.RSR"},
         {"A_LONG~1.RSR", "A_LONG~1.RUR"},
         {{"a_long_name.rur", "A_LONG_NAME.RSR"}}},
        {"two long stems in two cases",
         {"a_long_name.rur", "A_long_name.rur"},
         {"A_LONG~1.RUR", "A_LONG~2.RUR"},
         {{"a_long_name.rur", "a_long_name.rsr"}, {"A_long_name.rur", "A_long_name.rsr"}}},
    };
    for (const FolderCase& test : cases) {
        SCOPED_TRACE(test.what);
        rupa_test::ScratchDirectory directory;
        make_files(test.real_names);
        ASSERT_EQ(names_found(puzzle_pattern), test.listed);
        // The names are noted before anything is saved, to be compared after each save: new files
        // must not shift a puzzle to another alias.
        std::vector<std::string> puzzle_names;
        for (const Save& save : test.saves) {
            puzzle_names.push_back(dos_name_of(save.puzzle));
            ASSERT_NE(puzzle_names.back(), "") << save.puzzle << " is not listed";
        }
        // The exact contents the directory should have, growing with each save. Replacing an older
        // save adds nothing, as the set already holds its name.
        std::set<std::string> on_disk(test.real_names.begin(), test.real_names.end());
        for (std::size_t k = 0; k < test.saves.size(); ++k) {
            const Save& save = test.saves[k];
            SCOPED_TRACE(save.puzzle);
            // Names the puzzle, so that a save landing in the file of its colliding neighbour is
            // told from the right one.
            const std::string content = "save of " + save.puzzle;
            names_found(puzzle_pattern);  // the scan before the game
            ASSERT_TRUE(rupa_test::write_through_dos(save_name_of(puzzle_names[k]).c_str(),
                                                     content.c_str(), "wb"));
            EXPECT_EQ(directory.read(save.written), content);
            on_disk.insert(save.written);
            // Comparing the whole directory also catches a stray second file, such as HEART.RSR
            // made beside an existing heart.RSR.
            EXPECT_EQ(names_on_disk(directory.path()), on_disk);
            // Listed again, every puzzle keeps its name, and each save made so far is listed
            // under its puzzle's stem.
            for (std::size_t j = 0; j < test.saves.size(); ++j) {
                EXPECT_EQ(dos_name_of(test.saves[j].puzzle), puzzle_names[j]);
                // Saves further down the list may not exist yet, and then have no DOS name to
                // compare.
                if (j <= k) {
                    EXPECT_EQ(dos_name_of(test.saves[j].written), save_name_of(puzzle_names[j]));
                }
            }
        }
    }
}

// Numbers 0 to 4999 fit in four digits, so with leading zeros the bytewise order of the names is
// also their numeric order.
constexpr int many = 5000;

TEST_F(DosDirectoryTest, FiveThousandNamesAreListedQuickly) {
    std::vector<std::string> expected;
    for (int i = 0; i < many; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%04d.rur", i);
        scratch.write(name, "");
        // Builds the name in capitals from its parts: f0042.rur becomes F, then 0042.rur, and the
        // last three bytes are replaced by RUR. It fits 8.3, so no alias is expected.
        expected.push_back(std::string("F") + (name + 1));
        expected.back().replace(expected.back().size() - 3, 3, "RUR");
    }
    // The clock starts after the files are made, so only the search is measured, and a steady
    // clock is not upset by changes to the system time.
    auto started = std::chrono::steady_clock::now();
    std::vector<std::string> listed = names_found(puzzle_pattern);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(listed, expected);
    EXPECT_LT(took, std::chrono::seconds(2));
}

TEST_F(DosDirectoryTest, FiveThousandLongNamesGetDistinctAliases) {
    for (int i = 0; i < many; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "long_name_%04d.rur", i);
        scratch.write(name, name);
    }
    auto started = std::chrono::steady_clock::now();
    std::vector<std::string> listed = names_found(puzzle_pattern);
    auto took = std::chrono::steady_clock::now() - started;
    // Must hold before single places in the list are looked at below.
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(many));
    // The set drops repeats, so equal sizes mean that no alias was given twice.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());
    // The stem gives up a byte for each further digit, keeping the total at eight: six and ~1,
    // five and ~10, four and ~100, three and ~5000. The count runs on while the stem shrinks, so
    // the tenth file, at index 9, has number 10.
    EXPECT_EQ(listed.front(), "LONG_N~1.RUR");
    EXPECT_EQ(listed[9], "LONG_~10.RUR");
    EXPECT_EQ(listed[99], "LONG~100.RUR");
    EXPECT_EQ(listed.back(), "LON~5000.RUR");
    // Eight bytes of stem, the full stop and three of extension.
    for (const std::string& name : listed) EXPECT_LE(name.size(), 12u) << name;
    // Aliases count from 1 and the files from 0, so number 5000 is file 4999. Each file holds its
    // own name, which proves that the right one was opened.
    EXPECT_EQ(read_through_dos("LON~5000.RUR"), "long_name_4999.rur");
    EXPECT_LT(took, std::chrono::seconds(2));
}

}  // namespace
