#include "browser/leave_page.h"

#include <string>

namespace qb {

Alert leavePageAlert() {
    Alert alert;
    alert.messageText = std::string(kLeavePageMessage);
    alert.informativeText = std::string(kLeavePageInformative);
    alert.buttons = {std::string(kLeaveButton), std::string(kStayButton)};
    // Losing typed text takes a deliberate choice; Return keeps it.
    alert.defaultButton = 1;
    return alert;
}

bool leavesPage(const AlertResult& result) { return result.response == kAlertFirstButtonReturn; }

}  // namespace qb
