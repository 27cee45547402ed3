// What the commands print: text gathered in a buffer and written with write(2), so that the
// tool starts without the C++ streams and their locale. Gathers into a string for the tests.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>

namespace rurtool {

class TextOutput {
  public:
    // Gathers the text; text() gives it.
    TextOutput() = default;
    // Writes to the descriptor: whole lines at once when line_by_line (for standard error),
    // otherwise when the buffer fills and at the end.
    TextOutput(int descriptor, bool line_by_line)
        : descriptor_(descriptor), line_by_line_(line_by_line) {}
    ~TextOutput() { flush(); }
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    // What is written here first writes out what the other holds, so that the two keep
    // their order on one terminal (standard error tied to standard output).
    void tie(TextOutput* first) { tied_ = first; }

    TextOutput& operator<<(std::string_view text);
    TextOutput& operator<<(char c) { return *this << std::string_view(&c, 1); }
    template <typename Number>
    requires(std::is_integral_v<Number> && !std::is_same_v<Number, char> &&
             !std::is_same_v<Number, bool>) TextOutput&
    operator<<(Number number) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, number);
        return *this << std::string_view(digits, static_cast<std::size_t>(result.ptr - digits));
    }

    // Writes what the buffer holds; nothing for a gathering output.
    void flush();
    const std::string& text() const { return text_; }

  private:
    int descriptor_ = -1;
    bool line_by_line_ = false;
    TextOutput* tied_ = nullptr;
    std::string text_;
};

}  // namespace rurtool
