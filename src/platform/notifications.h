#pragma once

// Notifications on the desktop, for the pages' notifications and for the
// app's own. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qb {

struct Notification {
    std::string title;
    std::string body;
    // At most two labels; the desktop shows them as buttons where it can.
    std::vector<std::string> buttons;
};

class Notifications {
public:
    using Id = std::uint64_t;
    inline static constexpr std::size_t kMaxButtons = 2;

    virtual ~Notifications() = default;
    // Shows the notification under the app's name and icon. `onActivated`
    // runs at most once, on the main thread, when the user clicks the
    // notification (no button) or one of its buttons (its index); it is
    // dropped when the notification goes away otherwise.
    virtual Id show(const Notification& notification,
                    std::function<void(std::optional<std::size_t> button)> onActivated) = 0;
    // Takes a notification off the desktop; its callback is dropped. Unknown
    // or finished notifications are ignored.
    virtual void withdraw(Id id) = 0;
};

}  // namespace qb
