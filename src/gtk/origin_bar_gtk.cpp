/*
 * Builds a row of lock, host and warning, and shows it only while there is content and the window
 * is not in full screen. setContent and setFullScreen each record their half of that condition and
 * leave the result to updateVisibility, so they may come in any order.
 */
#include "gtk/origin_bar_gtk.h"

#include "gtk/page_chrome_style.h"

namespace qb::gtk {

namespace {
constexpr const char* kSecureLabel = "안전한 연결";
}  // namespace

OriginBarGtk::OriginBarGtk() {
    installPageChromeStyle();
    bar_ = GObjectPtr<GtkWidget>::adopt(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
    gtk_widget_set_name(bar_.get(), kOriginBarName);
    lock_ = GObjectPtr<GtkWidget>::adopt(gtk_image_new_from_icon_name("channel-secure-symbolic", GTK_ICON_SIZE_MENU));
    atk_object_set_name(gtk_widget_get_accessible(lock_.get()), kSecureLabel);
    host_ = GObjectPtr<GtkWidget>::adopt(gtk_label_new(nullptr));
    // A long host keeps its end, where the registered domain is.
    gtk_label_set_ellipsize(GTK_LABEL(host_.get()), PANGO_ELLIPSIZE_START);
    warning_ = GObjectPtr<GtkWidget>::adopt(gtk_label_new(nullptr));
    gtk_style_context_add_class(gtk_widget_get_style_context(warning_.get()), kOriginWarningClass);
    gtk_box_pack_start(GTK_BOX(bar_.get()), lock_.get(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar_.get()), host_.get(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar_.get()), warning_.get(), FALSE, FALSE, 0);
    // A gtk_widget_show_all on the window now skips the bar and its children, which would
    // otherwise appear without content. That is why setContent sets the visibility of each child
    // itself.
    gtk_widget_set_no_show_all(bar_.get(), TRUE);
}

void OriginBarGtk::setContent(const std::optional<OriginBarContent>& content) {
    hasContent_ = content.has_value();
    // Without content the old texts stay in the labels, unseen, because the whole bar is hidden.
    if (content) {
        gtk_label_set_text(GTK_LABEL(host_.get()), content->host.c_str());
        gtk_label_set_text(GTK_LABEL(warning_.get()), content->warning.c_str());
        gtk_widget_set_visible(lock_.get(), content->secure);
        gtk_widget_set_visible(host_.get(), TRUE);
        gtk_widget_set_visible(warning_.get(), !content->warning.empty());
    }
    updateVisibility();
}

void OriginBarGtk::setFullScreen(bool fullScreen) {
    fullScreen_ = fullScreen;
    updateVisibility();
}

void OriginBarGtk::updateVisibility() { gtk_widget_set_visible(bar_.get(), hasContent_ && !fullScreen_); }

}  // namespace qb::gtk
