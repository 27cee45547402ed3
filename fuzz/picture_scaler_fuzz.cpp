// Any area, part, size, weight steps and rectangles for the picture scaler: the layout lies in
// its area, the rectangles it reports lie in the scaled picture and the picture, and drawing
// writes only where it is asked to (the sanitizers see to the last).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/picture/compositor.h"
#include "host/picture/picture_scaler.h"

namespace {

constexpr const char* target = "picture_scaler_fuzz";
// Small enough that an input runs fast; large enough for every kind of scale.
constexpr int largest_side = 2048;

class Bytes {
  public:
    Bytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    int next(int range) {
        uint32_t value = 0;
        for (int i = 0; i < 2; ++i) value = value << 8 | (at_ < size_ ? data_[at_++] : 0);
        return static_cast<int>(value % static_cast<uint32_t>(range)) - range / 8;
    }

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

bool inside(const host::PictureRect& rect, int width, int height) {
    return rect.width == 0 || (rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
                               rect.x + rect.width <= width && rect.y + rect.height <= height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    const int area_width = bytes.next(largest_side), area_height = bytes.next(largest_side);
    const host::PictureLayout layout = host::fit_picture(area_width, area_height);
    if (layout.x < 0 || layout.y < 0 || layout.x + layout.width > layout.area_width ||
        layout.y + layout.height > layout.area_height)
        rupa_fuzz::fault(target, "the layout leaves its area");

    host::Picture picture;
    for (int y = 0; y < host::picture_height; ++y)
        for (int x = 0; x < host::picture_width; ++x)
            picture.row(y)[x] =
                static_cast<uint8_t>((x * 7 + y * 13 + size) % host::picture_colour_count);
    host::PictureScaler scaler(bytes.next(2) > 0 ? host::ChannelOrder::rgba
                                                 : host::ChannelOrder::argb);
    scaler.set_weight_steps(bytes.next(80));
    const host::PictureRect source{bytes.next(800), bytes.next(500), bytes.next(800),
                                   bytes.next(500)};
    scaler.set_size(bytes.next(largest_side), bytes.next(largest_side), source);
    const host::PictureRect& part = scaler.source();
    if (!inside(part, host::picture_width, host::picture_height) || part.width == 0)
        rupa_fuzz::fault(target, "the part shown leaves the picture");

    const host::PictureRect changed{bytes.next(800), bytes.next(500), bytes.next(800),
                                    bytes.next(500)};
    const host::PictureRect reach = scaler.scaled_rect(changed);
    if (!inside(reach, scaler.width(), scaler.height()))
        rupa_fuzz::fault(target, "a change reaches outside the scaled picture");
    const host::PictureRect asked{bytes.next(largest_side), bytes.next(largest_side),
                                  bytes.next(largest_side / 4), bytes.next(largest_side / 4)};
    const host::PictureRect from = scaler.source_rect(asked);
    if (!inside(from, host::picture_width, host::picture_height))
        rupa_fuzz::fault(target, "scaled pixels drawn from outside the picture");
    if (asked.width <= 0 || asked.height <= 0) return 0;
    // Exactly the asked rectangle's room: whatever of it lies outside the scaled picture is
    // left alone.
    std::vector<uint32_t> out(static_cast<std::size_t>(asked.width) * asked.height, 0x12345678);
    scaler.render(picture, asked, out.data(), asked.width);
    for (int y = 0; y < asked.height; ++y)
        for (int x = 0; x < asked.width; ++x) {
            const bool scaled = asked.x + x >= 0 && asked.x + x < scaler.width() &&
                                asked.y + y >= 0 && asked.y + y < scaler.height();
            if (!scaled && out[static_cast<std::size_t>(y) * asked.width + x] != 0x12345678)
                rupa_fuzz::fault(target, "a pixel outside the scaled picture was written");
        }
    return 0;
}
