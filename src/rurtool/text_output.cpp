#include "rurtool/text_output.h"

#include "rurtool/write_all.h"

namespace rurtool {

namespace {

// Past this much a buffered output writes what it holds.
constexpr std::size_t buffer_bytes = std::size_t{1} << 16;

}  // namespace

TextOutput& TextOutput::operator<<(std::string_view text) {
    if (descriptor_ >= 0 && tied_ != nullptr) tied_->flush();
    text_.append(text);
    if (descriptor_ >= 0 &&
        (text_.size() >= buffer_bytes || (line_by_line_ && text.find('\n') != text.npos)))
        flush();
    return *this;
}

void TextOutput::flush() {
    if (descriptor_ < 0) return;
    // A closed pipe or a full disk: what is left has nowhere to go.
    write_all(descriptor_, text_);
    text_.clear();
}

}  // namespace rurtool
