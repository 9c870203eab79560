/*
 * Colours the window and web view to match the theme; the web view changes only when the window
 * call succeeds.
 */
#include "window/theme.hpp"

#include "quelda/app_config.hpp"

namespace quelda {

void apply_theme_background(fw::Window& window) {
    auto theme = window.theme();
    auto colour = theme == fw::Theme::Light ? light_background : dark_background;
    if (window.set_background(colour)) (void)window.set_webview_background(colour);
}

}  // namespace quelda
