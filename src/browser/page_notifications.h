#pragma once

// What a page may put on the desktop: its notification's title and body cut
// to a bound, and no more than a few notifications in a while. Pure.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace qb {

inline constexpr std::size_t kMaxNotificationTitleCharacters = 256;
inline constexpr std::size_t kMaxNotificationBodyCharacters = 1024;

// The text's first `maxCharacters` characters (code points of its UTF-8),
// never ending inside one; the whole text when it is no longer.
std::string cutToCharacters(std::string_view text, std::size_t maxCharacters);

// At most kMaxNotifications from one window in any kWindowSeconds.
class NotificationRate {
public:
    static constexpr std::size_t kMaxNotifications = 5;
    static constexpr double kWindowSeconds = 10;

    // Whether a notification shown at `time` (seconds of one monotonic
    // clock) goes out; only those that go out count.
    bool admit(double time);

private:
    std::deque<double> admitted_;
};

}  // namespace qb
