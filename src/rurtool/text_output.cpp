#include "rurtool/text_output.h"

#include <unistd.h>

#include <cerrno>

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
    std::size_t done = 0;
    while (done < text_.size()) {
        const ssize_t count = write(descriptor_, text_.data() + done, text_.size() - done);
        if (count < 0 && errno == EINTR) continue;
        // A closed pipe or a full disk: what is left has nowhere to go.
        if (count <= 0) break;
        done += static_cast<std::size_t>(count);
    }
    text_.clear();
}

}  // namespace rurtool
