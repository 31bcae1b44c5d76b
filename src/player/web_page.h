// Opening the maker's pages in the user's browser.
#pragma once

#include <string>

namespace lumo::player {

// The closing picture's link: the site with where the click came from.
std::string closing_link(const std::string& web_site);

// Starts "xdg-open <url>" directly (no shell sees the address) and does not
// wait for the browser. False when the program could not be started.
bool open_web_page(const std::string& url);

}  // namespace lumo::player
