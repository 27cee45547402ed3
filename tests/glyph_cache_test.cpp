// The glyph cache: the fonts it gives are the fonts' own, it is used only for the font files it
// was made from, and a damaged or stale one is refused and written anew.
#include "host/picture/glyph_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/picture/fonts.h"
#include "host/picture/glyph_table.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;

// The Shift-JIS bytes of a full-width character the fonts have: 亜 (JIS 3021h).
constexpr uint8_t lead = 0x88, trail = 0x9F;

// Reads raw bytes, blanks included. A file that cannot be opened gives an empty vector, which then
// fails in the decoding check instead of throwing here.
std::vector<uint8_t> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Replaces the whole file and closes it on return, so a change time set afterwards stays. It makes
// no folders; tests that write into the cache's folder create that first.
void write_all(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Goes through all 65536 byte pairs, not just valid Shift-JIS ones, so both sides must also agree
// on what they give for codes without a character. A failed ASSERT leaves only this function; the
// calling test carries on.
void expect_same_glyphs(const host::Fonts& got, const host::Fonts& wanted) {
    for (int byte = 0; byte < 256; ++byte)
        ASSERT_EQ(got.half(static_cast<uint8_t>(byte)), wanted.half(static_cast<uint8_t>(byte)))
            << byte;
    for (int l = 0; l < 256; ++l)
        for (int t = 0; t < 256; ++t)
            ASSERT_EQ(got.full(static_cast<uint8_t>(l), static_cast<uint8_t>(t)),
                      wanted.full(static_cast<uint8_t>(l), static_cast<uint8_t>(t)))
                << std::hex << l << " " << t;
}

// Gives each test its own copy of the font files, which it may touch, repack, delete or replace,
// and a cache path in the same scratch folder.
class GlyphCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "rupa-glyph-cache-XXXXXX").string();
        // mkdtemp writes the chosen name over the XXXXXX in place, which is why name is a
        // modifiable string.
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        scratch_ = name;
        fonts_ = scratch_ / "fonts";
        fs::create_directory(fonts_);
        // The copies keep their file names, so font_files() finds them again under fonts_.
        for (const std::string& file : host::font_files(host::font_directory()))
            fs::copy_file(file, fonts_ / fs::path(file).filename());
        // Only the path is made here, not its folders. The first-read test relies on cached_fonts
        // creating them; tests that plant a file there must create them beforehand.
        cache_ = (scratch_ / "cache" / "rupa" / "glyphs").string();
    }
    void TearDown() override { fs::remove_all(scratch_); }

    // A sound cache for the scratch fonts whose table has 亜 drawn as a full block: fonts
    // that show it came from the cache.
    std::vector<uint8_t> marked_cache() const {
        host::Fonts marked{std::span<const uint8_t>(table_with_block())};
        // The key is taken from the scratch fonts as they are at this moment, so the cache counts
        // as sound only until one of those files changes.
        return host::encode_glyph_cache(*host::glyph_cache_key(fonts_.string()),
                                        host::encode_glyph_table(marked));
    }
    std::vector<uint8_t> table_with_block() const {
        // Rebuilt from a table whose 亜 is replaced: easier through a Fonts of our own.
        std::vector<uint8_t> table = host::encode_glyph_table(real_);
        const host::FullGlyph& glyph = real_.full(lead, trail);
        std::vector<uint8_t> rows;
        // Each 16-bit row is split high byte first, 0x1234 into 12 34, to match the order in the
        // table; the other order would not be found.
        for (const uint16_t row : glyph) {
            rows.push_back(static_cast<uint8_t>(row >> 8));
            rows.push_back(static_cast<uint8_t>(row & 0xFF));
        }
        // The search starts at byte 8 + 4096 + 32 = 4136, so an equal run of bytes earlier in the
        // table cannot be overwritten by mistake.
        const auto at =
            std::search(table.begin() + 8 + 256 * 16 + 32, table.end(), rows.begin(), rows.end());
        EXPECT_NE(at, table.end());
        std::fill(at, at + static_cast<std::ptrdiff_t>(rows.size()), 0xFF);
        return table;
    }
    // Tells the marked cache from the fonts: the real 亜 has dots unset, so a full block can only
    // have come from marked_cache().
    static bool is_block(const host::FullGlyph& glyph) {
        for (const uint16_t row : glyph)
            if (row != 0xFFFF) return false;
        return true;
    }

    fs::path scratch_, fonts_;
    std::string cache_;
    // Constructed before SetUp and without the scratch path, so it stays the reference whatever a
    // test does to the copied fonts.
    host::Fonts real_;
};

TEST_F(GlyphCacheTest, FirstReadWritesACacheThatGivesEveryGlyphTheFontsGive) {
    ASSERT_FALSE(fs::exists(cache_));
    const host::Fonts first = host::cached_fonts(fonts_.string(), cache_);
    expect_same_glyphs(first, real_);
    ASSERT_TRUE(fs::exists(cache_));
    // The folder must be open to its owner alone (0700).
    EXPECT_EQ(fs::status(fs::path(cache_).parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    const std::vector<uint8_t> written = read_all(cache_);
    const auto table = host::decode_glyph_cache(*host::glyph_cache_key(fonts_.string()), written);
    ASSERT_TRUE(table.has_value());
    // Comparing the decoded table as bytes checks the file itself; the second cached_fonts call
    // below then checks the path that starts with a cache present.
    EXPECT_EQ(*table, host::encode_glyph_table(real_));
    expect_same_glyphs(host::cached_fonts(fonts_.string(), cache_), real_);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(cache_).parent_path()),
                            fs::directory_iterator()),
              1);
}

TEST_F(GlyphCacheTest, ASoundCacheIsUsedInsteadOfTheFonts) {
    fs::create_directories(fs::path(cache_).parent_path());
    write_all(cache_, marked_cache());
    EXPECT_TRUE(is_block(host::cached_fonts(fonts_.string(), cache_).full(lead, trail)));
}

TEST_F(GlyphCacheTest, ACacheOfOtherFontFilesIsRefusedAndWrittenAnew) {
    fs::create_directories(fs::path(cache_).parent_path());
    // The full-width font is changed because 亜, the glyph the test looks at, is in it.
    const fs::path full_font = fs::path(host::font_files(fonts_.string())[1]);
    struct Case {
        const char* name;
        void (*change)(const fs::path& font);
    } cases[] = {
        {"a new change time",
         [](const fs::path& font) {
             // The font's contents stay the same, so the new time alone has to make the cache
             // stale.
             fs::last_write_time(font, fs::last_write_time(font) + std::chrono::seconds(5));
         }},
        {"another size at the same change time",
         [](const fs::path& font) {
             // The same font packed less tightly.
             const fs::file_time_type time = fs::last_write_time(font);
             std::string unpacked;
             gzFile in = gzopen(font.c_str(), "rb");
             char chunk[4096];
             // gzread returns 0 at the end and a negative number on an error; either one ends the
             // loop.
             for (int n; (n = gzread(in, chunk, sizeof chunk)) > 0;) unpacked.append(chunk, n);
             gzclose(in);
             const auto size = fs::file_size(font);
             // The 1 in the mode asks zlib for its fastest, weakest compression, which changes the
             // file size but not the unpacked font.
             gzFile out = gzopen(font.c_str(), "wb1");
             gzwrite(out, unpacked.data(), static_cast<unsigned>(unpacked.size()));
             gzclose(out);
             // Needs the gzclose before it, which writes out the remaining data. With an equal
             // size this case would prove nothing.
             ASSERT_NE(fs::file_size(font), size);
             // Has to come last, since the writing above renews the time. With the old time back,
             // the last write time cannot be what gives the change away.
             fs::last_write_time(font, time);
         }},
    };
    for (const Case& c : cases) {
        // Marked again in each round with the key of the fonts as they now stand, so the first
        // case's change is not what makes the second case's cache stale.
        write_all(cache_, marked_cache());
        c.change(full_font);
        const host::Fonts fonts = host::cached_fonts(fonts_.string(), cache_);
        EXPECT_FALSE(is_block(fonts.full(lead, trail))) << c.name;
        EXPECT_EQ(fonts.full(lead, trail), real_.full(lead, trail)) << c.name;
        // The key is computed after the change: the rewritten cache must belong to the new font
        // files, not the old ones.
        const auto table =
            host::decode_glyph_cache(*host::glyph_cache_key(fonts_.string()), read_all(cache_));
        ASSERT_TRUE(table.has_value()) << c.name;
        EXPECT_EQ(*table, host::encode_glyph_table(fonts)) << c.name;
    }
}

TEST_F(GlyphCacheTest, ADamagedCacheIsRefusedAndWrittenAnew) {
    fs::create_directories(fs::path(cache_).parent_path());
    const std::vector<uint8_t> sound = marked_cache();
    const std::string key = *host::glyph_cache_key(fonts_.string());
    std::vector<std::vector<uint8_t>> damaged;
    // The layout is 8 bytes, a 4-byte field, the key, 8 more bytes, then the table. Offset 9 falls
    // in the 4-byte field and 12 is the key's first byte; the others are the very first, last and
    // middle bytes. One flipped bit in each must be enough for a refusal.
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{9}, std::size_t{12}, sound.size() - 1, sound.size() / 2}) {
        std::vector<uint8_t> bytes = sound;
        bytes[at] ^= 0x01;
        damaged.push_back(bytes);
    }
    // Two changes that a checksum adding eight bytes at a time by multiplication alone could
    // not see: the top bit of two words that go into the same sum.
    {
        const std::size_t table = 8 + 4 + key.size() + 8;
        std::vector<uint8_t> bytes = sound;
        // Bytes 7 and 39 are the last bytes of the 8-byte words 0 and 4, which are 32 bytes apart.
        // Read as little-endian, each flip changes its word by 2^63. Times an odd factor that is
        // still 2^63 modulo 2^64, and two of them add up to 2^64, which is 0, so a plain sum would
        // come out unchanged.
        bytes[table + 7] ^= 0x80;
        bytes[table + 39] ^= 0x80;
        EXPECT_FALSE(host::decode_glyph_cache(key, bytes).has_value()) << "two top bits";
        damaged.push_back(bytes);
    }
    damaged.emplace_back(sound.begin(), sound.end() - 1);
    // Ten bytes end inside the 4-byte field, before any of the key.
    damaged.emplace_back(sound.begin(), sound.begin() + 10);
    damaged.emplace_back();
    std::vector<uint8_t> longer = sound;
    longer.push_back(0);
    damaged.push_back(longer);
    // A sound checksum over bytes that are no glyph table.
    damaged.push_back(host::encode_glyph_cache(key, std::vector<uint8_t>(100, 0x55)));
    // Something else where the cache belongs: a pipe nobody writes to, a folder.
    ASSERT_EQ(mkfifo(cache_.c_str(), 0600), 0);
    // Opening a pipe for reading waits for a writer, so cached_fonts has to notice what it is
    // without such an open. The read_all below would wait as well if the pipe had not been
    // replaced by a file.
    EXPECT_EQ(host::cached_fonts(fonts_.string(), cache_).full(lead, trail),
              real_.full(lead, trail));
    EXPECT_TRUE(host::decode_glyph_cache(key, read_all(cache_)).has_value()) << "pipe";
    fs::remove(cache_);
    fs::create_directory(cache_);
    // With a folder in the way only the glyphs are checked, not that a cache was written.
    EXPECT_EQ(host::cached_fonts(fonts_.string(), cache_).full(lead, trail),
              real_.full(lead, trail));
    // fs::remove takes a file or an empty folder, so the loop starts with a free path in either
    // case.
    fs::remove(cache_);
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        write_all(cache_, damaged[i]);
        const host::Fonts fonts = host::cached_fonts(fonts_.string(), cache_);
        // Most of the damaged files still carry the block for 亜, so accepting one by mistake would
        // show here as a wrong glyph.
        EXPECT_EQ(fonts.full(lead, trail), real_.full(lead, trail)) << "case " << i;
        EXPECT_TRUE(host::decode_glyph_cache(key, read_all(cache_)).has_value()) << "case " << i;
    }
    // The undamaged bytes still decode with the same key, so the refusals above came from the
    // damage and not from a key that had stopped matching.
    EXPECT_TRUE(host::decode_glyph_cache(key, sound).has_value());
}

TEST_F(GlyphCacheTest, NoCacheWhereItCannotBeWrittenAndMissingFontsStillSaySo) {
    // The cache's folder is a file: the fonts are read all the same.
    write_all(scratch_ / "blocked", {1, 2, 3});
    // A path that leads through a regular file: the folders cannot be created, and that failure
    // must not reach the caller.
    const std::string blocked = (scratch_ / "blocked" / "rupa" / "glyphs").string();
    EXPECT_EQ(host::cached_fonts(fonts_.string(), blocked).full(lead, trail),
              real_.full(lead, trail));
    EXPECT_EQ(host::cached_fonts(fonts_.string(), "").full(lead, trail), real_.full(lead, trail));
    // With one font file gone no key can be made, and cached_fonts must throw an error that names
    // the file instead of returning fonts without it.
    fs::remove(host::font_files(fonts_.string())[0]);
    EXPECT_FALSE(host::glyph_cache_key(fonts_.string()).has_value());
    try {
        (void)host::cached_fonts(fonts_.string(), cache_);
        ADD_FAILURE() << "no error for a missing font";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("shnm8x16r.pcf.gz"), std::string::npos);
    }
}

// FIFOs under the fonts' names do not hold the start up: they are no font files, and the
// error says so at once (FreeType would wait on them for a writer).
TEST_F(GlyphCacheTest, FontsThatAreFifosAreRefusedAtOnce) {
    for (const std::string& file : host::font_files(fonts_.string())) {
        fs::remove(file);
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    }
    const int result = rupa_test::in_child([this] {
        alarm(10);  // the hang this guards against ends the child by the signal
        // Run with and without a cache path, so that neither way of reaching the fonts may open a
        // FIFO.
        for (const std::string& cache : {cache_, std::string()}) {
            try {
                (void)host::cached_fonts(fonts_.string(), cache);
                ADD_FAILURE() << "no error for fonts that are FIFOs";
            } catch (const std::runtime_error& error) {
                EXPECT_NE(std::string(error.what()).find("not a regular file"), std::string::npos)
                    << error.what();
            }
        }
        // Failures recorded by gtest in the child do not reach the parent's copy, so they have to
        // travel back as the child's result.
        return rupa_test::child_checks_result();
    });
    EXPECT_EQ(result, 0) << "the fonts' FIFOs held the start (or a check failed)";
}

// The temporary files of cache writes that were killed are swept when the cache is written:
// stale ones of our own pattern only, not one being written now, nor other names.
TEST_F(GlyphCacheTest, AWriteSweepsTheTemporaryFilesOfKilledWrites) {
    const fs::path folder = fs::path(cache_).parent_path();
    fs::create_directories(folder);
    const auto stale = fs::file_time_type::clock::now() - std::chrono::minutes(10);
    // The pattern is "glyphs." and six letters or digits. The names to be kept each miss it in one
    // way: five characters, seven, a hyphen for the dot, another first part, and a dot among the
    // six.
    const std::vector<std::string> killed = {"glyphs.a1B2c3", "glyphs.zzzzzz"};
    const std::vector<std::string> kept_stale = {"glyphs.a1B2c", "glyphs.a1B2c3d", "glyphs-abcdef",
                                                 "other.abcdef", "glyphs.ab.def"};
    for (const std::string& name : killed) write_all(folder / name, {1});
    for (const std::string& name : kept_stale) write_all(folder / name, {1});
    // Ages all the files so far, those to be kept included, so that only their names can save
    // them. It must run before glyphs.new123 is written: that one fits the pattern and is spared
    // for its age alone.
    for (const auto& entry : fs::directory_iterator(folder)) fs::last_write_time(entry, stale);
    write_all(folder / "glyphs.new123", {1});  // a write of another start, going on now
    (void)host::cached_fonts(fonts_.string(), cache_);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives names in no set order, so both lists are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = kept_stale;
    // "glyphs" is the cache itself: none existed, so the call above wrote one, and that write is
    // what sets off the sweep.
    expected.insert(expected.end(), {"glyphs", "glyphs.new123"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST(GlyphCachePath, FromTheXdgCacheFolderOrTheHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* path;
    } cases[] = {
        {"/x/cache", "/home/u", "/x/cache/rupa/glyphs"},
        {nullptr, "/home/u", "/home/u/.cache/rupa/glyphs"},
        {"", "/home/u", "/home/u/.cache/rupa/glyphs"},
        {"relative/cache", "/home/u", "/home/u/.cache/rupa/glyphs"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    const char* saved_xdg = std::getenv("XDG_CACHE_HOME");
    const char* saved_home = std::getenv("HOME");
    // Copied before the first setenv, which may invalidate the pointers from getenv. The optional
    // keeps a variable that was unset apart from one that was set but empty, so each is restored
    // as it was.
    const std::optional<std::string> xdg_was =
        saved_xdg ? std::optional<std::string>(saved_xdg) : std::nullopt;
    const std::optional<std::string> home_was =
        saved_home ? std::optional<std::string>(saved_home) : std::nullopt;
    const auto set = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    // A relative folder is ignored in either variable: a relative XDG_CACHE_HOME falls back to
    // HOME, and a relative HOME gives no path. The check is an EXPECT, so a failing case still
    // reaches the lines that restore the environment for later tests.
    for (const Case& c : cases) {
        set("XDG_CACHE_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(host::glyph_cache_path(), c.path)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
    set("XDG_CACHE_HOME", xdg_was ? xdg_was->c_str() : nullptr);
    set("HOME", home_was ? home_was->c_str() : nullptr);
}

}  // namespace
