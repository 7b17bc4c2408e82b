#pragma once

// The timer thread's set of armed timers and the actions that change it.

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>
#include <variant>

namespace halvane {

// One arming of a game timer, copied out of its record when the timer is set. The set is ordered
// and fired by this copy: the game may rewrite the record while the timer is armed, and a set
// ordered by fields in RDRAM would then silently lose its order.
struct TimerArming {
    std::uint32_t timer;  // game address of the record
    std::uint64_t expiry;
    std::uint64_t interval;
    std::uint32_t queue;
    std::uint32_t message;
};

struct AddTimerAction {
    TimerArming arming;
};
struct RemoveTimerAction {
    std::uint32_t timer;
};
using TimerAction = std::variant<AddTimerAction, RemoveTimerAction>;

class TimerSet {
public:
    // Arming a record that is already armed replaces its earlier arming.
    void add(const TimerArming& arming) {
        remove(arming.timer);
        armed_.insert(arming);
    }
    void remove(std::uint32_t timer) {
        const auto found = std::find_if(armed_.begin(), armed_.end(),
                                        [timer](const TimerArming& armed) { return armed.timer == timer; });
        if (found != armed_.end()) {
            armed_.erase(found);
        }
    }
    void apply(const TimerAction& action) {
        if (const auto* add_action = std::get_if<AddTimerAction>(&action)) {
            add(add_action->arming);
        } else {
            remove(std::get<RemoveTimerAction>(action).timer);
        }
    }

    bool empty() const { return armed_.empty(); }
    std::size_t size() const { return armed_.size(); }

    // Takes out the earliest expiry; among equal expiries the record with the lower address.
    TimerArming take_first() {
        const TimerArming first = *armed_.begin();
        armed_.erase(armed_.begin());
        return first;
    }

private:
    struct Earlier {
        bool operator()(const TimerArming& a, const TimerArming& b) const {
            return std::tie(a.expiry, a.timer) < std::tie(b.expiry, b.timer);
        }
    };
    std::set<TimerArming, Earlier> armed_;
};

}  // namespace halvane
