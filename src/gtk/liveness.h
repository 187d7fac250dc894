#pragma once

// Lets code that may run after an object is gone (a delegate call that
// released it, an engine completion) ask whether it is still there.

#include <memory>

namespace qb::gtk {

class Liveness {
public:
    // Reads whether its Liveness still exists; copyable, never keeps it alive.
    class Witness {
    public:
        Witness() = default;
        bool alive() const { return !token_.expired(); }

    private:
        friend class Liveness;
        explicit Witness(const std::shared_ptr<const char>& token) : token_(token) {}
        std::weak_ptr<const char> token_;
    };

    Liveness() = default;
    Liveness(const Liveness&) = delete;
    Liveness& operator=(const Liveness&) = delete;

    Witness witness() const { return Witness(token_); }
    // Witnesses read "gone" from here on; destructors call it first.
    void end() { token_.reset(); }

private:
    std::shared_ptr<const char> token_ = std::make_shared<const char>(0);
};

}  // namespace qb::gtk
