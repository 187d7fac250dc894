#include "browser/page_notifications.h"

namespace qb {

std::string cutToCharacters(std::string_view text, std::size_t maxCharacters) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters == maxCharacters) return std::string(text.substr(0, i));
        ++characters;
    }
    return std::string(text);
}

bool NotificationRate::admit(double time) {
    while (!admitted_.empty() && time - admitted_.front() >= kWindowSeconds) admitted_.pop_front();
    if (admitted_.size() >= kMaxNotifications) return false;
    admitted_.push_back(time);
    return true;
}

}  // namespace qb
