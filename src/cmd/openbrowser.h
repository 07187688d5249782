// Handing a URL to the desktop's default handler.
#pragma once

#include <string>
#include <string_view>

namespace cmd {

// Starts the desktop's URL handler (xdg-open; open on macOS) on the URL, with the URL as its one
// argument and no shell, in a session of its own with its standard streams on /dev/null, and
// returns without waiting for it. Returns "" or the error text; when the handler is not on PATH,
// `hint` (if given) gets a line naming the program looked for.
std::string openbrowser(std::string_view url, std::string* hint = nullptr);

}  // namespace cmd
