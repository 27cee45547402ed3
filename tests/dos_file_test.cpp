// DOS files: text mode as MS-DOS reads and writes it, fgets to the letter, and a save that
// replaces its file only when the whole of it has been written.
#include "platform/dos_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_directory.h"
#include "platform/machine.h"
#include "platform/memory_files.h"
#include "support/child_process.h"
#include "support/disk_files.h"
#include "support/test_machine.h"

namespace {

using rupa_test::names_on_disk;

constexpr int line_buffer_size = 128;  // the puzzle readers' line buffer

// Collects what dos_fgets returns, piece by piece, until it gives nullptr. A file that cannot be
// opened yields the single entry "(no file)", so a failed open is not mistaken for an empty file,
// which yields no entries. The pieces are taken as C strings, so a NUL byte in the data would cut
// one short; the NUL test therefore looks at its buffer directly.
std::vector<std::string> read_lines(const char* name, const char* mode,
                                    int buffer_size = line_buffer_size) {
    std::vector<std::string> lines;
    platform::DosFile* file = platform::dos_fopen(name, mode);
    if (file == nullptr) return {"(no file)"};
    std::vector<char> buffer(static_cast<std::size_t>(buffer_size));
    while (platform::dos_fgets(buffer.data(), buffer_size, file) != nullptr) {
        lines.emplace_back(buffer.data());
    }
    EXPECT_EQ(platform::dos_fclose(file), 0);
    return lines;
}

using rupa_test::become_ordinary_user;
using rupa_test::in_child;

class DosFileTest : public rupa_test::MachineTest {
  protected:
    // The tests open bare names such as "X.RSR" and then look for them through scratch, so they
    // rely on the scratch directory being the current directory while they run.
    rupa_test::ScratchDirectory scratch;
};

// buffer_size goes straight to dos_fgets, so an entry of lines holds at most buffer_size - 1 bytes
// and may be a part of a line.
struct ReadCase {
    const char* what;
    std::string on_disk;
    const char* mode;
    int buffer_size;
    std::vector<std::string> lines;
};

TEST_F(DosFileTest, ReadsTextModeAsMsDos) {
    const std::string long_line(300, 'x');
    // The 8191 letters take offsets 0 to 8190, which puts the CR at 8191, the last byte of an
    // 8192-byte block, and the LF at the start of the next. A reader that judged the CR without
    // the byte after it would leave it in the line.
    const std::string across_buffer(8191, 'y');  // CR LF straddles the end of a read
    // Kept as a string of its own because a hex escape takes in every hex digit that follows:
    // "\x1Ac" in one literal would be read as a single number, not as 0x1A and the letter c.
    const std::string eof = "\x1A";
    const ReadCase cases[] = {
        {"CR LF arrives as LF", "a\r\nb\r\n", "rt", line_buffer_size, {"a\n", "b\n"}},
        {"mode r is text mode too", "a\r\nb\r\n", "r", line_buffer_size, {"a\n", "b\n"}},
        {"a lone LF stays", "a\nb\n", "rt", line_buffer_size, {"a\n", "b\n"}},
        {"a lone CR stays", "a\rb\r\n", "rt", line_buffer_size, {"a\rb\n"}},
        {"a CR at the end stays", "a\r", "rt", line_buffer_size, {"a\r"}},
        {"CR CR LF keeps the first CR", "a\r\r\n", "rt", line_buffer_size, {"a\r\n"}},
        {"0x1A ends the file", "a\r\nb" + eof + "c\r\n", "rt", line_buffer_size, {"a\n", "b"}},
        {"0x1A first: an empty file", eof + "abc", "rt", line_buffer_size, {}},
        {"a CR before 0x1A stays", "a\r" + eof + "\n", "rt", line_buffer_size, {"a\r"}},
        {"the last line may lack its LF", "a\r\nb", "rt", line_buffer_size, {"a\n", "b"}},
        {"an empty file has no line", "", "rt", line_buffer_size, {}},
        {"binary mode reads the bytes as they are",
         "a\r\nb" + eof + "c",
         "rb",
         line_buffer_size,
         {"a\r\n", "b" + eof + "c"}},
        {"a long line comes in pieces of size - 1 bytes",
         long_line + "\r\n",
         "rt",
         line_buffer_size,
         {std::string(127, 'x'), std::string(127, 'x'), std::string(46, 'x') + "\n"}},
        {"a line that exactly fills the buffer",
         std::string(127, 'z') + "\r\nq",
         "rt",
         line_buffer_size,
         {std::string(127, 'z'), "\n", "q"}},
        {"CR LF across the end of a read",
         across_buffer + "\r\n",
         "rt",
         10000,
         {across_buffer + "\n"}},
        {"a buffer of 2 takes one byte at a time", "ab\r\n", "rt", 2, {"a", "b", "\n"}},
    };
    for (const ReadCase& test : cases) {
        SCOPED_TRACE(test.what);
        scratch.write("X.RUR", test.on_disk);
        // Comparing whole vectors checks where the pieces break as well as their bytes. The
        // 300-letter line is 301 bytes with its LF and comes as 127 + 127 + 47. With 127 letters
        // the buffer is full once the NUL is added, so the LF arrives alone in the next piece.
        EXPECT_EQ(read_lines("X.RUR", test.mode, test.buffer_size), test.lines);
    }
}

TEST_F(DosFileTest, FgetsPassesNulBytesThrough) {
    // The length 6 is given because a string built from the bare literal would end at its NUL: a,
    // NUL, b, CR, LF, c.
    scratch.write("X.RUR", std::string("a\0b\r\nc", 6));
    platform::DosFile* file = platform::dos_fopen("X.RUR", "rt");
    ASSERT_NE(file, nullptr);
    char buffer[line_buffer_size];
    // The filler makes sure that the NUL bytes found below were stored by dos_fgets and were not
    // in the buffer before.
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(platform::dos_fgets(buffer, sizeof buffer, file), buffer);
    // Five bytes are compared: a, the NUL from the file, b, the LF that CR LF became, and the
    // terminator. A string comparison would stop after the a.
    EXPECT_EQ(std::string(buffer, 5), std::string("a\0b\n\0", 5));
    ASSERT_EQ(platform::dos_fgets(buffer, sizeof buffer, file), buffer);
    EXPECT_STREQ(buffer, "c");
    EXPECT_EQ(platform::dos_fgets(buffer, sizeof buffer, file), nullptr);
    EXPECT_STREQ(buffer, "c");  // the end leaves the buffer as it was
    EXPECT_EQ(platform::dos_fclose(file), 0);
}

TEST_F(DosFileTest, FgetsSizeLimitsAsTheCLibrary) {
    scratch.write("X.RUR", "abc");
    platform::DosFile* file = platform::dos_fopen("X.RUR", "rt");
    ASSERT_NE(file, nullptr);
    char buffer[4] = "zzz";
    // Size 0 leaves no room even for the terminator, so the call fails. Size 1 has room for the
    // terminator alone: it succeeds with an empty string and takes nothing from the file, as the
    // full "abc" read afterwards shows.
    EXPECT_EQ(platform::dos_fgets(buffer, 0, file), nullptr);
    EXPECT_EQ(platform::dos_fgets(buffer, 1, file), buffer);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(platform::dos_fgets(buffer, 4, file), buffer);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(platform::dos_fgets(buffer, 4, file), nullptr);
    EXPECT_EQ(platform::dos_fclose(file), 0);
}

TEST_F(DosFileTest, ATenMegabyteLineIsReadInPieces) {
    constexpr std::size_t length = 10 * 1024 * 1024;
    scratch.write("X.RUR", std::string(length, 'x') + "\r\n");
    platform::DosFile* file = platform::dos_fopen("X.RUR", "rt");
    ASSERT_NE(file, nullptr);
    char buffer[line_buffer_size];
    std::size_t total = 0;
    std::size_t pieces = 0;
    while (platform::dos_fgets(buffer, sizeof buffer, file) != nullptr) {
        total += std::strlen(buffer);
        ++pieces;
    }
    EXPECT_EQ(total, length + 1);
    // Division rounded up. The CR is dropped, so 10485760 letters and one LF make 10485761 bytes;
    // 82565 full pieces of 127 cover 10485755 of them, and the last 6 bytes need piece 82566.
    EXPECT_EQ(pieces, (length + 1 + 126) / 127);
    EXPECT_EQ(platform::dos_fclose(file), 0);
}

// The same four write calls are made for each case, so on_disk differs only through the mode.
struct WriteCase {
    const char* what;
    const char* mode;
    std::string on_disk;
};

TEST_F(DosFileTest, WritesTextModeAsMsDos) {
    const WriteCase cases[] = {
        {"LF is written as CR LF", "wt", "TITLE\r\n5\r\n-12\r\nab\r\ncd"},
        {"mode w is text mode too", "w", "TITLE\r\n5\r\n-12\r\nab\r\ncd"},
        {"binary mode writes the bytes as they are", "wb", "TITLE\n5\n-12\nab\ncd"},
    };
    for (const WriteCase& test : cases) {
        SCOPED_TRACE(test.what);
        platform::DosFile* file = platform::dos_fopen("X.RSR", test.mode);
        ASSERT_NE(file, nullptr);
        EXPECT_GE(platform::dos_fputs("TITLE\n", file), 0);
        // The result counts characters before translation: "5\n" gives 2 although text mode stores
        // three bytes, and "-12\n" gives 4 although it stores five.
        EXPECT_EQ(platform::dos_fprintf(file, "%d\n", 5), 2);
        EXPECT_EQ(platform::dos_fprintf(file, "%d\n", -12), 4);
        // An LF inside the string is translated like one at its end, and no line end is added
        // after "cd".
        EXPECT_GE(platform::dos_fputs("ab\ncd", file), 0);
        EXPECT_EQ(platform::dos_fclose(file), 0);
        EXPECT_EQ(scratch.read("X.RSR"), test.on_disk);
    }
}

TEST_F(DosFileTest, TextWrittenReadsBackTheSame) {
    // Chosen for what a careless writer would damage: bytes above 0x7F, the backslash code 0x5C, a
    // line of 601 characters, and a CR with no LF behind it, which has to come back as it went in.
    const std::vector<std::string> lines = {"\x83\x5C\x95\x5C title\n", "27\n", "30\n",
                                            std::string(600, '1') + "\n", "\r lone CR\n"};
    platform::DosFile* file = platform::dos_fopen("X.RSR", "wt");
    ASSERT_NE(file, nullptr);
    for (const std::string& line : lines) {
        // The line is passed as an argument to "%s", not as the format, and the count must be its
        // full length with the LF counted once.
        ASSERT_EQ(platform::dos_fprintf(file, "%s", line.c_str()), static_cast<int>(line.size()));
    }
    ASSERT_EQ(platform::dos_fclose(file), 0);
    // A buffer of 1000 takes the 601-character line in one piece. With the usual 128 it would come
    // back split and the vectors would differ.
    EXPECT_EQ(read_lines("X.RSR", "rt", 1000), lines);
}

TEST_F(DosFileTest, AManyMegabyteSaveIsWrittenWhole) {
    platform::DosFile* file = platform::dos_fopen("X.RSR", "wt");
    ASSERT_NE(file, nullptr);
    constexpr int lines = 1000000;
    for (int i = 0; i < lines; ++i) ASSERT_GE(platform::dos_fprintf(file, "%d\n", i % 10), 0);
    ASSERT_EQ(platform::dos_fclose(file), 0);
    std::string content = scratch.read("X.RSR");
    // One digit, CR and LF make three bytes a line, 3000000 in all. The last two values of i are
    // 999998 and 999999, so the file must end in 8 and 9.
    EXPECT_EQ(content.size(), static_cast<std::size_t>(lines) * 3);
    EXPECT_EQ(content.substr(content.size() - 6), "8\r\n9\r\n");
}

TEST_F(DosFileTest, TheOldFileStaysUntilTheNewOneIsClosed) {
    scratch.write("X.RSR", "old");
    platform::DosFile* file = platform::dos_fopen("X.RSR", "wt");
    ASSERT_NE(file, nullptr);
    ASSERT_GE(platform::dos_fputs(std::string(20000, 'n').c_str(), file), 0);
    // Although 20000 bytes have been handed over, the old name still leads to the old content; the
    // exchange belongs to dos_fclose.
    EXPECT_EQ(scratch.read("X.RSR"), "old");

    // The file being written stands beside it under a name no puzzle search finds.
    std::set<std::string> names = names_on_disk(scratch.path());
    ASSERT_EQ(names.size(), 2u);
    // The set is sorted and the temporary name is not known beforehand, so it may stand on either
    // side of "X.RSR"; the other one of the two is picked.
    std::string temporary = *names.begin() == "X.RSR" ? *names.rbegin() : *names.begin();
    EXPECT_EQ(temporary.substr(temporary.size() - 4), ".$TM");
    platform::DosFindData data;
    // The search must give X.RSR and then come to its end, which shows that the temporary file
    // does not match the puzzle pattern.
    ASSERT_EQ(platform::dos_find_first("*.R?R", 0xFFFF, &data), 0);
    EXPECT_STREQ(data.name, "X.RSR");
    EXPECT_NE(platform::dos_find_next(&data), 0);

    ASSERT_EQ(platform::dos_fclose(file), 0);
    EXPECT_EQ(scratch.read("X.RSR"), std::string(20000, 'n'));
    EXPECT_EQ(names_on_disk(scratch.path()), std::set<std::string>{"X.RSR"});
}

// Wherever a save fails, the old file stays whole and no temporary file is left: a write that
// fails on the way, a failure the close alone sees, the sync of the data, the rename. Each runs
// in a child, whose file size limit and system calls are its own.
TEST_F(DosFileTest, EveryFailureOfASaveLeavesTheOldFileWhole) {
    constexpr rlim_t file_size_limit = 4096;
    const auto limit_file_size = [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {file_size_limit, file_size_limit};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
    const auto failing = [](auto&&...) {
        errno = EIO;
        return -1;
    };
    struct Case {
        const char* name;
        std::function<int()> save;  // 0 when the save failed as it should
    };
    const Case cases[] = {
        {"a write on the way",
         [&] {
             if (!limit_file_size()) return 10;
             platform::DosFile* file = platform::dos_fopen("X.RSR", "wt");
             if (file == nullptr) return 11;
             bool some_write_failed = false;
             for (int i = 0; i < 10000; ++i)
                 if (platform::dos_fprintf(file, "%d\n", i) < 0) some_write_failed = true;
             if (!some_write_failed) return 12;
             if (platform::dos_fputs("more\n", file) >= 0) return 13;
             return platform::dos_fclose(file) == -1 ? 0 : 14;
         }},
        {"only at the close",
         [&] {
             if (!limit_file_size()) return 10;
             platform::DosFile* file = platform::dos_fopen("X.RSR", "wb");
             if (file == nullptr) return 11;
             // Less than the buffer holds: nothing reaches the disk before the close.
             if (platform::dos_fputs(std::string(5000, 'n').c_str(), file) < 0) return 12;
             return platform::dos_fclose(file) == -1 ? 0 : 13;
         }},
        {"the sync of the data",
         [&] {
             platform::machine().file_calls.sync = failing;
             platform::DosFile* file = platform::dos_fopen("X.RSR", "wt");
             if (file == nullptr) return 11;
             if (platform::dos_fputs("new\n", file) < 0) return 12;
             return platform::dos_fclose(file) == -1 ? 0 : 13;
         }},
        {"the rename",
         [&] {
             platform::machine().file_calls.rename = failing;
             platform::DosFile* file = platform::dos_fopen("X.RSR", "wt");
             if (file == nullptr) return 11;
             if (platform::dos_fputs("new\n", file) < 0) return 12;
             return platform::dos_fclose(file) == -1 ? 0 : 13;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch.write("X.RSR", "old\r\n");
        EXPECT_EQ(in_child(c.save), 0);
        EXPECT_EQ(scratch.read("X.RSR"), "old\r\n");
        EXPECT_EQ(names_on_disk(scratch.path()), std::set<std::string>{"X.RSR"});
    }
}

// A save is durable before and after it replaces the old file: the data synced, then the
// rename, then the folder synced, so that a crash finds the old file or the new one, whole.
TEST_F(DosFileTest, ASaveSyncsItsDataRenamesThenSyncsTheFolder) {
    std::vector<std::string> calls;
    platform::FileCalls& file_calls = platform::machine().file_calls;
    file_calls.sync = [&calls](int descriptor) {
        struct stat status = {};
        fstat(descriptor, &status);
        calls.push_back(S_ISDIR(status.st_mode) ? "sync folder" : "sync file");
        return fsync(descriptor);
    };
    file_calls.rename = [&calls](const char* from, const char* to) {
        calls.push_back(std::string("rename to ") + std::filesystem::path(to).filename().string());
        return std::rename(from, to);
    };
    platform::DosFile* file = platform::dos_fopen("X.RSR", "wt");
    ASSERT_NE(file, nullptr);
    ASSERT_GE(platform::dos_fputs("new\n", file), 0);
    EXPECT_TRUE(calls.empty()) << "nothing made durable before the close";
    ASSERT_EQ(platform::dos_fclose(file), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"sync file", "rename to X.RSR", "sync folder"}));
    EXPECT_EQ(scratch.read("X.RSR"), "new\r\n");
    file_calls = {};  // nothing of this test's left behind in the machine
}

// A name the machine holds in memory reads from there, as the file would read in text and in
// binary mode, in place of a file of that name; other names and writes go to the folder.
TEST_F(DosFileTest, MemoryFilesReadInPlaceOfTheFolders) {
    scratch.write("X.RUR", "on disk\r\n");
    scratch.write("Y.RUR", "y on disk\r\n");
    std::map<std::string, std::string>& memory = platform::machine().memory_files.by_dos_name;
    memory["X.RUR"] = "in memory\r\nsecond\x1A after the end";
    EXPECT_EQ(read_lines("X.RUR", "rt"), (std::vector<std::string>{"in memory\n", "second"}));
    EXPECT_EQ(read_lines("X.RUR", "rb"),
              (std::vector<std::string>{"in memory\r\n", "second\x1A after the end"}));
    EXPECT_EQ(read_lines("Y.RUR", "rt"), (std::vector<std::string>{"y on disk\n"}));
    platform::DosFile* file = platform::dos_fopen("X.RUR", "wt");
    ASSERT_NE(file, nullptr);
    ASSERT_GE(platform::dos_fputs("written\n", file), 0);
    ASSERT_EQ(platform::dos_fclose(file), 0);
    EXPECT_EQ(scratch.read("X.RUR"), "written\r\n");
    EXPECT_EQ(read_lines("X.RUR", "rt"), (std::vector<std::string>{"in memory\n", "second"}));
    memory["BIG.RUR"] = std::string(platform::largest_readable_file + 1, 'n');
    EXPECT_EQ(platform::dos_fopen("BIG.RUR", "rt"), nullptr) << "larger than any file read";
    memory.clear();
    EXPECT_EQ(read_lines("X.RUR", "rt"), (std::vector<std::string>{"written\n"}));
}

// What the program sees of a folder, as one text: the whole listing (name, attributes, size),
// the lines of a few names read in both modes, a save under an alias, over a file, under a
// new name and onto a folder, and the listing and the lines after them.
std::string folder_as_the_program_sees_it() {
    std::string seen;
    auto list = [&seen] {
        platform::DosFindData found;
        for (int status = platform::dos_find_first("*.*", 0xFFFF, &found); status == 0;
             status = platform::dos_find_next(&found))
            seen += std::string(found.name) + " " + std::to_string(found.attribute) + " " +
                    std::to_string(found.size) + "\n";
    };
    auto read = [&seen](const char* name) {
        for (const char* mode : {"rt", "rb"})
            for (const std::string& line : read_lines(name, mode)) seen += line + "|";
        seen += "\n";
    };
    auto save = [&seen](const char* name, const char* text) {
        platform::DosFile* file = platform::dos_fopen(name, "wt");
        seen += std::string(name) + (file == nullptr ? " not opened\n" : " opened\n");
        if (file == nullptr) return;
        seen += platform::dos_fputs(text, file) >= 0 ? "written\n" : "not written\n";
        seen += platform::dos_fclose(file) == 0 ? "closed\n" : "not closed\n";
    };
    list();
    for (const char* name : {"X.RUR", "lower.rur", "LONGER~1.RUR", "HIDDEN~1", "NONE.RUR"})
        read(name);
    save("LONGER~1.RSR", "under an alias\n");
    save("X.RUR", "over a file\n");
    save("NEW.RSR", "a new file\n");
    save("DIR.RUR", "onto a folder\n");
    list();
    for (const char* name : {"LONGER~1.RSR", "X.RUR", "NEW.RSR", "DIR.RUR"}) read(name);
    return seen;
}

// A memory folder stands in for the disk's: the same entries give the same listing, the same
// reads and the same saves, and a save reaches no disk.
TEST_F(DosFileTest, AMemoryFolderIsSeenAsTheSameFolderOnTheDisk) {
    const std::map<std::string, std::string> files = {
        {"X.RUR", "first\r\nsecond\x1A after the end"},
        {"lower.rur", "lower\r\n"},
        {"longername.rur", "long\r\n"},
        {".hidden", "hidden\n"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.RUR", "in Japanese\r\n"},
        {"bad\xFF.RUR", "not UTF-8\r\n"},
    };
    for (const auto& [name, bytes] : files) scratch.write(name, bytes);
    std::filesystem::create_directory("DIR.RUR");
    const std::string on_disk = folder_as_the_program_sees_it();

    rupa_test::ScratchDirectory elsewhere;  // the current directory, empty
    platform::MemoryFolder memory;
    for (const auto& [name, bytes] : files) memory.entries[name].bytes = bytes;
    memory.entries["DIR.RUR"].directory = true;
    platform::dos_use_memory_folder(&memory);
    platform::power_on();  // a machine switched on keeps its memory folder
    EXPECT_EQ(folder_as_the_program_sees_it(), on_disk);
    EXPECT_TRUE(names_on_disk().empty()) << "nothing saved on the disk";
    EXPECT_EQ(memory.entries["NEW.RSR"].bytes, "a new file\r\n");
    EXPECT_EQ(memory.entries["longername.RSR"].bytes, "under an alias\r\n");

    // A read-only entry is listed so and not replaced (the disk's folder cannot show this to
    // root, whom a file's permissions do not stop).
    memory.entries["X.RUR"].read_only = true;
    EXPECT_EQ(platform::dos_fopen("X.RUR", "wt"), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(memory.entries["X.RUR"].bytes, "over a file\r\n");
    platform::DosFindData found;
    ASSERT_EQ(platform::dos_find_first("X.RUR", 0, &found), 0);
    EXPECT_EQ(found.attribute, platform::dos_attribute_read_only);
    // An entry found by itself, and one that is not there.
    ASSERT_EQ(platform::dos_find_entry("lower.rur", &found), 0);
    EXPECT_STREQ(found.name, "LOWER.RUR");
    EXPECT_EQ(read_lines("LOWER.RUR", "rt"), (std::vector<std::string>{"lower\n"}));
    EXPECT_NE(platform::dos_find_entry("none.rur", &found), 0);
    platform::dos_use_memory_folder(nullptr);
    EXPECT_EQ(read_lines("X.RUR", "rt"), (std::vector<std::string>{"(no file)"}))
        << "back on the disk's folder";
}

TEST_F(DosFileTest, WhatCannotBeWrittenIsNotOpenedForWriting) {
    struct PermissionCase {
        const char* what;
        std::filesystem::perms directory;
        std::filesystem::perms file;
    };
    using std::filesystem::perms;
    // In the first case the file is writable but its directory takes no new file to stand beside
    // it. In the second the directory would permit a replacement, so the refusal has to come from
    // the mode of the file itself.
    const PermissionCase cases[] = {
        {"a read-only directory",
         perms::owner_read | perms::owner_exec | perms::others_read | perms::others_exec,
         perms::owner_read | perms::owner_write | perms::others_read | perms::others_write},
        {"a read-only file", perms::all, perms::owner_read | perms::others_read},
    };
    for (const PermissionCase& test : cases) {
        SCOPED_TRACE(test.what);
        scratch.write("X.RSR", "old");
        std::filesystem::permissions("X.RSR", test.file);
        std::filesystem::permissions(scratch.path(), test.directory);
        // Permission bits do not hold root back, so the attempt is made as an ordinary user, in a
        // child so that the test process keeps its own identity.
        int result = in_child([] {
            if (!become_ordinary_user()) return 10;
            return platform::dos_fopen("X.RSR", "wt") == nullptr ? 0 : 11;
        });
        // Access is given back before the checks: scratch.read needs it, and so does the next
        // case, which writes X.RSR again.
        std::filesystem::permissions(scratch.path(), perms::owner_all);
        std::filesystem::permissions("X.RSR", perms::owner_read | perms::owner_write);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(scratch.read("X.RSR"), "old");
        EXPECT_EQ(names_on_disk(scratch.path()), std::set<std::string>{"X.RSR"});
    }
}

// A directory or a FIFO is no file: opened in no mode, left as it was, and a FIFO does not
// hold the program waiting for a writer.
TEST_F(DosFileTest, WhatIsNoFileIsNotOpened) {
    struct Case {
        const char* what;
        std::function<bool()> make;
        bool directory;
    };
    const Case cases[] = {
        {"a directory", [] { return std::filesystem::create_directory("X.RSR"); }, true},
        {"a FIFO", [] { return mkfifo("X.RSR", 0644) == 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("X.RSR");
        ASSERT_TRUE(c.make());
        for (const char* mode : {"rt", "rb", "wt", "wb"}) {
            SCOPED_TRACE(mode);
            EXPECT_EQ(platform::dos_fopen("X.RSR", mode), nullptr);
        }
        EXPECT_EQ(std::filesystem::is_directory("X.RSR"), c.directory);
        EXPECT_EQ(std::filesystem::is_fifo("X.RSR"), !c.directory);
        EXPECT_TRUE(!c.directory || std::filesystem::is_empty("X.RSR"));
        EXPECT_EQ(names_on_disk(scratch.path()), std::set<std::string>{"X.RSR"});
    }
}

TEST_F(DosFileTest, OpeningFailsForMissingFilesAndUnknownModes) {
    EXPECT_EQ(platform::dos_fopen("NONE.RUR", "rt"), nullptr);
    scratch.write("X.RUR", "x");
    // The mode has to match as a whole. "a", "r+" and "w+", which the C library accepts, are
    // refused here, and so is "rtb", which names both kinds.
    for (const char* mode : {"", "a", "r+", "w+", "rw", "rtb", "x"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(platform::dos_fopen("X.RUR", mode), nullptr);
    }
    // Neither the missing name nor a refused mode may have created a file.
    EXPECT_EQ(names_on_disk(scratch.path()), std::set<std::string>{"X.RUR"});
}

TEST_F(DosFileTest, AFileIsUsedOnlyTheWayItWasOpened) {
    scratch.write("X.RUR", "line\r\n");
    platform::DosFile* reading = platform::dos_fopen("X.RUR", "rt");
    ASSERT_NE(reading, nullptr);
    // A call of the wrong kind reports failure to its caller but does not spoil the file: the
    // close still returns 0, here and for the file opened for writing below.
    EXPECT_LT(platform::dos_fprintf(reading, "%d\n", 1), 0);
    EXPECT_LT(platform::dos_fputs("x", reading), 0);
    EXPECT_EQ(platform::dos_fclose(reading), 0);

    platform::DosFile* writing = platform::dos_fopen("X.RSR", "wt");
    ASSERT_NE(writing, nullptr);
    char buffer[line_buffer_size];
    EXPECT_EQ(platform::dos_fgets(buffer, sizeof buffer, writing), nullptr);
    EXPECT_EQ(platform::dos_fclose(writing), 0);
    EXPECT_EQ(scratch.read("X.RUR"), "line\r\n");
}

// A new file gets the permissions fopen would give it under the umask; a file replaced keeps
// its own.
TEST_F(DosFileTest, ASavedFileGetsTheUsualPermissionsOrKeepsItsOwn) {
    struct Case {
        const char* what;
        std::optional<mode_t> old_mode;  // none: a new file
        mode_t expected;
    };
    const Case cases[] = {
        {"a new file", std::nullopt, 0644},
        {"a file replaced", 0640, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("X.RSR");
        if (c.old_mode) {
            scratch.write("X.RSR", "old");
            ASSERT_EQ(chmod("X.RSR", *c.old_mode), 0);
        }
        const mode_t previous = umask(022);
        platform::DosFile* file = platform::dos_fopen("X.RSR", "wt");
        umask(previous);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(platform::dos_fclose(file), 0);
        struct stat status;
        ASSERT_EQ(stat("X.RSR", &status), 0);
        EXPECT_EQ(status.st_mode & 0777, c.expected);
    }
}

TEST_F(DosFileTest, SavingThroughASymbolicLinkReplacesTheFileItNames) {
    std::filesystem::create_directory("saves");
    scratch.write("saves/game.rsr", "old");
    // A relative link target is resolved from the directory of the link. The save must put its new
    // file in place of saves/game.rsr; replacing the name X.RSR would destroy the link and leave
    // the old game untouched.
    ASSERT_EQ(symlink("saves/game.rsr", "X.RSR"), 0);
    platform::DosFile* file = platform::dos_fopen("X.RSR", "wt");
    ASSERT_NE(file, nullptr);
    platform::dos_fputs("new\n", file);
    ASSERT_EQ(platform::dos_fclose(file), 0);
    EXPECT_TRUE(std::filesystem::is_symlink("X.RSR"));
    EXPECT_EQ(scratch.read("saves/game.rsr"), "new\r\n");
    EXPECT_EQ(names_on_disk(scratch.path() + "/saves"), std::set<std::string>{"game.rsr"});
}

// The player's own links are followed each from the folder it is in, as the kernel follows
// them, up to its 40 links; a chain that leads to nothing is a file in the way, and the save
// replaces the name itself (nothing is made where the chain ends).
TEST_F(DosFileTest, ThePlayersOwnLinksAreFollowedAsTheKernelFollowsThem) {
    // A chain of links X.RSR -> saves/l1 -> l2 -> ... -> the last, each relative to its folder.
    const auto chain = [](int links, const std::string& last) {
        std::string from = "X.RSR", folder = "saves/";
        for (int i = 1; i < links; ++i) {
            const std::string next = "l" + std::to_string(i);
            if (symlink((folder + next).c_str(), from.c_str()) != 0) return false;
            from = "saves/" + next;
            folder.clear();
        }
        return symlink((folder + last).c_str(), from.c_str()) == 0;
    };
    struct Case {
        const char* what;
        int links;
        const char* last;  // the name the last link gives, in saves/
        bool written;      // through to saves/game.rsr; otherwise see replaced
        bool replaced;     // X.RSR became the saved game
    };
    const Case cases[] = {
        {"one link", 1, "game.rsr", true, false},
        {"two links, the second read from its own folder", 2, "game.rsr", true, false},
        {"forty links", 40, "game.rsr", true, false},
        {"forty-one links are too many", 41, "game.rsr", false, false},
        {"a link to nothing", 1, "none.rsr", false, true},
        {"two links to nothing", 2, "none.rsr", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("saves");
        std::filesystem::remove("X.RSR");
        std::filesystem::create_directory("saves");
        scratch.write("saves/game.rsr", "old\r\n");
        // Where the links would lead if read from the working folder.
        scratch.write("game.rsr", "decoy\r\n");
        for (int i = 1; i < 41; ++i) scratch.write("l" + std::to_string(i), "decoy\r\n");
        ASSERT_TRUE(chain(c.links, c.last));
        const bool saved = rupa_test::write_through_dos("X.RSR", "new\n", "wt");
        EXPECT_EQ(saved, c.written || c.replaced);
        EXPECT_EQ(scratch.read("saves/game.rsr"), c.written ? "new\r\n" : "old\r\n");
        EXPECT_EQ(std::filesystem::is_symlink("X.RSR"), !c.replaced);
        if (c.replaced) {
            EXPECT_EQ(scratch.read("X.RSR"), "new\r\n");
        }
        EXPECT_FALSE(std::filesystem::exists("saves/none.rsr"));
        EXPECT_EQ(scratch.read("game.rsr"), "decoy\r\n");
        EXPECT_EQ(scratch.read("l1"), "decoy\r\n");
        EXPECT_EQ(names_on_disk(scratch.path()).size(), 3u + 40u) << "no file left behind";
        EXPECT_EQ(names_on_disk(scratch.path() + "/saves").size(),
                  static_cast<std::size_t>(c.links))
            << "the game and the links";
    }
}

// A link owned by anyone else is a file in the way, never followed: the save replaces the name
// the player saves under, and the file the link names stays as it was. Only root can make
// another user's link, so the machine's look at each name reports the owner the case gives,
// and this runs for any user; the planted-link tests play the same as real users, as root.
TEST_F(DosFileTest, SomeoneElsesLinkIsReplacedNotFollowed) {
    std::filesystem::create_directory("home");
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> links;  // name, what it names
        std::set<std::string> planted;                           // the names someone else owns
        bool swapped;  // X.RSR is another link at the second look
        bool followed;
    };
    const Case cases[] = {
        {"a planted link", {{"X.RSR", "home/bashrc"}}, {"X.RSR"}, false, false},
        {"the player's link to a planted one",
         {{"X.RSR", ".planted"}, {".planted", "home/bashrc"}},
         {".planted"},
         false,
         false},
        {"the player's link to the player's link",
         {{"X.RSR", ".mine"}, {".mine", "home/bashrc"}},
         {},
         false,
         true},
        {"the player's link put in place of another between two looks",
         {{"X.RSR", "home/bashrc"}},
         {},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"X.RSR", ".planted", ".mine"}) std::filesystem::remove(name);
        scratch.write("home/bashrc", "# the player's own\n");
        for (const auto& [name, target] : c.links) ASSERT_EQ(symlink(target, name), 0);
        int looks_at_the_name = 0;
        platform::machine().file_calls.look = [&](const char* path, struct stat* status) {
            const int result = lstat(path, status);
            const std::string name = std::filesystem::path(path).filename().string();
            if (result == 0 && c.planted.count(name) != 0) status->st_uid = geteuid() + 1;
            if (result == 0 && name == "X.RSR" && ++looks_at_the_name == 2 && c.swapped)
                status->st_ino += 1;
            return result;
        };
        EXPECT_TRUE(rupa_test::write_through_dos("X.RSR", "saved\n", "wt"));
        EXPECT_EQ(scratch.read("home/bashrc"), c.followed ? "saved\r\n" : "# the player's own\n");
        EXPECT_EQ(std::filesystem::is_symlink("X.RSR"), c.followed);
        if (!c.followed) {
            EXPECT_EQ(scratch.read("X.RSR"), "saved\r\n");
        }
        for (const auto& [name, target] : c.links)
            if (std::string(name) != "X.RSR") {
                EXPECT_TRUE(std::filesystem::is_symlink(name));
            }
        EXPECT_EQ(names_on_disk(scratch.path() + "/home"), std::set<std::string>{"bashrc"});
    }
}

// Through a link of the player's own to the player's file in a folder the player cannot write,
// the save writes the file in place: the same file, its mode kept, nothing left beside it.
// Where that cannot be done whole the save fails and the file keeps the old game: no room for
// the new bytes, a failed sync, a file with a second name (which must keep the old game), one
// the player may write but not read (its old bytes could not be put back).
TEST_F(DosFileTest, AFolderThePlayerCannotWriteIsWrittenInPlaceThroughTheirLink) {
    const std::string old_game = std::string(3000, 'o') + "\r\n";
    const std::string longer = std::string(20000, 'n') + "\n";  // more than the write buffer
    struct Case {
        const char* what;
        std::string text;
        mode_t mode;
        rlim_t file_size_limit;
        bool failing_sync;
        bool second_name;
        bool saved;
    };
    const Case cases[] = {
        {"a longer game", longer, 0640, RLIM_INFINITY, false, false, true},
        {"a shorter game", "new\n", 0600, RLIM_INFINITY, false, false, true},
        {"no room for the longer game", longer, 0640, 8192, false, false, false},
        {"the sync fails", longer, 0640, RLIM_INFINITY, true, false, false},
        {"a file with a second name", "new\n", 0640, RLIM_INFINITY, false, true, false},
        {"a file the player cannot read", "new\n", 0200, RLIM_INFINITY, false, false, false},
    };
    constexpr uid_t nobody = 65534;  // the ordinary user a root test plays as
    const auto give_to_player = [](const char* path) {
        return geteuid() != 0 || lchown(path, nobody, nobody) == 0;
    };
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("X.RSR");
        if (std::filesystem::exists("saves")) {
            ASSERT_EQ(chmod("saves", 0755), 0);
        }
        std::filesystem::remove_all("saves");
        std::filesystem::create_directory("saves");
        scratch.write("saves/game.rsr", old_game);
        if (c.second_name) {
            ASSERT_EQ(link("saves/game.rsr", "saves/other.rsr"), 0);
        }
        ASSERT_EQ(symlink("saves/game.rsr", "X.RSR"), 0);
        ASSERT_TRUE(give_to_player("X.RSR"));
        ASSERT_TRUE(give_to_player("saves/game.rsr"));
        ASSERT_EQ(chmod("saves/game.rsr", c.mode), 0);
        ASSERT_EQ(chmod("saves", 0555), 0);
        struct stat before {};
        ASSERT_EQ(stat("saves/game.rsr", &before), 0);
        const int result = in_child([&] {
            if (!become_ordinary_user()) return 10;
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {c.file_size_limit, c.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
            if (c.failing_sync)
                platform::machine().file_calls.sync = [](int) {
                    errno = EIO;
                    return -1;
                };
            return rupa_test::write_through_dos("X.RSR", c.text.c_str(), "wt") == c.saved ? 0 : 12;
        });
        EXPECT_EQ(result, 0);
        ASSERT_EQ(chmod("saves", 0755), 0);
        struct stat after {};
        ASSERT_EQ(stat("saves/game.rsr", &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        ASSERT_EQ(chmod("saves/game.rsr", 0600), 0);
        std::string expected = old_game;
        if (c.saved) {
            expected.clear();
            for (const char byte : c.text) expected += byte == '\n' ? "\r\n" : std::string(1, byte);
        }
        EXPECT_EQ(scratch.read("saves/game.rsr"), expected);
        if (c.second_name) {
            EXPECT_EQ(scratch.read("saves/other.rsr"), old_game);
        }
        EXPECT_TRUE(std::filesystem::is_symlink("X.RSR"));
        EXPECT_EQ(names_on_disk(scratch.path() + "/saves").size(), c.second_name ? 2u : 1u);
        EXPECT_EQ(names_on_disk(scratch.path()), (std::set<std::string>{"X.RSR", "saves"}));
    }
}

// Saving over someone else's file keeps it theirs: the owner, the group and the mode of the
// file replaced. Where they cannot be kept, the file is not replaced at all.
TEST_F(DosFileTest, AReplacedFileKeepsItsOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    constexpr uid_t user = 1000;
    constexpr gid_t group = 1000;
    scratch.write("HEART.RSR", "theirs");
    ASSERT_EQ(chown("HEART.RSR", user, group), 0);
    ASSERT_EQ(chmod("HEART.RSR", 0640), 0);
    ASSERT_TRUE(rupa_test::write_through_dos("HEART.RSR", "saved by root", "wt"));
    struct stat status;
    ASSERT_EQ(stat("HEART.RSR", &status), 0);
    EXPECT_EQ(status.st_uid, user);
    EXPECT_EQ(status.st_gid, group);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(scratch.read("HEART.RSR"), "saved by root");

    // An ordinary user who may write the file and the directory cannot give a new file to
    // root: the save fails and root's file stays as it was.
    scratch.write("ROOT.RSR", "root's");
    ASSERT_EQ(chmod("ROOT.RSR", 0666), 0);
    ASSERT_EQ(chmod(scratch.path().c_str(), 0777), 0);
    const int result = in_child([] {
        if (!become_ordinary_user()) return 10;
        EXPECT_FALSE(rupa_test::write_through_dos("ROOT.RSR", "taken", "wt"));
        return rupa_test::child_checks_result();
    });
    EXPECT_EQ(result, 0);
    chmod(scratch.path().c_str(), 0755);
    EXPECT_EQ(scratch.read("ROOT.RSR"), "root's");
    ASSERT_EQ(stat("ROOT.RSR", &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(names_on_disk(scratch.path()), (std::set<std::string>{"HEART.RSR", "ROOT.RSR"}));
}

// The temporary files of saves that were killed are removed by the next save in their
// directory; the file of a save still running (locked) and names of any other shape stay.
TEST_F(DosFileTest, ASaveRemovesTheTemporaryFilesOfKilledSaves) {
    const std::set<std::string> others = {".rupa-abcdef.TXT", "rupa-abcdef.$TM", ".rupa-abc.$TM",
                                          ".rupa-abcdefg.$TM"};
    for (const std::string& name : others) scratch.write(name, "not ours");
    scratch.write(".rupa-dead01.$TM", "killed");
    scratch.write(".rupa-dead02.$TM", "killed too");
    scratch.write(".rupa-alive1.$TM", "being written");
    const int live = open(".rupa-alive1.$TM", O_RDWR | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    ASSERT_TRUE(rupa_test::write_through_dos("X.RSR", "saved", "wt"));
    std::set<std::string> expected = others;
    expected.insert({".rupa-alive1.$TM", "X.RSR"});
    EXPECT_EQ(names_on_disk(scratch.path()), expected);
    close(live);
    // Its save gone too, the next one removes it.
    ASSERT_TRUE(rupa_test::write_through_dos("X.RSR", "saved again", "wt"));
    expected.erase(".rupa-alive1.$TM");
    EXPECT_EQ(names_on_disk(scratch.path()), expected);
}

// A file larger than any puzzle or saved game can be is not opened, and one that grows past
// that size while it is read fails there instead of holding the program.
TEST_F(DosFileTest, ReadingStopsAtTheLargestReadableFile) {
    // ftruncate sets the length without writing data, so even the largest file here takes up next
    // to no disk space; its bytes read as zeros.
    const auto sparse = [](const char* name, off_t size) {
        const int descriptor = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool made = descriptor >= 0 && ftruncate(descriptor, size) == 0;
        if (descriptor >= 0) close(descriptor);
        return made;
    };
    const auto limit = static_cast<off_t>(platform::largest_readable_file);
    ASSERT_TRUE(sparse("LIMIT.RUR", limit));
    ASSERT_TRUE(sparse("OVER.RUR", limit + 1));
    // Starting from off_t keeps the product out of int, where it would overflow. The size is 5
    // times 4 GiB, so a length cut to 32 bits would come out as 0 and pass for an empty file.
    ASSERT_TRUE(sparse("HUGE.RUR", off_t{20} * 1024 * 1024 * 1024));
    platform::DosFile* file = platform::dos_fopen("LIMIT.RUR", "rb");
    ASSERT_NE(file, nullptr);
    char buffer[line_buffer_size];
    while (platform::dos_fgets(buffer, sizeof buffer, file) != nullptr) {
    }
    // dos_fgets returns nullptr at the end and on an error alike; dos_ferror tells them apart. A
    // file of exactly the limit must reach a true end.
    EXPECT_EQ(platform::dos_ferror(file), 0);
    EXPECT_EQ(platform::dos_fclose(file), 0);
    for (const char* name : {"OVER.RUR", "HUGE.RUR"}) {
        SCOPED_TRACE(name);
        // Cleared first so that EFBIG can be put down to this call and not to an earlier one.
        errno = 0;
        EXPECT_EQ(platform::dos_fopen(name, "rt"), nullptr);
        EXPECT_EQ(errno, EFBIG);
    }
    // A file that says it is empty and never ends.
    if (access("/proc/self/pagemap", R_OK) != 0) GTEST_SKIP() << "no /proc/self/pagemap";
    ASSERT_EQ(symlink("/proc/self/pagemap", "ENDLESS.RUR"), 0);
    file = platform::dos_fopen("ENDLESS.RUR", "rb");
    ASSERT_NE(file, nullptr);
    std::size_t bytes = 0;
    // The data is binary and strlen stops at the first NUL, so bytes may fall short of what was
    // read. It can serve as a check against the upper bound, not as an exact count.
    while (platform::dos_fgets(buffer, sizeof buffer, file) != nullptr)
        bytes += std::strlen(buffer);
    EXPECT_NE(platform::dos_ferror(file), 0);
    EXPECT_LE(bytes, platform::largest_readable_file);
    platform::dos_fclose(file);
}

}  // namespace
