#include "update/update_offer.h"

#include "update/updater.h"

namespace qb {

void Updater::offer(const UpdateFeed& feed, const Asset& asset) {
    // Two checks in flight can both reach here; one update at a time.
    if (busy) return;
    if (autoAccept) {
        download(feed, asset);
        return;
    }
    const Alert dialog{std::string(kOfferTitle),
                       offerInformativeText(feed.version, feed.notes, current()),
                       {std::string(kOfferUpdateButton), std::string(kOfferLaterButton)},
                       std::nullopt};
    platform_.application.activateIgnoringOtherApps(true);
    if (platform_.application.runModal(dialog).response == kAlertFirstButtonReturn) download(feed, asset);
}

}  // namespace qb
