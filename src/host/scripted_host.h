// The scripted host: keys from a list (or from a hook that makes them up), a fixed clock that
// TICK steps on, and hooks where a caller sees each key wait, each SNAP, each held message and
// the end. The headless runner, the tests, the soak, the benchmarks, the fuzz targets and the
// icon tool all drive the program through it.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/key_names.h"
#include "host/pointer_keys.h"
#include "platform/host_interface.h"
#include "state/settings.h"

namespace host {

// Noon, the time a scripted run starts at unless told otherwise.
inline constexpr int scripted_start_seconds = 12 * 3600;

// What the program asked for when it wanted a key.
struct KeyWait {
    int timeout_ms;           // negative: it waits as long as it takes (a message's key wait)
    std::size_t items_given;  // script items handed out before this wait
};

class ScriptedHost final : public platform::Host {
  public:
    struct Hooks {
        // At every key wait, before the next item is taken.
        std::function<void(const KeyWait&)> at_key_wait;
        // When the list is empty: the next item, or nullopt when the script is over.
        std::function<std::optional<ScriptItem>(const KeyWait&)> more;
        // At every SNAP, with its name.
        std::function<void(const std::string&)> at_snap;
        // When the program holds a message up for so many milliseconds.
        std::function<void(int)> at_show;
        // When the program ends, with its status.
        std::function<void(int)> at_end;
    };
    // What an empty script means: the run stops there (the program is cut short, not ended),
    // or the program simply finds no key and goes on.
    enum class WhenEmpty { stop, no_key };

    explicit ScriptedHost(std::vector<ScriptItem> script = {}, Hooks hooks = {},
                          WhenEmpty when_empty = WhenEmpty::stop);
    // A list of key names as the headless runner takes them; throws std::invalid_argument.
    explicit ScriptedHost(const std::string& keys, Hooks hooks = {},
                          WhenEmpty when_empty = WhenEmpty::stop);

    void push(const ScriptItem& item) { script_.push_back(item); }
    void push(const platform::KeyEvent& key);

    std::size_t items_given() const { return items_given_; }
    // The script was over while the program still wanted a key.
    bool stopped() const { return stopped_; }
    // The status the program ended with, once it has.
    std::optional<int> ending_status() const { return ending_status_; }

    std::optional<platform::KeyEvent> next_key(int timeout_ms) override;
    // The fixed clock steps over the time; a SNAP standing next is taken now, while the
    // message is on the screen.
    void show_and_wait(int milliseconds) override;
    void program_ending(int status) override;

  private:
    std::optional<ScriptItem> take(const KeyWait& wait);

    std::deque<ScriptItem> script_;
    PendingInput pointer_keys_;  // the keys of a pointer item not yet given
    Hooks hooks_;
    WhenEmpty when_empty_;
    std::size_t items_given_ = 0;
    bool stopped_ = false;
    std::optional<int> ending_status_;
};

struct ScriptedRun {
    int status = -1;  // the exit status; -1 when the run stopped before the program ended
    bool stopped = false;
};

// Registers the host, switches the machine on with the clock fixed at start_seconds past
// midnight and runs the program (its name first in arguments) until it ends or the script is
// over. The previous host is put back, also when a hook's exception passes through.
ScriptedRun run_scripted(ScriptedHost& host, const std::vector<std::string>& arguments,
                         int start_seconds = scripted_start_seconds, const Settings& settings = {});

}  // namespace host
