#include "host/window/window_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/command_line.h"
#include "host/window/window_keys.h"
#include "host/window/window_system.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "state/system.h"

namespace host {

namespace {

// The title bar holds the legend of the help screen's PC-98 key names, outside the picture,
// and says when the board is solved (a comfort the player asked for).
std::string window_title(bool solved = false) {
    return std::string("rupa \u2014 ") + (solved ? "Solved \u2014 " : "") + key_legend;
}
constexpr const char* scale_variable = "RUPA_WINDOW_SCALE";
constexpr int closed_window_status = 1;
constexpr uint32_t opaque = 0xFF000000;
// How long a window manager may take to say what frame it gave the window.
constexpr uint64_t frame_wait_ms = 250;
// Pixels staged for the texture at a time.
constexpr int staging_pixels = 1 << 20;
// Below this width a texture the renderer cannot make is not tried smaller.
constexpr int smallest_texture_width = picture_width / 4;

// SDL_GetError holds only the latest message, so call this before any further SDL call that could
// replace it.
std::runtime_error sdl_error(const std::string& what) {
    return std::runtime_error(what + ": " + SDL_GetError());
}

// Static, as it is only ever updated: a streaming texture keeps a copy of its pixels besides
// (for locking it), as large again.
SDL_Texture* create_texture(SDL_Renderer* renderer, int width, int height) {
    return SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width,
                             height);
}

}  // namespace

std::optional<int> window_scale_setting() {
    const char* text = std::getenv(scale_variable);
    if (text == nullptr || *text == '\0') return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // strtol stops at the first character it cannot use, so "2x" leaves end on 'x' and "abc"
    // leaves it at the start; both are refused. A number too large for long comes back as LONG_MAX
    // and fails the upper bound.
    if (*end != '\0' || value < 1 || value > largest_window_scale)
        throw std::runtime_error(std::string(scale_variable) +
                                 " must be a whole number from 1 to " +
                                 std::to_string(largest_window_scale) + ", not \"" + text + "\"");
    return static_cast<int>(value);
}

namespace {

bool fits(int scale, const ScreenArea& usable, const Borders& b) {
    return picture_width * scale + b.left + b.right <= usable.width &&
           picture_height * scale + b.top + b.bottom <= usable.height;
}

bool set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Drivers that open windows no one sees, which SDL falls back on when nothing else works.
bool shows_nothing(const char* driver) {
    return driver != nullptr &&
           (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

const char* const no_display = "cannot open a window: no display";

// SDL_InitSubSystem for video with standard error shut: the libraries under SDL's drivers
// (libwayland's "XDG_RUNTIME_DIR is invalid or not set") print their own complaints while SDL
// tries them one after the other, and the window says what went wrong in its own words.
int quiet_video_start() {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nothing >= 0) dup2(nothing, STDERR_FILENO);
    const int result = SDL_InitSubSystem(SDL_INIT_VIDEO);
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    if (nothing >= 0) close(nothing);
    return result;
}

// Starts SDL's video once more (SDL counts the starts); throws where it would show nothing.
void start_video() {
    const bool driver_named = set(SDL_HINT_VIDEODRIVER);
    if (!driver_named && !set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        throw std::runtime_error(no_display);
    if (quiet_video_start() != 0) throw sdl_error("cannot open a window");
    if (!driver_named && shows_nothing(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error(no_display);
    }
}

std::optional<ScreenArea> usable_screen_area() {
    SDL_Rect area{};
    if (SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0)
        return std::nullopt;
    return ScreenArea{area.x, area.y, area.w, area.h};
}

ScaleChoice whole_scale(int scale) {
    return {picture_width * scale, picture_height * scale, scale, {}};
}

}  // namespace

ScaleChoice opening_scale(std::optional<int> asked, std::optional<ScreenArea> usable,
                          const Borders& b) {
    if (asked) asked = std::clamp(*asked, 1, largest_window_scale);
    if (!usable) return whole_scale(asked.value_or(default_window_scale));
    int largest = 0;
    for (int scale = largest_window_scale; scale >= 1 && largest == 0; --scale)
        if (fits(scale, *usable, b)) largest = scale;
    if (asked) {
        const int fitting = std::max(largest, 1);
        if (*asked <= fitting) return whole_scale(*asked);
        ScaleChoice choice = whole_scale(fitting);
        choice.note = std::string(scale_variable) + "=" + std::to_string(*asked) +
                      " does not fit the screen (" + std::to_string(usable->width) + " x " +
                      std::to_string(usable->height) + " usable); opening at scale " +
                      std::to_string(fitting);
        return choice;
    }
    const long room_width = std::max(0, usable->width - b.left - b.right);
    const long room_height = std::max(0, usable->height - b.top - b.bottom);
    const int tenths = static_cast<int>(std::clamp(
        std::min(room_width * scale_steps / picture_width,
                 room_height * scale_steps / picture_height),
        static_cast<long>(scale_steps / 2), static_cast<long>(largest_window_scale * scale_steps)));
    const bool fraction = largest == 0 || tenths * fraction_threshold_denominator >
                                              largest * scale_steps * fraction_threshold_numerator;
    if (!fraction) return whole_scale(largest);
    return {picture_width * tenths / scale_steps,
            picture_height * tenths / scale_steps,
            tenths % scale_steps == 0 ? tenths / scale_steps : 0,
            {}};
}

bool toggles_full_screen(SDL_Keycode key, uint16_t modifiers) {
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool others = (modifiers & (KMOD_CTRL | KMOD_SHIFT | KMOD_GUI)) != 0;
    if (others) return false;
    return (key == SDLK_F11 && !alt) ||
           (alt && (key == SDLK_RETURN || key == SDLK_RETURN2 || key == SDLK_KP_ENTER));
}

SDL_Point opening_position(int width, int height, const ScreenArea& usable, const Borders& b) {
    const int spare_width = usable.width - b.left - b.right - width;
    const int spare_height = usable.height - b.top - b.bottom - height;
    return {usable.x + b.left + std::max(0, spare_width / 2),
            usable.y + b.top + std::max(0, spare_height / 2)};
}

PictureLayout drawn_layout(int width, int height, int texture_width, int texture_height) {
    const PictureLayout whole = fit_picture(width, height);
    if (whole.width <= texture_width && whole.height <= texture_height) return whole;
    PictureLayout layout = fit_picture(std::min(width, std::max(1, texture_width)),
                                       std::min(height, std::max(1, texture_height)));
    layout.area_width = whole.area_width;
    layout.area_height = whole.area_height;
    layout.x = (layout.area_width - layout.width) / 2;
    layout.y = (layout.area_height - layout.height) / 2;
    return layout;
}

// Each object holds one counted start of SDL's video, which its destructor gives back; a
// WindowHost takes its own start besides.
Video::Video() {
    start_video();
}

Video::~Video() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::optional<ScreenArea> Video::usable_area() const {
    return usable_screen_area();
}

WindowHost::WindowHost(const Fonts& fonts, int width, int height) : compositor_(fonts) {
    width = std::clamp(width, smallest_window_width, picture_width * largest_window_scale);
    height = std::clamp(height, smallest_window_height, picture_height * largest_window_scale);
    start_video();
    video_started_ = true;
    // The texture is drawn pixel for pixel: the scaler has made it the picture's size.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_Point position{static_cast<int>(SDL_WINDOWPOS_CENTERED),
                       static_cast<int>(SDL_WINDOWPOS_CENTERED)};
    const std::optional<ScreenArea> usable = usable_screen_area();
    if (usable) position = opening_position(width, height, *usable);
    const std::string title = window_title();
    window_ = SDL_CreateWindow(title.c_str(), position.x, position.y, width, height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        const std::runtime_error error = sdl_error("cannot open a window");
        close();
        throw error;
    }
    SDL_SetWindowMinimumSize(window_, smallest_window_width, smallest_window_height);
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    // After the renderer: for OpenGL SDL makes the window anew, with SDL's own title.
    label_window(window_, title);
    // A window manager that heeds it keeps the window within what the renderer draws (the
    // window's own pixels have the renderer's limit too); lay_out copes with one that does not.
    SDL_RendererInfo info{};
    int largest_width = largest_window_side, largest_height = largest_window_side;
    if (renderer_ != nullptr && SDL_GetRendererInfo(renderer_, &info) == 0) {
        if (info.max_texture_width > 0)
            largest_width = std::min(largest_width, info.max_texture_width);
        if (info.max_texture_height > 0)
            largest_height = std::min(largest_height, info.max_texture_height);
    }
    SDL_SetWindowMaximumSize(window_, largest_width, largest_height);
    // Until the window manager has framed the window its frame can only be guessed; now the
    // frame goes where the guess meant it to.
    frame_ = measure_frame();
    if (usable && frame_) place(*usable, *frame_);
    if (renderer_ != nullptr) lay_out();
    if (texture_ == nullptr) {
        const std::runtime_error error = sdl_error("cannot draw in the window");
        close();
        throw error;
    }
    SDL_StartTextInput();
}

std::optional<Borders> WindowHost::measure_frame() {
    // SDL reads the frame from what the window manager says of it, which can come a moment
    // after the window is shown; where no window manager frames windows nothing comes.
    const uint64_t end = SDL_GetTicks64() + (frames_windows(window_) ? frame_wait_ms : 0);
    for (;;) {
        Borders borders;
        if (SDL_GetWindowBordersSize(window_, &borders.top, &borders.left, &borders.bottom,
                                     &borders.right) != 0)
            return std::nullopt;
        if (borders != Borders{}) return borders;
        if (SDL_GetTicks64() >= end) return std::nullopt;
        SDL_Delay(10);
        SDL_PumpEvents();
    }
}

void WindowHost::place(const ScreenArea& usable, const Borders& borders) {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    const SDL_Point at = opening_position(width, height, usable, borders);
    SDL_SetWindowPosition(window_, at.x, at.y);
}

std::optional<ScaleChoice> WindowHost::fit_frame(std::optional<int> asked) {
    if (window_ == nullptr || !frame_) return std::nullopt;
    const std::optional<ScreenArea> usable = usable_screen_area();
    if (!usable) return std::nullopt;
    const ScaleChoice choice = opening_scale(asked, usable, *frame_);
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (choice.width != width || choice.height != height) {
        SDL_SetWindowSize(window_, choice.width, choice.height);
        place(*usable, *frame_);
    }
    return choice;
}

void WindowHost::limit_texture_side(int side) {
    texture_side_cap_ = std::clamp(side, 1, largest_scaled_size);
    if (renderer_ == nullptr) return;
    lay_out();
    present();
}

WindowHost::~WindowHost() {
    close();
}

// Releases in reverse order of creation: the texture belongs to the renderer, and the renderer to
// the window. Clearing the pointers and video_started_ makes a second call harmless, which happens
// when the destructor follows program_ending.
void WindowHost::close() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (video_started_) {
        SDL_StopTextInput();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_started_ = false;
    }
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
}

void WindowHost::program_ending(int /*status*/) {
    close();
}

void WindowHost::lay_out() {
    int pixels_width = 0, pixels_height = 0;
    SDL_GetWindowSizeInPixels(window_, &pixels_width, &pixels_height);
    // A window whose pixels would take more than 2 GB is left undrawn: the libraries under
    // the renderer keep an image's size in 32 bits, and the X library aborts the program on
    // one that large. Made smaller, it is drawn again.
    drawn_ = static_cast<long long>(pixels_width) * pixels_height * sizeof(uint32_t) <=
             static_cast<long long>(INT32_MAX);
    if (!drawn_ && texture_ != nullptr) return;
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 || height <= 0) {
        width = picture_width;
        height = picture_height;
    }
    int limit_width = texture_side_cap_, limit_height = texture_side_cap_;
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        if (info.max_texture_width > 0) limit_width = std::min(limit_width, info.max_texture_width);
        if (info.max_texture_height > 0)
            limit_height = std::min(limit_height, info.max_texture_height);
    }
    for (;;) {
        const PictureLayout layout = drawn_layout(width, height, limit_width, limit_height);
        const PictureRect area{layout.x, layout.y, std::max(1, layout.width),
                               std::max(1, layout.height)};
        const bool resized =
            texture_ == nullptr || area.width != area_.width || area.height != area_.height;
        area_ = area;
        if (!resized) return;
        // The old texture goes first, so that a large one and the next are never both held.
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        texture_ = create_texture(renderer_, area_.width, area_.height);
        if (texture_ != nullptr) break;
        // A texture the renderer could not make (its memory, say): a smaller picture keeps
        // the game going.
        if (area_.width <= smallest_texture_width) return;
        limit_width = area_.width / 2;
        limit_height = area_.height / 2;
    }
    scaler_.set_size(area_.width, area_.height);
    upload({0, 0, picture_width, picture_height});
}

void WindowHost::upload(const PictureRect& rect) {
    const PictureRect scaled = scaler_.scaled_rect(rect);
    if (scaled.width <= 0 || scaled.height <= 0) return;
    // In bands of rows, so that the staging memory stays small however large the window.
    const int band = std::clamp(staging_pixels / scaled.width, 1, scaled.height);
    const std::size_t needed = static_cast<std::size_t>(band) * scaled.width;
    if (staging_.size() < needed) staging_.resize(needed);
    for (int top = 0; top < scaled.height; top += band) {
        const SDL_Rect area{scaled.x, scaled.y + top, scaled.width,
                            std::min(band, scaled.height - top)};
        scaler_.render(compositor_.picture(), {area.x, area.y, area.w, area.h}, staging_.data(),
                       scaled.width);
        SDL_UpdateTexture(texture_, &area, staging_.data(),
                          scaled.width * static_cast<int>(sizeof(uint32_t)));
    }
}

bool WindowHost::full_screen() const {
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                                     SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void WindowHost::set_full_screen(bool on) {
    if (window_ == nullptr || on == full_screen()) return;
    // The desktop's own mode: no mode switch, and the picture scaled to fill it.
    if (on) SDL_GetWindowSize(window_, &windowed_width_, &windowed_height_);
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Back in a window, its size from before, where no window manager puts it back.
    if (!on && windowed_width_ > 0) SDL_SetWindowSize(window_, windowed_width_, windowed_height_);
    lay_out();
    present();
}

void WindowHost::draw_frame() {
    SDL_RenderSetViewport(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_);  // the whole window, whatever the viewport
    // The picture through a viewport of its own size: a renderer's viewport is no larger than
    // its textures, and the window can be.
    const SDL_Rect target{area_.x, area_.y, area_.width, area_.height};
    SDL_RenderSetViewport(renderer_, &target);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderSetViewport(renderer_, nullptr);
}

void WindowHost::present() {
    if (renderer_ == nullptr || texture_ == nullptr || !drawn_) return;
    // The back buffer is not kept between presents, so every frame is drawn whole; only the
    // texture upload is limited to what changed.
    draw_frame();
    SDL_RenderPresent(renderer_);
    ++frames_shown_;
}

void WindowHost::show_changes() {
    if (texture_ == nullptr) return;
    platform::Machine& machine = platform::machine();
    const std::vector<PictureRect>& changed = compositor_.update(machine.text, machine.graphics);
    machine.text.clear_dirty();
    machine.graphics.clear_dirty();
    if (changed.empty()) return;
    for (const PictureRect& rect : changed) upload(rect);
    present();
    // The program says so on its screen; the title says it too, outside the picture.
    if (const bool solved = sys().assist.solved_shown; solved != titled_solved_) {
        titled_solved_ = solved;
        const std::string title = window_title(solved);
        SDL_SetWindowTitle(window_, title.c_str());
        label_window(window_, title);  // over what SDL writes into X11's properties
    }
}

WindowHost::Frame WindowHost::read_frame() {
    Frame frame;
    if (renderer_ == nullptr || texture_ == nullptr || !drawn_) return frame;
    SDL_GetRendererOutputSize(renderer_, &frame.width, &frame.height);
    frame.pixels.assign(static_cast<std::size_t>(frame.width) * frame.height, 0);
    // Read before the present: afterwards the back buffer's content is undefined.
    draw_frame();
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, frame.pixels.data(),
                         frame.width * static_cast<int>(sizeof(uint32_t)));
    SDL_RenderPresent(renderer_);
    for (uint32_t& pixel : frame.pixels) pixel &= ~opaque;
    return frame;
}

void WindowHost::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            // Closing the window (or a signal SDL turned into this) ends the program on the
            // spot: nothing is saved and nothing is put back, as when a PC-98 is switched off.
            platform::end_program(closed_window_status);
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    platform::end_program(closed_window_status);
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    lay_out();
                    if (texture_ == nullptr) throw sdl_error("cannot draw in the window");
                    present();
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    present();
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN: {
            const SDL_Keycode key = event.key.keysym.sym;
            const uint16_t modifiers = event.key.keysym.mod;
            if (toggles_full_screen(key, modifiers)) {
                // The window's key, not the program's: its text, if any, goes too.
                SDL_Event next;
                if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                    next.type == SDL_TEXTINPUT)
                    SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
                if (event.key.repeat == 0) set_full_screen(!full_screen());
                break;
            }
            // SDL sends a printable key's character as a text event right behind the key.
            SDL_Event next;
            const bool text_follows =
                SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                next.type == SDL_TEXTINPUT;
            if (text_follows && !types_through_text_input(key, modifiers)) {
                // The key itself is delivered, its text is not.
                SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
            }
            if (auto pressed = translate_key_down(key, modifiers, text_follows))
                pending_.push(*pressed);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            pointer(PointerKind::press, event.button.x, event.button.y, event.button.button);
            break;
        case SDL_MOUSEBUTTONUP:
            pointer(PointerKind::release, event.button.x, event.button.y, event.button.button);
            break;
        case SDL_MOUSEMOTION:
            // Only a drag means anything to the game.
            if ((event.motion.state & (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK)) !=
                0)
                pointer(PointerKind::move, event.motion.x, event.motion.y, 0);
            break;
        case SDL_MOUSEWHEEL: {
            const int towards_you =
                event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? event.wheel.y : -event.wheel.y;
            if (towards_you == 0) break;
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            // Scrolling down the list is paging on.
            pointer(PointerKind::wheel, x, y, 0, towards_you > 0 ? 1 : -1);
            break;
        }
        case SDL_RENDER_DEVICE_RESET:
            // The renderer lost its textures: a new one, given the whole picture.
            if (texture_ != nullptr) SDL_DestroyTexture(texture_);
            texture_ = nullptr;
            lay_out();
            if (texture_ == nullptr) throw sdl_error("cannot draw in the window");
            present();
            break;
        case SDL_RENDER_TARGETS_RESET:
            // The texture's pixels may be gone: give it the whole picture again.
            upload({0, 0, picture_width, picture_height});
            present();
            break;
        case SDL_TEXTINPUT:
            for (const platform::KeyEvent& typed :
                 translate_text(event.text.text, static_cast<uint16_t>(SDL_GetModState())))
                pending_.push(typed);
            break;
        default:
            break;
    }
}

SDL_Point WindowHost::picture_point(int x, int y) const {
    // The renderer's pixels can be finer than the window's coordinates (a HiDPI screen).
    int window_width = 0, window_height = 0, output_width = 0, output_height = 0;
    SDL_GetWindowSize(window_, &window_width, &window_height);
    if (renderer_ == nullptr ||
        SDL_GetRendererOutputSize(renderer_, &output_width, &output_height) != 0 ||
        window_width <= 0 || window_height <= 0) {
        output_width = window_width;
        output_height = window_height;
    }
    const auto across = [](int point, int window, int output, int origin, int extent, int size) {
        if (window <= 0 || extent <= 0) return -1;
        const long long pixel = static_cast<long long>(point) * output / window - origin;
        // Floor division: a point left of or above the picture stays off it.
        const long long scaled = pixel * size;
        return static_cast<int>(scaled >= 0 ? scaled / extent : (scaled - extent + 1) / extent);
    };
    return {across(x, window_width, output_width, area_.x, area_.width, picture_width),
            across(y, window_height, output_height, area_.y, area_.height, picture_height)};
}

void WindowHost::pointer(PointerKind kind, int x, int y, uint8_t sdl_button, int wheel) {
    if (!drawn_) return;  // a click on nothing shown does nothing
    PointerEvent event;
    event.kind = kind;
    if (kind == PointerKind::press || kind == PointerKind::release) {
        switch (sdl_button) {
            case SDL_BUTTON_LEFT:
                event.button = PointerButton::left;
                break;
            case SDL_BUTTON_MIDDLE:
                event.button = PointerButton::middle;
                break;
            case SDL_BUTTON_RIGHT:
                event.button = PointerButton::right;
                break;
            default:
                return;  // the side buttons mean nothing here
        }
    }
    const SDL_Point at = picture_point(x, y);
    event.x = at.x;
    event.y = at.y;
    event.wheel = wheel;
    pending_.push(event);
}

std::optional<platform::KeyEvent> WindowHost::next_key(int timeout_ms) {
    if (window_ == nullptr) throw std::runtime_error("the window is closed");
    show_changes();
    const KeyRead read = key_read_of_timeout(timeout_ms);
    const uint64_t start = SDL_GetTicks64();
    for (;;) {
        if (std::optional<platform::KeyEvent> key = pending_.take(read)) return key;
        SDL_Event event;
        int got = 0;
        if (timeout_ms < 0) {
            got = SDL_WaitEvent(&event);
            if (got == 0) throw sdl_error("lost the window's events");
        } else {
            const uint64_t waited = SDL_GetTicks64() - start;
            if (waited >= static_cast<uint64_t>(timeout_ms)) {
                got = SDL_PollEvent(&event);
                if (got == 0) return std::nullopt;
            } else {
                got = SDL_WaitEventTimeout(&event, static_cast<int>(timeout_ms - waited));
            }
        }
        if (got != 0) handle(event);
    }
}

// A message the program holds up: shown at once; keys pressed meanwhile are kept for the next
// read, and closing the window still ends the program.
void WindowHost::show_and_wait(int milliseconds) {
    if (window_ == nullptr) return;
    show_changes();
    // The end is fixed once, so a stream of events cannot stretch the wait. A negative duration
    // counts as 0, and then the loop does not run at all.
    const uint64_t end = SDL_GetTicks64() + static_cast<uint64_t>(std::max(milliseconds, 0));
    for (uint64_t now = SDL_GetTicks64(); now < end; now = SDL_GetTicks64()) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(end - now)) != 0) handle(event);
    }
}

}  // namespace host
