/*
 * Builds and shows the small progress window, then keeps it in progressWindow, which fail and
 * install later close and reset.
 */
#include "update/updater.h"

namespace qb {

void Updater::showProgress(const std::string& text) {
    std::unique_ptr<Window> window = platform_.application.newWindow(Rect{0, 0, 340, 96}, WindowStyle::Titled);
    window->setTitle("퀼베이 업데이트");
    window->setProgressContent(text, Rect{20, 52, 300, 20}, Rect{20, 24, 300, 20});
    window->center();
    window->makeKeyAndOrderFront();
    progressWindow = std::move(window);
}

}  // namespace qb
