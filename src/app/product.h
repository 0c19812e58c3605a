// The product's fixed identity and the outside addresses it names.
#pragma once

#include <string_view>

namespace tarnovell {

inline constexpr std::string_view kProductName = "Tarnovell";
inline constexpr std::string_view kProductVersion = "0.10.8";
inline constexpr std::string_view kProductComment = "Bitcoin only. Your keys, your home.";
inline constexpr std::string_view kProductCommentGerman =
    "Nur Bitcoin. Deine Schlüssel, dein Zuhause.";
inline constexpr std::string_view kWebsiteUrl = "https://tarnovell.io";
inline constexpr std::string_view kWebsiteHost = "tarnovell.io";
inline constexpr std::string_view kContactUrl = "mailto:security@tarnovell.io";
// The block explorer the front-end links to; the only host the page may open in the browser.
inline constexpr std::string_view kExplorerHost = "mempool.space";
// The fiat on-ramp's web host, where a buying or selling link leads.
inline constexpr std::string_view kRampHost = "app.ramp.network";

}  // namespace tarnovell
