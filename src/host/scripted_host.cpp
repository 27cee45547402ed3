/*
 * Drives the program from a list of script items instead of a live player. run_scripted registers
 * the host and starts the program, whose requests for a key arrive at next_key; that hands out
 * keys left from a pointer item first, then the list, then the hook for more. When nothing is left
 * and the host is set to stop, an exception unwinds the program back to run_scripted.
 */
#include "host/scripted_host.h"

#include "host/program_runner.h"
#include "platform/machine.h"

namespace host {

namespace {

// Unwinds the program when the script is over; only run_scripted catches it.
struct ScriptOver {};

// Puts a host in place for one scope. The previous one is saved before the body replaces it, and
// comes back even when an exception leaves the scope.
class HostRegistration {
  public:
    explicit HostRegistration(platform::Host& host) : previous_(platform::host()) {
        platform::set_host(&host);
    }
    ~HostRegistration() { platform::set_host(previous_); }
    HostRegistration(const HostRegistration&) = delete;
    HostRegistration& operator=(const HostRegistration&) = delete;

  private:
    platform::Host* previous_;
};

}  // namespace

ScriptedHost::ScriptedHost(std::vector<ScriptItem> script, Hooks hooks, WhenEmpty when_empty)
    : script_(script.begin(), script.end()), hooks_(std::move(hooks)), when_empty_(when_empty) {}

ScriptedHost::ScriptedHost(const std::string& keys, Hooks hooks, WhenEmpty when_empty)
    : ScriptedHost(parse_key_list(keys), std::move(hooks), when_empty) {}

void ScriptedHost::push(const platform::KeyEvent& key) {
    ScriptItem item;
    item.key = key;
    script_.push_back(item);
}

std::optional<ScriptItem> ScriptedHost::take(const KeyWait& wait) {
    if (!script_.empty()) {
        ScriptItem item = std::move(script_.front());
        script_.pop_front();
        return item;
    }
    if (hooks_.more) return hooks_.more(wait);
    return std::nullopt;
}

std::optional<platform::KeyEvent> ScriptedHost::next_key(int timeout_ms) {
    const KeyWait wait{timeout_ms, items_given_};
    if (hooks_.at_key_wait) hooks_.at_key_wait(wait);
    const KeyRead read = key_read_of_timeout(timeout_ms);
    // Keys still owed by an earlier pointer item come first and are not counted in items_given_
    // again.
    if (std::optional<platform::KeyEvent> key = pointer_keys_.take(read)) return key;
    std::optional<ScriptItem> item = take(wait);
    if (!item) {
        if (when_empty_ == WhenEmpty::no_key) return std::nullopt;
        stopped_ = true;
        throw ScriptOver{};
    }
    ++items_given_;
    switch (item->kind) {
        case ScriptItem::Kind::tick:
            // A tick moves the clock on and answers this wait with no key.
            platform::machine().clock.advance(1);
            return std::nullopt;
        case ScriptItem::Kind::snap:
            if (hooks_.at_snap) hooks_.at_snap(item->snap_name);
            return std::nullopt;
        case ScriptItem::Kind::pointer:
            for (const PointerEvent& event : item->pointer) pointer_keys_.push(event);
            // May be nothing, when the item's events make no key on the screen now shown.
            return pointer_keys_.take(read);
        case ScriptItem::Kind::key:
            break;
    }
    return item->key;
}

void ScriptedHost::show_and_wait(int milliseconds) {
    if (hooks_.at_show) hooks_.at_show(milliseconds);
    // Anything but a snap at the front stays there for the next key wait.
    if (script_.empty() || script_.front().kind != ScriptItem::Kind::snap) return;
    const ScriptItem item = std::move(script_.front());
    script_.pop_front();
    ++items_given_;
    if (hooks_.at_snap) hooks_.at_snap(item.snap_name);
}

void ScriptedHost::program_ending(int status) {
    ending_status_ = status;
    if (hooks_.at_end) hooks_.at_end(status);
}

ScriptedRun run_scripted(ScriptedHost& host, const std::vector<std::string>& arguments,
                         int start_seconds, const Settings& settings) {
    const HostRegistration registered(host);
    ScriptedRun run;
    try {
        run.status = run_program(
            arguments,
            [start_seconds] {
                // Seconds past midnight as hours, minutes and seconds: 45296 becomes 12, 34 and
                // 56.
                platform::machine().clock.set_fixed(start_seconds / 3600, start_seconds / 60 % 60,
                                                    start_seconds % 60);
            },
            settings);
    } catch (const ScriptOver&) {
        // The status keeps its -1, since the program gave none.
        run.stopped = true;
    }
    return run;
}

}  // namespace host
