// Opening the maker's pages in the user's browser.
#pragma once

#include <string>

namespace lumo::player {

// The closing picture's link: the site with where the click came from.
std::string closing_link(const std::string& web_site);

// Starts "xdg-open <url>" in the background and returns at once. False when
// xdg-open is missing or could not be started.
bool open_web_page(const std::string& url);

}  // namespace lumo::player
