// What the play screen shows once the help screen has ended: both clue headings back in the
// heading colour, the panel's rows as before.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "support/puzzle_files.h"
#include "support/test_machine.h"

namespace {

using rupa_test::run_program_with_keys;
using rupa_test::screen_text;

// Headings magenta (digit 3 at position 8), figures cyan (5), list white (7).
constexpr const char* colours = "75640006304";
constexpr int16_t heading_attribute = 0x61;
constexpr int16_t figure_attribute = 0xA1;

class HelpScreenTest : public rupa_test::MachineTest {
  protected:
    rupa_test::ScratchDirectory directory_;
};

TEST_F(HelpScreenTest, TheHeadingsComeBackInTheHeadingColourWhenHelpEnds) {
    directory_.write("SAMPLE.RUR", rupa_test::sample_puzzle());
    struct Heading {
        int row;
        const char* text;
    };
    const Heading headings[] = {
        {1, "    ‥‥…縦のヒント…‥‥    "},
        {12, "    ‥‥…横のヒント…‥‥    "},
    };
    // The key that ends the help is any key; a command key is not carried out.
    for (const char* end_key : {"SPACE", "ESC", "HELP", "z"}) {
        SCOPED_TRACE(end_key);
        run_program_with_keys({colours}, std::string("RETURN HELP ") + end_key);
        const auto& text = platform::machine().text;
        for (const Heading& heading : headings) {
            SCOPED_TRACE(heading.row);
            EXPECT_EQ(screen_text(heading.row, 47, 30), heading.text);
            // The heading's 22 cells, columns 51 to 72.
            for (int column = 51; column <= 72; ++column)
                EXPECT_EQ(text.cell(heading.row, column).attribute, heading_attribute) << column;
        }
        // The panel under the headings is the clue panel again, in the figure colour.
        EXPECT_EQ(screen_text(3, 47, 6), "  1  2");
        EXPECT_EQ(screen_text(14, 47, 6), "  2  1");
        EXPECT_EQ(text.cell(14, 49).attribute, figure_attribute);
        EXPECT_EQ(screen_text(15, 47, 30), std::string(30, ' '));
        EXPECT_EQ(screen_text(19, 47, 30), std::string(30, ' '));
    }
}

}  // namespace
