#pragma once

// How the ciphers pace their Progress events (internal to the cipher classes): a threshold
// starts at 0; whenever the position reaches it, the percent is floor(position / total * 100)
// and the next threshold is round((percent + 1) / 100 * total + 1), halves to even. A final
// 100 follows unless 100 was the last value raised. A long run thus raises each percent once.
// Whole-number arithmetic keeps the rule exact (floating point skips or repeats a percent
// here and there, e.g. 57 for an 800-byte container).

#include <cstddef>
#include <functional>

namespace tavo::detail {

class ProgressRule {
public:
    ProgressRule(const std::function<void(int)>& handler, std::size_t total) : handler_(handler), total_(total) {}

    bool active() const { return static_cast<bool>(handler_); }

    // The next position at which an event is due.
    std::size_t threshold() const { return threshold_; }

    void at(std::size_t position) {
        if (!handler_ || position < threshold_) return;
        const int percent = static_cast<int>(position * 100 / total_);
        // round(((percent + 1) * total + 100) / 100), halves to even.
        const std::size_t numerator = (static_cast<std::size_t>(percent) + 1) * total_ + 100;
        std::size_t next = numerator / 100;
        const std::size_t rest = numerator % 100;
        if (rest > 50 || (rest == 50 && next % 2 == 1)) ++next;
        threshold_ = next;
        raise(percent);
    }

    void finish() {
        if (handler_ && last_ != 100) raise(100);
    }

private:
    void raise(int percent) {
        last_ = percent;
        handler_(percent);
    }

    const std::function<void(int)>& handler_;
    std::size_t total_;
    std::size_t threshold_ = 0;
    int last_ = -1;
};

}  // namespace tavo::detail
