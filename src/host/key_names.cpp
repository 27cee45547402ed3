/*
 * Turns the words of a key script into ScriptItems. parse_key_list splits the text at blanks and
 * gives each word to parse_key_name, which tries ticks, snaps and pointer events first, then
 * strips modifiers and looks for a named key or a single printable character. A word that fits
 * none of these ends the parse with an exception, whose text pointer_item_fault supplies when the
 * word begins like a pointer item.
 */
#include "host/key_names.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace host {

namespace {

using platform::Pc98Key;

struct NamedKey {
    const char* name;
    Pc98Key key;
};

constexpr NamedKey named_keys[] = {
    {"UP", Pc98Key::up},
    {"DOWN", Pc98Key::down},
    {"LEFT", Pc98Key::left},
    {"RIGHT", Pc98Key::right},
    {"INS", Pc98Key::ins},
    {"DEL", Pc98Key::del},
    {"ROLLUP", Pc98Key::roll_up},
    {"ROLLDOWN", Pc98Key::roll_down},
    {"HOMECLR", Pc98Key::home_clr},
    {"HELP", Pc98Key::help},
    {"RETURN", Pc98Key::return_key},
    {"ESC", Pc98Key::esc},
    {"BS", Pc98Key::bs},
    {"SPACE", Pc98Key::space},
    {"TAB", Pc98Key::tab},
    {"XFER", Pc98Key::xfer},
};

struct Modifier {
    const char* prefix;
    uint8_t bit;
};
constexpr Modifier modifiers[] = {
    {"SHIFT+", platform::shift_bit}, {"CTRL+", platform::ctrl_bit}, {"GRPH+", platform::grph_bit}};

// Keeps the low five bits: E, 0x45, becomes 0x05.
constexpr uint8_t control_mask = 0x1F;

struct PointerName {
    const char* name;  // followed by ':'
    PointerKind kind;
    PointerButton button;
    bool click;  // a press and its release
};
// A row with click set yields two events: CLICK:3,4 is a press and then a release at 3,4. MOVE and
// RELEASE carry the left button whichever was pressed before.
constexpr PointerName pointer_names[] = {
    {"CLICK", PointerKind::press, PointerButton::left, true},
    {"RCLICK", PointerKind::press, PointerButton::right, true},
    {"MCLICK", PointerKind::press, PointerButton::middle, true},
    {"PRESS", PointerKind::press, PointerButton::left, false},
    {"RPRESS", PointerKind::press, PointerButton::right, false},
    {"MPRESS", PointerKind::press, PointerButton::middle, false},
    {"MOVE", PointerKind::move, PointerButton::left, false},
    {"RELEASE", PointerKind::release, PointerButton::left, false},
};

// "X,Y", two whole numbers (negative ones are off the picture).
bool parse_point(const std::string& text, int& x, int& y) {
    // Catches anything after the second number: "3,4x" converts three items, not two, and is
    // refused. The search for a space refuses "3, 4", which %d would accept by skipping the blank.
    char tail = 0;
    return std::sscanf(text.c_str(), "%d,%d%c", &x, &y, &tail) == 2 &&
           text.find(' ') == std::string::npos;
}

std::optional<ScriptItem> parse_pointer_name(const std::string& name) {
    ScriptItem item;
    item.kind = ScriptItem::Kind::pointer;
    // The wheel has no position, so its two words are matched whole; name[6] is the sign, just
    // after the six characters of "WHEEL:".
    if (name == "WHEEL:+1" || name == "WHEEL:-1") {
        item.pointer.push_back(
            {PointerKind::wheel, 0, 0, PointerButton::left, name[6] == '+' ? 1 : -1});
        return item;
    }
    for (const PointerName& named : pointer_names) {
        const std::string prefix = std::string(named.name) + ":";
        int x = 0, y = 0;
        // The prefix must stand at the start, so RCLICK:3,4 does not match the CLICK row.
        if (name.rfind(prefix, 0) != 0 || !parse_point(name.substr(prefix.size()), x, y)) continue;
        item.pointer.push_back({named.kind, x, y, named.button, 0});
        if (named.click) item.pointer.push_back({PointerKind::release, x, y, named.button, 0});
        return item;
    }
    return std::nullopt;
}

// What is wrong with a word that begins as a pointer item but is none; nothing for any other.
std::optional<std::string> pointer_item_fault(const std::string& word) {
    if (word.rfind("WHEEL:", 0) == 0)
        return "\"" + word + "\": a wheel item is WHEEL:+1 (next page) or WHEEL:-1";
    for (const PointerName& named : pointer_names) {
        const std::string prefix = std::string(named.name) + ":";
        if (word.rfind(prefix, 0) == 0)
            return "\"" + word + "\": a pointer item takes X,Y, two whole numbers in picture " +
                   "pixels with no space (as " + prefix + "320,200)";
    }
    return std::nullopt;
}

}  // namespace

std::optional<ScriptItem> parse_key_name(const std::string& name) {
    ScriptItem item;
    if (name == "TICK") {
        item.kind = ScriptItem::Kind::tick;
        return item;
    }
    // A bare "SNAP:" has no name to save under; it falls through the later tests and is refused as
    // unknown.
    if (name.rfind("SNAP:", 0) == 0 && name.size() > 5) {
        item.kind = ScriptItem::Kind::snap;
        item.snap_name = name.substr(5);
        return item;
    }
    if (std::optional<ScriptItem> pointer = parse_pointer_name(name)) return pointer;
    std::string rest = name;
    uint8_t held = 0;
    // Repeats until a pass strips nothing, so modifiers may come in either order: CTRL+SHIFT+UP
    // loses CTRL+ in the first pass and SHIFT+ in the second.
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const Modifier& modifier : modifiers) {
            const std::string prefix = modifier.prefix;
            // Something must remain after the prefix: "CTRL++" is the plus key with CTRL held,
            // while "CTRL+" stays whole and is refused.
            if (rest.size() > prefix.size() && rest.rfind(prefix, 0) == 0) {
                held |= modifier.bit;
                rest = rest.substr(prefix.size());
                stripped = true;
            }
        }
    }
    for (const NamedKey& named : named_keys) {
        if (rest == named.name) {
            item.key = platform::key_press(named.key, held);
            return item;
        }
    }
    if (rest.size() != 1) return std::nullopt;
    const auto character = static_cast<uint8_t>(rest[0]);
    // Printable ASCII without the blank, which a script writes as SPACE because blanks separate
    // the words.
    if (character < 0x21 || character > 0x7E) return std::nullopt;
    uint8_t typed = character;
    if (held & platform::ctrl_bit) {
        // CTRL with a letter or one of @ [ \ ] ^ _ types its control code.
        const uint8_t upper = (character >= 'a' && character <= 'z') ? character - 0x20 : character;
        // CTRL+z goes from 0x7A to 0x5A and types 0x1A. CTRL+1 is outside the range and keeps
        // 0x31, with the modifier still passed on in held.
        if (upper >= 0x40 && upper <= 0x5F) typed = upper & control_mask;
    }
    item.key = platform::character_press(typed, held);
    return item;
}

std::vector<ScriptItem> parse_key_list(const std::string& list) {
    std::vector<ScriptItem> items;
    std::istringstream words(list);
    std::string word;
    while (words >> word) {
        std::optional<ScriptItem> item = parse_key_name(word);
        // The first bad word throws, and the items gathered before it are dropped.
        if (!item) {
            const std::optional<std::string> fault = pointer_item_fault(word);
            throw std::invalid_argument(fault ? *fault : "unknown key name: " + word);
        }
        items.push_back(std::move(*item));
    }
    return items;
}

}  // namespace host
