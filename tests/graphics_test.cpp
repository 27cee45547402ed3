/*
 * Checks the drawing calls for boxes, lines and rectangles, the mask tables they rest on, and the
 * graphics memory they write to. Results are compared in two ways: as the set of pixels that end
 * up lit, read back from the planes, and as the exact sequence of port and memory writes recorded
 * in a log. The tests share the one machine behind platform::machine(), so a case must wipe the
 * screen or switch the machine on again before it draws. The charger has to be given its mode
 * first, then four tile bytes, then memory writes, and the helpers here build both real and
 * expected traffic in that order. Runs of words are checked on separate memories instead, against
 * the same words written singly.
 */
#include "pc98/graphics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics_memory.h"
#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

using platform::BusWrite;
using Pixel = std::pair<int, int>;  // (x, y)
using PixelSet = std::set<Pixel>;

constexpr int width = platform::graphics_width;
constexpr int height = platform::graphics_height;
constexpr uint16_t grcg_mode_port = platform::port_grcg_mode;
constexpr uint16_t grcg_tile_port = platform::port_grcg_tile;

// Scans the whole screen for pixels with any plane bit set. A pixel drawn in colour 0 counts as
// unlit, so tests that use this must draw in another colour.
PixelSet lit_pixels() {
    PixelSet lit;
    const platform::GraphicsMemory& memory = platform::machine().graphics;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (memory.pixel(x, y) != 0) lit.insert({x, y});
    return lit;
}

// Both corners belong to the box, so box(5, 7, 5, 7) is one pixel. Nothing is clipped to the
// screen here: expected sets must be given with the clipping already worked out.
PixelSet box(int x1, int y1, int x2, int y2) {
    PixelSet pixels;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) pixels.insert({x, y});
    return pixels;
}

// The first set is taken by value and grown, so the caller's set stays as it was. Pixels in both
// sets appear once, which lets edges that share a corner be joined freely.
PixelSet join(PixelSet a, const PixelSet& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// Lists at most twelve pixels, in the set's order (by x, then y), and ends with dots when a
// thirteenth is met. This keeps a failed full-screen case from printing thousands of pairs.
std::string describe(const PixelSet& pixels) {
    std::string text;
    int shown = 0;
    for (const Pixel& p : pixels) {
        if (shown++ == 12) return text + " ...";
        text += " (" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
    }
    return text.empty() ? " none" : text;
}

BusWrite port(uint16_t number, uint16_t value) {
    return {BusWrite::Kind::port, number, value};
}
// Offsets are bytes from the start of a plane, worked out as y * 80 + x / 8. The low byte of the
// value belongs to the left eight pixels, so 0x00F0 at offset 0 means pixels 0 to 3 of row 0.
BusWrite word(int offset, uint16_t value) {
    return {BusWrite::Kind::word, static_cast<uint16_t>(offset), value};
}
BusWrite byte(int offset, uint16_t value) {
    return {BusWrite::Kind::byte, static_cast<uint16_t>(offset), value};
}

// Five writes: the mode, then one tile per plane, from bit 0 of the colour upwards. Colour 13 is
// 1101 in binary, so its tiles are FF, 00, FF, FF. Higher bits of the colour are dropped by the
// loop.
std::vector<BusWrite> charger_start(int colour) {
    std::vector<BusWrite> writes{port(grcg_mode_port, 0xC0)};
    for (int plane = 0; plane < 4; ++plane)
        writes.push_back(port(grcg_tile_port, ((colour >> plane) & 1) ? 0xFF : 0x00));
    return writes;
}

// The whole bus traffic of one drawing call: charger on, the given memory writes, charger off.
std::vector<BusWrite> drawing(int colour, const std::vector<BusWrite>& memory_writes) {
    // The memory writes are kept in the order given, and the comparisons are on whole vectors, so
    // a right word written at the wrong moment fails as well.
    std::vector<BusWrite> writes = charger_start(colour);
    writes.insert(writes.end(), memory_writes.begin(), memory_writes.end());
    writes.push_back(port(grcg_mode_port, 0x00));
    return writes;
}

std::string describe(const BusWrite& w) {
    const char* kind = w.kind == BusWrite::Kind::port   ? "port"
                       : w.kind == BusWrite::Kind::word ? "word"
                                                        : "byte";
    char text[48];
    std::snprintf(text, sizeof text, "%s %04X=%04X", kind, w.address, w.value);
    return text;
}

std::string describe(const std::vector<BusWrite>& writes) {
    std::string text;
    for (const BusWrite& w : writes) text += "\n  " + describe(w);
    return text;
}

// Lets one table hold cases for three different functions; run() turns the value back into a call.
enum class Operation { box, line, rectangle };

// The coordinates are int16_t so that cases can place corners left of and above the screen, as in
// a box from y -5.
void run(Operation operation, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    switch (operation) {
        case Operation::box:
            fill_box(x1, y1, x2, y2, colour);
            break;
        case Operation::line:
            draw_line(x1, y1, x2, y2, colour);
            break;
        case Operation::rectangle:
            draw_rectangle(x1, y1, x2, y2, colour);
            break;
    }
}

// Records the bus traffic of the shared machine while a test runs. The base class sets up first,
// and only then is the log attached.
class GraphicsTest : public rupa_test::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        platform::machine().graphics.set_log(&log);
    }
    // The machine holds a plain pointer to a member of this fixture, so it must let go before the
    // fixture is destroyed.
    void TearDown() override { platform::machine().graphics.set_log(nullptr); }

    // Wipes the screen to colour 0 and forgets the traffic so far.
    void wipe() {
        // The wipe is itself a drawing call and leaves its own writes in the log, so the log has
        // to be emptied after it, not before. The clearing also relies on fill_box working over
        // the full screen.
        fill_box(0, 0, 639, 399, 0);
        log.clear();
    }

    // Owned by the fixture and filled through the pointer given to set_log. Between wipes it keeps
    // growing, so a test comparing it whole must wipe before each further case.
    std::vector<BusWrite> log;
};

// ---- mask tables -------------------------------------------------------------------------------

// The tables as the hardware defines them: pixel 0 of a group is bit 7 of the byte at the lower
// address, pixel 8 bit 7 of the next byte, and a word read from memory has the lower-addressed
// byte as its low byte.
constexpr uint16_t expected_left_masks[16] = {0xFFFF, 0xFF7F, 0xFF3F, 0xFF1F, 0xFF0F, 0xFF07,
                                              0xFF03, 0xFF01, 0xFF00, 0x7F00, 0x3F00, 0x1F00,
                                              0x0F00, 0x0700, 0x0300, 0x0100};
// Entry p covers pixels 0 to p. Up to p = 7 just the low byte fills, giving 0x00FF; p = 8 adds bit
// 7 of the high byte, giving 0x80FF.
constexpr uint16_t expected_right_masks[16] = {0x0080, 0x00C0, 0x00E0, 0x00F0, 0x00F8, 0x00FC,
                                               0x00FE, 0x00FF, 0x80FF, 0xC0FF, 0xE0FF, 0xF0FF,
                                               0xF8FF, 0xFCFF, 0xFEFF, 0xFFFF};
// Each entry is the left mask and the right mask of the same p combined with a bitwise AND: for p
// = 8, 0xFF00 & 0x80FF = 0x8000.
constexpr uint16_t expected_pixel_masks[16] = {0x0080, 0x0040, 0x0020, 0x0010, 0x0008, 0x0004,
                                               0x0002, 0x0001, 0x8000, 0x4000, 0x2000, 0x1000,
                                               0x0800, 0x0400, 0x0200, 0x0100};

TEST(MaskTables, EveryEntryIsTheHardwaresMask) {
    for (int p = 0; p < 16; ++p) {
        EXPECT_EQ(left_mask_table[p], expected_left_masks[p]) << "left mask " << p;
        EXPECT_EQ(right_mask_table[p], expected_right_masks[p]) << "right mask " << p;
        EXPECT_EQ(pixel_mask_table[p], expected_pixel_masks[p]) << "pixel mask " << p;
    }
}

// Written through the charger as a word at the start of the screen, each mask lights exactly
// its pixels of the first group as the graphics memory shows them.
TEST_F(GraphicsTest, EachMaskLightsItsPixelsOnTheScreen) {
    platform::GraphicsMemory& memory = platform::machine().graphics;
    // Read-modify-write keeps the bits outside the mask, so the screen must be wiped before each
    // mask or the pixels of the last one would still be lit. With all four tiles FF, a set mask
    // bit lights its pixel in every plane.
    const auto lights = [&](uint16_t mask) {
        wipe();
        memory.port_out(grcg_mode_port, 0xC0);
        for (int plane = 0; plane < 4; ++plane) memory.port_out(grcg_tile_port, 0xFF);
        memory.write_word(0, mask);
        memory.port_out(grcg_mode_port, 0x00);
        return lit_pixels();
    };
    // The left mask runs from p to the end of the group, the right mask from its start to p.
    // Comparing with the whole screen's lit pixels also shows that nothing outside the first group
    // changed.
    for (int p = 0; p < 16; ++p) {
        EXPECT_EQ(lights(left_mask_table[p]), box(p, 0, 15, 0)) << "left mask " << p;
        EXPECT_EQ(lights(right_mask_table[p]), box(0, 0, p, 0)) << "right mask " << p;
        EXPECT_EQ(lights(pixel_mask_table[p]), box(p, 0, p, 0)) << "pixel mask " << p;
    }
}

TEST(MaskTables, SampleEntriesAsBytesInMemoryOrder) {
    struct Case {
        const char* name;
        const uint16_t* table;
        int p;
        uint8_t lower_byte, higher_byte;
    };
    const Case cases[] = {
        {"left 0", left_mask_table, 0, 0xFF, 0xFF},
        {"left 1", left_mask_table, 1, 0x7F, 0xFF},
        {"left 7", left_mask_table, 7, 0x01, 0xFF},
        {"left 8", left_mask_table, 8, 0x00, 0xFF},
        {"left 15", left_mask_table, 15, 0x00, 0x01},
        {"right 0", right_mask_table, 0, 0x80, 0x00},
        {"right 1", right_mask_table, 1, 0xC0, 0x00},
        {"right 7", right_mask_table, 7, 0xFF, 0x00},
        {"right 8", right_mask_table, 8, 0xFF, 0x80},
        {"right 15", right_mask_table, 15, 0xFF, 0xFF},
        {"pixel 0", pixel_mask_table, 0, 0x80, 0x00},
        {"pixel 1", pixel_mask_table, 1, 0x40, 0x00},
        {"pixel 7", pixel_mask_table, 7, 0x01, 0x00},
        {"pixel 8", pixel_mask_table, 8, 0x00, 0x80},
        {"pixel 15", pixel_mask_table, 15, 0x00, 0x01},
    };
    for (const Case& c : cases) {
        // The low byte of an entry is the one at the lower address. Left mask 1 is 0xFF7F, so the
        // lower byte is 7F, with pixel 0 left out, and the higher byte is FF.
        EXPECT_EQ(c.table[c.p] & 0xFF, c.lower_byte) << c.name;
        EXPECT_EQ(c.table[c.p] >> 8, c.higher_byte) << c.name;
    }
}

// ---- the charger's modes ----------------------------------------------------------------------

// Mode register: bit 7 on, bit 6 read-modify-write (else tile direct write), bits 0..3 leave
// the blue, red, green and intensity planes alone. In tile direct write every enabled plane
// takes its tile byte whatever the processor writes; in read-modify-write only the bits the
// processor writes as 1 take the tile.
class ChargerModes : public rupa_test::MachineTest {
  protected:
    // Byte 43 of row 1, since 123 = 80 + 43. It is odd, so a word written here does not start on a
    // 16-pixel group.
    static constexpr uint16_t offset = 123;
    // Each plane's byte at offset (and at offset + 1, for words) before the write.
    static constexpr uint8_t before[4] = {0x0F, 0xF0, 0x3C, 0xC3};
    // One byte per plane in the order blue, red, green, intensity. The 00 for intensity shows that
    // a tile can also clear what the plane held.
    static constexpr uint8_t tiles[4] = {0xAA, 0x55, 0xFF, 0x00};

    // Sets the planes' bytes, the charger's mode and tiles.
    void prepare(uint8_t mode) {
        // First uses the charger itself to lay down the old bytes: with mask 0xFFFF in
        // read-modify-write, both bytes at offset take their plane's value from before. Only then
        // come the mode under test and its tiles. The mode has to go ahead of the tiles, because
        // writing it starts the tile sequence again.
        platform::GraphicsMemory& memory = platform::machine().graphics;
        memory.port_out(grcg_mode_port, 0xC0);
        for (uint8_t value : before) memory.port_out(grcg_tile_port, value);
        memory.write_word(offset, 0xFFFF);
        memory.port_out(grcg_mode_port, mode);
        for (uint8_t value : tiles) memory.port_out(grcg_tile_port, value);
    }
    static uint8_t at(int plane, int place) {
        return platform::machine().graphics.plane(plane)[static_cast<std::size_t>(place)];
    }
};

TEST_F(ChargerModes, EachModeWritesEachPlaneAsTheHardwareDoes) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint8_t data;
        uint8_t expected[4];  // blue, red, green, intensity
    };
    // In read-modify-write a plane ends with (old & ~data) | (tile & data). For data F0 the blue
    // plane goes from 0F with tile AA to 0F | A0 = AF. The low mode bits shield planes: 85 has
    // bits 0 and 2 set, so blue and green keep 0F and 3C, while CA has bits 1 and 3 set and keeps
    // red and intensity.
    const Case cases[] = {
        {"tile direct write, data 01", 0x80, 0x01, {0xAA, 0x55, 0xFF, 0x00}},
        {"tile direct write, data 00 writes all the same", 0x80, 0x00, {0xAA, 0x55, 0xFF, 0x00}},
        {"tile direct write, blue and green left alone", 0x85, 0x01, {0x0F, 0x55, 0x3C, 0x00}},
        {"tile direct write, all planes left alone", 0x8F, 0xFF, {0x0F, 0xF0, 0x3C, 0xC3}},
        {"read-modify-write, data 01", 0xC0, 0x01, {0x0E, 0xF1, 0x3D, 0xC2}},
        {"read-modify-write, data 00 changes nothing", 0xC0, 0x00, {0x0F, 0xF0, 0x3C, 0xC3}},
        {"read-modify-write, data F0", 0xC0, 0xF0, {0xAF, 0x50, 0xFC, 0x03}},
        {"read-modify-write, red and intensity left alone", 0xCA, 0xF0, {0xAF, 0xF0, 0xFC, 0xC3}},
    };
    for (const Case& c : cases) {
        rupa_test::switch_on_machine();
        prepare(c.mode);
        platform::machine().graphics.write_byte(offset, c.data);
        for (int plane = 0; plane < 4; ++plane) {
            EXPECT_EQ(at(plane, offset), c.expected[plane]) << c.name << ", plane " << plane;
            // A byte write must not spill into its neighbour, which still holds the value that
            // prepare() put there.
            EXPECT_EQ(at(plane, offset + 1), before[plane])
                << c.name << ", next byte, plane " << plane;
        }
    }
}

// The tile register takes blue, red, green, intensity in turn; a mode write starts the turn
// again at blue, however far a sequence had gone.
TEST_F(ChargerModes, AModeWriteRestartsTheTilesAtBlue) {
    platform::GraphicsMemory& memory = platform::machine().graphics;
    // Stops the sequence after one, two or three tiles, so that each unfinished position is tried.
    // Without the restart, one stray byte would make AA land in red instead of blue. The stray
    // value 99 is none of the four tiles, so a leftover would show too.
    for (int written = 1; written <= 3; ++written) {
        SCOPED_TRACE(std::to_string(written) + " tile bytes before the mode write");
        rupa_test::switch_on_machine();
        memory.port_out(grcg_mode_port, 0x80);
        for (int i = 0; i < written; ++i) memory.port_out(grcg_tile_port, 0x99);
        memory.port_out(grcg_mode_port, 0x80);
        for (uint8_t value : tiles) memory.port_out(grcg_tile_port, value);
        memory.write_byte(offset, 0xFF);
        for (int plane = 0; plane < 4; ++plane)
            EXPECT_EQ(at(plane, offset), tiles[plane]) << "plane " << plane;
    }
}

TEST_F(ChargerModes, ATileDirectWordWritesBothBytes) {
    prepare(0x80);
    // The data is zero on purpose: in tile direct write it must not matter, and both bytes still
    // take the tile.
    platform::machine().graphics.write_word(offset, 0x0000);
    for (int plane = 0; plane < 4; ++plane) {
        EXPECT_EQ(at(plane, offset), tiles[plane]) << "plane " << plane;
        EXPECT_EQ(at(plane, offset + 1), tiles[plane]) << "plane " << plane;
        EXPECT_EQ(at(plane, offset + 2), 0) << "plane " << plane;
    }
    // Turns the offset back into a position: 123 % 80 * 8 = 344 and 123 / 80 = 1, the leftmost
    // pixel of the byte. Blue counts 1 and green 4, which makes colour 5.
    EXPECT_EQ(platform::machine().graphics.pixel(offset % 80 * 8, offset / 80), 0b0101)
        << "pixel 0 of the byte: tile bits 7 are 1, 0, 1, 0 in blue, red, green, intensity";
}

// A word's two bytes land where the bus takes them: across the end of a row (both rows then
// redrawn), cut off past the last visible byte, and round from the segment's last offset to
// its first.
TEST_F(ChargerModes, AWordAtAnEdgeWritesTheBytesTheBusReaches) {
    struct Case {
        const char* name;
        uint16_t word_offset;
        std::vector<int> written;  // the plane offsets that take the tiles
        std::vector<int> dirty_rows;
    };
    // A word at 79 puts its low byte at the end of row 0 and its high byte at the start of row 1.
    // At 0xFFFF the low byte lies outside the planes and the high byte wraps round to offset 0.
    const Case cases[] = {
        {"across a row's end", 79, {79, 80}, {0, 1}},
        {"at the last visible byte", platform::plane_size - 1, {platform::plane_size - 1}, {399}},
        {"at the segment's end", 0xFFFF, {0}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rupa_test::switch_on_machine();
        platform::GraphicsMemory& memory = platform::machine().graphics;
        memory.port_out(grcg_mode_port, 0x80);
        for (uint8_t value : tiles) memory.port_out(grcg_tile_port, value);
        // Forgets rows marked before this point, so that the list gathered below holds just the
        // rows touched by the one word.
        memory.clear_dirty();
        memory.write_word(c.word_offset, 0x0000);
        for (int plane = 0; plane < 4; ++plane) {
            int lit = 0;
            for (int place = 0; place < platform::plane_size; ++place)
                if (at(plane, place) != 0) ++lit;
            for (int place : c.written) EXPECT_EQ(at(plane, place), tiles[plane]) << place;
            // Counting the bytes that are not zero over the whole plane proves that nothing else
            // was written. The intensity tile is 00, so its writes cannot be seen and the count
            // expected there is 0.
            EXPECT_EQ(lit, tiles[plane] == 0 ? 0 : static_cast<int>(c.written.size()))
                << "plane " << plane;
        }
        std::vector<int> dirty;
        for (int y = 0; y < platform::graphics_height; ++y)
            if (memory.row_dirty(y)) dirty.push_back(y);
        EXPECT_EQ(dirty, c.dirty_rows);
    }
}

// The planes are made at the first write: before it every plane reads as cleared, the write
// lands in this memory's own planes and no other's, and a reset clears them again.
TEST(PlaneStorage, ClearedUntilWrittenOwnToEachMemoryAndClearedByAReset) {
    // Reads through plane() on a const memory, so asking whether the planes are clear is not
    // itself a write.
    const auto cleared = [](const platform::GraphicsMemory& memory) {
        for (int p = 0; p < platform::plane_count; ++p)
            for (const uint8_t byte : memory.plane(p))
                if (byte != 0) return false;
        return true;
    };
    platform::GraphicsMemory written, untouched;
    EXPECT_TRUE(cleared(written));
    EXPECT_EQ(written.pixel(639, 399), 0);
    // No mode has been set on this memory, so the charger is off and the byte goes to the blue
    // plane alone. Its offset is byte 3 of row 40, pixels 24 to 31, and 0x81 sets the first and
    // the last of them, each in colour 1.
    written.write_byte(40 * platform::plane_bytes_per_row + 3, 0x81);
    EXPECT_EQ(written.plane(0)[40 * platform::plane_bytes_per_row + 3], 0x81);
    EXPECT_EQ(written.pixel(24, 40), 1);
    EXPECT_EQ(written.pixel(31, 40), 1);
    EXPECT_EQ(written.pixel(25, 40), 0);
    EXPECT_TRUE(cleared(untouched));
    EXPECT_TRUE(cleared(platform::GraphicsMemory{}));
    written.reset();
    EXPECT_TRUE(cleared(written));
}

// A word's low byte goes to its lower address, with the charger off (the blue plane) and as
// the charger's mask; the run of words too, each of its bytes taking its own half of the word.
TEST(WordRuns, AWordsLowByteIsItsLowerAddressedByte) {
    for (const bool run : {false, true}) {
        SCOPED_TRACE(run ? "a run of two words" : "two words one by one");
        auto memory = std::make_unique<platform::GraphicsMemory>();
        // Both branches store the same value at offset and offset + 2, so one set of expectations
        // serves the run and the single words.
        const auto write = [&](uint16_t offset, uint16_t value) {
            if (run) {
                memory->fill_words(offset, value, 2);
            } else {
                memory->write_word(offset, value);
                memory->write_word(static_cast<uint16_t>(offset + 2), value);
            }
        };
        // Mode 0 turns the charger off, so the value itself is stored. Each word of 0xA55A gives
        // 5A, then A5, and the second word repeats the pair at 12 and 13.
        memory->port_out(grcg_mode_port, 0x00);
        write(10, 0xA55A);
        EXPECT_EQ(memory->plane(0)[10], 0x5A);
        EXPECT_EQ(memory->plane(0)[11], 0xA5);
        EXPECT_EQ(memory->plane(0)[12], 0x5A);
        EXPECT_EQ(memory->plane(0)[13], 0xA5);
        // Read-modify-write over nothing: the tile where the mask's bits are set.
        memory->port_out(grcg_mode_port, 0xC0);
        for (const uint8_t tile : {uint8_t{0xAA}, uint8_t{0x55}, uint8_t{0xFF}, uint8_t{0x0F}})
            memory->port_out(grcg_tile_port, tile);
        // The low byte F0 goes to 100 and the high byte 0F to 101. With blue tile AA that leaves
        // AA & F0 = A0 and AA & 0F = 0A; red tile 55 gives 50 and 05 in the second word.
        write(100, 0x0FF0);
        EXPECT_EQ(memory->plane(0)[100], 0xA0);
        EXPECT_EQ(memory->plane(0)[101], 0x0A);
        EXPECT_EQ(memory->plane(1)[102], 0x50);
        EXPECT_EQ(memory->plane(1)[103], 0x05);
    }
}

// A run of words stores what the same words written one by one store, in every mode of the
// charger, across rows, up to the planes' end and past it; the bus counts each word.
TEST(WordRuns, ARunStoresWhatItsWordsWrittenOneByOneStore) {
    struct Case {
        const char* name;
        uint8_t mode;  // 0: the charger off
        uint16_t offset;
        uint16_t value;
        int count;
    };
    // The places are picked for their edges. Three words from 158 fill bytes 158 to 163 and cross
    // into row 2 at 160. Ten words from 20 bytes before the end finish exactly on the last byte,
    // while six from 5 before it split their third word there. Three words from 0xFFFD wrap, so
    // that bytes 0 to 2 are written. A count of zero must change nothing.
    const Case cases[] = {
        {"charger off", 0x00, 10, 0xA55A, 7},
        {"tile direct write", 0x80, 158, 0x1234, 3},
        {"read-modify-write", 0xC0, 75, 0x0FF0, 40},
        {"read-modify-write, red and intensity left alone", 0xCA, 1, 0xFFFF, 200},
        {"up to the planes' end", 0xC0, platform::plane_size - 20, 0xF00F, 10},
        {"past the planes' end", 0xC0, platform::plane_size - 5, 0x8001, 6},
        {"round the segment's end", 0x80, 0xFFFD, 0x0000, 3},
        {"no words", 0xC0, 500, 0xFFFF, 0},
    };
    const uint8_t before[4] = {0x0F, 0xF0, 0x3C, 0xC3};
    // The tiles differ from plane to plane and none is zero, so a run that mixed up two planes or
    // missed one can be told apart.
    const uint8_t tiles[4] = {0xAA, 0x55, 0xFF, 0x0F};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto one_by_one = std::make_unique<platform::GraphicsMemory>();
        auto run = std::make_unique<platform::GraphicsMemory>();
        for (platform::GraphicsMemory* memory : {one_by_one.get(), run.get()}) {
            // Something under the run for read-modify-write to keep.
            memory->port_out(grcg_mode_port, 0x80);
            for (uint8_t tile : before) memory->port_out(grcg_tile_port, tile);
            // Tile direct write ignores the zero data. Stepping by 6 fills two bytes and skips
            // four, so the run passes over both patterned and empty bytes.
            for (int at = 0; at < platform::plane_size; at += 6)
                memory->write_word(static_cast<uint16_t>(at), 0);
            memory->port_out(grcg_mode_port, c.mode);
            for (uint8_t tile : tiles) memory->port_out(grcg_tile_port, tile);
            // The filling above marks rows all over the screen. Unless they are forgotten here,
            // the row comparison below could not tell which rows the run itself touched.
            memory->clear_dirty();
        }
        // The cast wraps the offset at 64 KiB: from 0xFFFD, the third word is at 0x10001, which
        // becomes 1. The run has to follow the same path.
        for (int i = 0; i < c.count; ++i)
            one_by_one->write_word(static_cast<uint16_t>(c.offset + 2 * i), c.value);
        run->fill_words(c.offset, c.value, c.count);
        for (int plane = 0; plane < 4; ++plane)
            EXPECT_EQ(run->plane(plane), one_by_one->plane(plane)) << "plane " << plane;
        for (int y = 0; y < platform::graphics_height; ++y)
            EXPECT_EQ(run->row_dirty(y), one_by_one->row_dirty(y)) << "row " << y;
        EXPECT_EQ(run->any_dirty(), one_by_one->any_dirty());
        // The filling counted the same number of words on both sides, so equal totals mean that
        // the run added c.count, not one.
        EXPECT_EQ(run->counters().word_writes, one_by_one->counters().word_writes);
    }
}

// ---- display set-up ----------------------------------------------------------------------------

TEST_F(GraphicsTest, SetupSwitchesTo640x400In16ColoursAndShowsIt) {
    const platform::GraphicsMemory& memory = platform::machine().graphics;
    // The display has to be off beforehand, or finding it on afterwards would prove nothing about
    // the call.
    ASSERT_FALSE(memory.display_on());
    setup_graphics_display();
    EXPECT_EQ(memory.display_mode(), 0xC0);
    EXPECT_TRUE(memory.sixteen_colour_mode());
    EXPECT_TRUE(memory.display_on());
    const std::vector<BusWrite> expected{port(platform::port_mode_f2, 0x41),
                                         port(platform::port_mode_f2, 0x01)};
    // The log must hold these two port writes and no others, in this order. The display mode and
    // the on state are checked through the memory's own getters above.
    EXPECT_EQ(log, expected) << describe(log);
    EXPECT_TRUE(lit_pixels().empty()) << "graphics memory is not cleared";
}

// ---- pixels set by each operation --------------------------------------------------------------

struct PixelCase {
    const char* name;
    Operation operation;
    int16_t x1, y1, x2, y2;
    // Already clipped to the screen. An empty set says more than that nothing is lit: the traffic
    // test then also demands that the call makes no bus write at all.
    PixelSet expected;
};

PixelSet line_pixels(std::initializer_list<Pixel> pixels) {
    return PixelSet(pixels);
}

// Steps one pixel right each time and y_step down, or up when it is negative. A count of 11 from
// (0, 20) ends on (10, 30).
PixelSet diagonal(int x, int y, int count, int y_step) {
    PixelSet pixels;
    for (int i = 0; i < count; ++i) pixels.insert({x + i, y + i * y_step});
    return pixels;
}

// Integer division gives two pixels per row: x 0 and 1 are on row 40, x 2 and 3 on row 41. The
// last, x 100, is alone on row 90.
PixelSet half_slope_from_0_40() {
    PixelSet pixels;
    for (int x = 0; x <= 100; ++x) pixels.insert({x, 40 + x / 2});
    return pixels;
}

// Built once and shared by two tests. Boxes and lines are cut at the screen's edge, but a
// rectangle's edge that lies off the screen is dropped, not moved to the border: from (-5, 10) to
// (20, 20) there is no left side. The corners belong to the top and bottom rows, so sides run from
// y1 + 1 to y2 - 1. A rectangle of one row draws nothing, while one that is one pixel wide draws
// its column.
const std::vector<PixelCase>& pixel_cases() {
    static const std::vector<PixelCase> cases = {
        {"box of one pixel", Operation::box, 5, 7, 5, 7, box(5, 7, 5, 7)},
        {"box above the top", Operation::box, 10, -5, 12, 3, box(10, 0, 12, 3)},
        {"box starting below the screen", Operation::box, 10, 400, 12, 410, {}},
        {"box with x1 > x2", Operation::box, 12, 5, 10, 6, {}},
        {"box with y1 > y2", Operation::box, 10, 6, 12, 5, {}},
        {"box starting right of the screen", Operation::box, 640, 0, 700, 0, {}},
        {"box over the bottom right corner", Operation::box, 630, 398, 700, 500,
         box(630, 398, 639, 399)},
        {"box over the left edge", Operation::box, -20, 0, 3, 1, box(0, 0, 3, 1)},
        {"box of the clock area", Operation::box, 21, 126, 91, 174, box(21, 126, 91, 174)},

        {"line of one point", Operation::line, 10, 10, 10, 10, line_pixels({{10, 10}})},
        {"steep line of the 1 o'clock mark", Operation::line, 66, 133, 67, 130,
         line_pixels({{66, 133}, {66, 132}, {66, 131}, {67, 130}})},
        {"diagonal of the 2 o'clock mark", Operation::line, 76, 138, 78, 136,
         line_pixels({{76, 138}, {77, 137}, {78, 136}})},
        {"flat line that never carries", Operation::line, 0, 0, 3, 1, box(0, 0, 3, 0)},
        {"flat line whose accumulator starts at 399", Operation::line, 0, 399, 20, 398,
         join(box(0, 399, 19, 399), line_pixels({{20, 398}}))},
        {"horizontal line over the right edge", Operation::line, 630, 10, 700, 10,
         box(630, 10, 639, 10)},
        {"horizontal line right to left", Operation::line, 20, 7, 5, 7, box(5, 7, 20, 7)},
        {"horizontal line left of the screen", Operation::line, -5, 3, -1, 3, {}},
        {"horizontal line below the screen", Operation::line, 0, 400, 10, 400, {}},
        {"horizontal line above the screen", Operation::line, 0, -1, 10, -1, {}},
        {"diagonal clipped at the left edge", Operation::line, -10, 10, 10, 30,
         diagonal(0, 20, 11, 1)},
        {"vertical line through the whole screen", Operation::line, 320, -100, 320, 500,
         box(320, 0, 320, 399)},
        {"line left of the screen", Operation::line, -5, -5, -1, 20, {}},
        {"line past the top left corner", Operation::line, -10, 5, 5, -10, {}},
        // y = 10 + (1 x -10) / 3 truncates to 7, not 6.
        {"clip quotient truncated towards zero", Operation::line, -1, 10, 2, 0,
         line_pixels({{0, 7}, {0, 6}, {0, 5}, {0, 4}, {1, 3}, {1, 2}, {1, 1}, {2, 0}})},
        // First to (-80, 0), then, after the second end point's turn, to (0, 40).
        {"first end point clipped twice", Operation::line, -100, -10, 100, 90,
         half_slope_from_0_40()},

        {"rectangle of a board cell", Operation::rectangle, 128, 90, 136, 98,
         join(join(box(128, 90, 136, 90), box(128, 98, 136, 98)),
              join(box(128, 91, 128, 97), box(136, 91, 136, 97)))},
        {"rectangle of one row", Operation::rectangle, 10, 10, 20, 10, {}},
        {"rectangle with y1 > y2", Operation::rectangle, 10, 20, 20, 10, {}},
        {"rectangle with x1 > x2", Operation::rectangle, 20, 10, 10, 20, {}},
        {"rectangle one pixel wide", Operation::rectangle, 50, 10, 50, 20, box(50, 10, 50, 20)},
        {"rectangle around the screen", Operation::rectangle, -10, -10, 700, 500, {}},
        {"rectangle with only its top edge on the screen", Operation::rectangle, -10, 100, 700, 500,
         box(0, 100, 639, 100)},
        {"rectangle with only top and bottom on the screen", Operation::rectangle, -10, 100, 700,
         300, join(box(0, 100, 639, 100), box(0, 300, 639, 300))},
        {"rectangle with only its sides on the screen", Operation::rectangle, 100, -10, 200, 500,
         join(box(100, 0, 100, 399), box(200, 0, 200, 399))},
        {"rectangle starting below the screen", Operation::rectangle, 0, 400, 10, 410, {}},
        {"rectangle starting right of the screen", Operation::rectangle, 640, 0, 650, 10, {}},
        {"rectangle left of the screen", Operation::rectangle, -20, 0, -5, 10, {}},
        {"rectangle over the left edge", Operation::rectangle, -5, 10, 20, 20,
         join(join(box(0, 10, 20, 10), box(0, 20, 20, 20)), box(20, 11, 20, 19))},
        {"rectangle over the left edge in one group", Operation::rectangle, -5, 10, 5, 20,
         join(join(box(0, 10, 5, 10), box(0, 20, 5, 20)), box(5, 11, 5, 19))},
    };
    return cases;
}

TEST_F(GraphicsTest, EachOperationSetsExactlyItsPixels) {
    for (const PixelCase& c : pixel_cases()) {
        wipe();
        // Colour 7 is not 0, so each pixel drawn is seen by lit_pixels().
        run(c.operation, c.x1, c.y1, c.x2, c.y2, 7);
        const PixelSet lit = lit_pixels();
        EXPECT_EQ(lit, c.expected)
            << c.name << "\n  lit:" << describe(lit) << "\n  expected:" << describe(c.expected);
    }
}

TEST_F(GraphicsTest, DrawingNothingTouchesNoPortAndDrawingEndsWithTheChargerOff) {
    for (const PixelCase& c : pixel_cases()) {
        wipe();
        run(c.operation, c.x1, c.y1, c.x2, c.y2, 13);
        // A call that is clipped away entirely must not even switch the charger on and off again.
        if (c.expected.empty()) {
            EXPECT_TRUE(log.empty()) << c.name << describe(log);
            continue;
        }
        // The least a drawing can take: one mode write, four tiles, one memory write and the mode
        // write that ends it. The check must stop the test, since the next line reads five entries
        // from the log.
        ASSERT_GE(log.size(), 7u) << c.name;
        const std::vector<BusWrite> start(log.begin(), log.begin() + 5);
        EXPECT_EQ(start, charger_start(13)) << c.name << describe(start);
        EXPECT_EQ(log.back(), port(grcg_mode_port, 0x00)) << c.name;
        // Five port writes at the start and one at the end make six. With both ends already
        // checked, this shows that only memory writes come between them.
        int ports = 0;
        for (const BusWrite& w : log) ports += w.kind == BusWrite::Kind::port;
        EXPECT_EQ(ports, 6) << c.name;
        EXPECT_FALSE(platform::machine().graphics.charger_on()) << c.name;
    }
}

TEST_F(GraphicsTest, ExchangingTheEndPointsOfALineSetsTheSamePixels) {
    struct Case {
        const char* name;
        int16_t x1, y1, x2, y2;
    };
    // Covers slopes below, at and above one, both straight directions and a single point, each in
    // either order of its end points.
    const Case cases[] = {
        {"steep", 66, 133, 67, 130},    {"diagonal", 76, 138, 78, 136},
        {"flat", 0, 0, 3, 1},           {"flat with a late carry", 0, 399, 20, 398},
        {"long flat", 5, 100, 300, 20}, {"long steep", 300, 50, 310, 390},
        {"vertical", 8, 5, 8, 60},      {"horizontal", 20, 7, 5, 7},
        {"point", 10, 10, 10, 10},
    };
    for (const Case& c : cases) {
        wipe();
        draw_line(c.x1, c.y1, c.x2, c.y2, 7);
        // Copied before the second wipe, which clears the screen that it was read from.
        const PixelSet forward = lit_pixels();
        wipe();
        draw_line(c.x2, c.y2, c.x1, c.y1, 7);
        const PixelSet backward = lit_pixels();
        EXPECT_EQ(forward, backward) << c.name;
        // The walk starts on the left end point; the right one is reached only when the
        // accumulator carries often enough: (0,0)-(3,1) ends on (3,0).
        const Pixel left = c.x1 <= c.x2 ? Pixel{c.x1, c.y1} : Pixel{c.x2, c.y2};
        // When both x are equal, the first point is taken as the left one; a vertical line lights
        // both ends, so the check still holds.
        EXPECT_EQ(forward.count(left), 1u) << c.name << ": left end point";
    }
}

// ---- the writes themselves ---------------------------------------------------------------------

TEST_F(GraphicsTest, WritesAreExactlyTheDocumentedWords) {
    struct Case {
        const char* name;
        Operation operation;
        int16_t x1, y1, x2, y2, colour;
        std::vector<BusWrite> memory_writes;
    };
    // The box spans x 21 to 91. 21 is pixel 5 of group 1, hence left mask 0xFF07 at byte 2; 91 is
    // pixel 11 of group 5, hence right mask 0xF0FF at byte 10. Groups 2 to 4 between them are
    // written whole, so each of the 49 rows takes five words.
    std::vector<BusWrite> clock_rows;
    for (int y = 126; y <= 174; ++y) {
        clock_rows.push_back(word(y * 80 + 2, 0xFF07));
        for (int column = 2; column <= 4; ++column)
            clock_rows.push_back(word(y * 80 + 2 * column, 0xFFFF));
        clock_rows.push_back(word(y * 80 + 10, 0xF0FF));
    }
    // x 128 and 136 are pixels 0 and 8 of the same group, at byte 16. The top and bottom rows take
    // right mask 0x80FF, and the rows between join both sides in one word, 0x0080 | 0x8000 =
    // 0x8080.
    std::vector<BusWrite> cell_outline{word(90 * 80 + 16, 0x80FF)};
    for (int y = 91; y <= 97; ++y) cell_outline.push_back(word(y * 80 + 16, 0x8080));
    cell_outline.push_back(word(98 * 80 + 16, 0x80FF));

    // A span that starts and ends in one group takes both masks combined: x 3 to 12 gives 0xFF1F &
    // 0xF8FF = 0xF81F. Flat lines gather the pixels of a row and group into one word, so (0, 399)
    // to (20, 398) needs three. Steep lines and diagonals write a byte per pixel: x 66 is pixel 2
    // of byte 8, mask 0x20. Rectangles go row by row from the top, left before right, and skip the
    // groups between their sides.
    const std::vector<Case> cases = {
        {"box of one full group", Operation::box, 0, 0, 15, 0, 7, {word(0, 0xFFFF)}},
        {"box inside one group", Operation::box, 3, 0, 12, 0, 7, {word(0, 0xF81F)}},
        {"box of the clock area", Operation::box, 21, 126, 91, 174, 14, clock_rows},
        {"horizontal line inside one group", Operation::line, 12, 0, 3, 0, 7, {word(0, 0xF81F)}},
        {"flat line, one word", Operation::line, 0, 0, 3, 1, 7, {word(0, 0x00F0)}},
        {"flat line, a word per row and group",
         Operation::line,
         0,
         399,
         20,
         398,
         7,
         {word(399 * 80, 0xFFFF), word(399 * 80 + 2, 0x00F0), word(398 * 80 + 2, 0x0008)}},
        {"steep line, a byte per pixel",
         Operation::line,
         66,
         133,
         67,
         130,
         13,
         {byte(133 * 80 + 8, 0x20), byte(132 * 80 + 8, 0x20), byte(131 * 80 + 8, 0x20),
          byte(130 * 80 + 8, 0x10)}},
        {"diagonal, a byte per pixel",
         Operation::line,
         76,
         138,
         78,
         136,
         13,
         {byte(138 * 80 + 9, 0x08), byte(137 * 80 + 9, 0x04), byte(136 * 80 + 9, 0x02)}},
        {"cell outline, both sides in one word", Operation::rectangle, 128, 90, 136, 98, 1,
         cell_outline},
        {"rectangle over three groups",
         Operation::rectangle,
         10,
         20,
         40,
         22,
         7,
         {word(20 * 80, 0x3F00), word(20 * 80 + 2, 0xFFFF), word(20 * 80 + 4, 0x80FF),
          word(21 * 80, 0x2000), word(21 * 80 + 4, 0x8000), word(22 * 80, 0x3F00),
          word(22 * 80 + 2, 0xFFFF), word(22 * 80 + 4, 0x80FF)}},
        {"rectangle with the left edge off the screen, one group",
         Operation::rectangle,
         -5,
         10,
         5,
         12,
         7,
         {word(10 * 80, 0x00FC), word(11 * 80, 0x0004), word(12 * 80, 0x00FC)}},
    };
    for (const Case& c : cases) {
        wipe();
        run(c.operation, c.x1, c.y1, c.x2, c.y2, c.colour);
        // Expected traffic includes the charger's start and end, so a case lists just its memory
        // writes.
        const std::vector<BusWrite> expected = drawing(c.colour, c.memory_writes);
        EXPECT_EQ(log, expected) << c.name << "\n written:" << describe(log);
    }
}

// ---- colours -----------------------------------------------------------------------------------

TEST_F(GraphicsTest, OnlyTheLowFourBitsOfTheColourCount) {
    // 0x1D is 1 1101 in binary; its low four bits make 13. The box covers pixels 0 to 7, the low
    // byte of the word, so pixel 8 must stay 0.
    fill_box(0, 0, 7, 0, 0x1D);
    EXPECT_EQ(log, drawing(13, {word(0, 0x00FF)})) << describe(log);
    EXPECT_EQ(platform::machine().graphics.pixel(0, 0), 13);
    EXPECT_EQ(platform::machine().graphics.pixel(8, 0), 0);
}

TEST_F(GraphicsTest, DrawingChangesOnlyItsPixelsAndTheBackgroundColourErases) {
    const platform::GraphicsMemory& memory = platform::machine().graphics;
    fill_box(21, 126, 91, 174, 14);
    // Over the box in colour 14 (1110), the line in 12 (1100) has to clear the red bits. It can do
    // so because a zero tile clears the masked pixels, where a plain OR would leave 14.
    draw_line(56, 150, 73, 150, 12);
    draw_rectangle(30, 130, 40, 140, 1);
    EXPECT_EQ(memory.pixel(56, 150), 12);
    EXPECT_EQ(memory.pixel(73, 150), 12);
    // One pixel past the line's right end: the fill under it must survive, although x 73 and 74
    // share a group.
    EXPECT_EQ(memory.pixel(74, 150), 14);
    EXPECT_EQ(memory.pixel(56, 149), 14);
    EXPECT_EQ(memory.pixel(30, 135), 1);
    EXPECT_EQ(memory.pixel(35, 135), 14) << "inside the outline";
    // x 20 lies in the same 16-pixel group as the box's first column, 21, so only the left mask
    // keeps it from being filled.
    EXPECT_EQ(memory.pixel(20, 126), 0) << "outside the box";

    // Nothing remembers what was under the line, so erasing means drawing the same line again in
    // the colour of the background.
    draw_line(56, 150, 73, 150, 14);
    for (int x = 56; x <= 73; ++x) EXPECT_EQ(memory.pixel(x, 150), 14) << "erased at x " << x;
    // The outline spans rows 130 to 140 and never meets row 150, so erasing the line must leave it
    // whole.
    EXPECT_EQ(memory.pixel(30, 135), 1) << "the outline stays";
}

}  // namespace
