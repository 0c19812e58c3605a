// What the page in the window may do: its content security policy, the shell operations it may
// call besides the commands, and the addresses it may open in the browser.
#pragma once

#include <array>
#include <string_view>

namespace tarnovell {

// The page's own origin; every navigation elsewhere is refused.
inline constexpr std::string_view kPageOrigin = "tarnovell://app";
inline constexpr std::string_view kStartPage = "tarnovell://app/index.html";

// Sent as a header with every embedded file. The bridge is a script-message handler, not a
// network origin, so the page may connect nowhere.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self'; connect-src 'none'; object-src 'none'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Bridge calls that name a shell operation start with this prefix.
inline constexpr std::string_view kShellOperationPrefix = "shell:";

// The shell operations the page may call, without the prefix.
// clipboard.clear_pasted is this desktop's own: the page cannot clear the clipboard after a paste
// through the menus.
inline constexpr std::array<std::string_view, 14> kShellOperations = {
    "app.version",      "clipboard.clear_pasted", "event.listen",      "event.unlisten",
    "event.emit",       "event.emit_to",          "menu.new",          "menu.popup",
    "opener.open_url",  "webview.set_zoom",       "window.inner_size", "window.scale_factor",
    "window.set_theme", "window.start_dragging",
};

bool shell_operation_allowed(std::string_view op);

// An https address on the block explorer's or the on-ramp's host ("https://" + host + "/..."),
// with no user information or port.
bool url_in_open_scope(std::string_view url);

}  // namespace tarnovell
