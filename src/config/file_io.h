#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace config {

// The whole content of a regular file (a link to one counts); nullopt when the path is missing,
// unreadable, or names a directory, a pipe or a device, so that reading it can neither fail
// half-way nor block.
std::optional<std::string> ReadRegularFile(const std::string& path);

// Replaces the file at `path` with `content` so that it holds either the old or the new text
// whole, whatever happens mid-way (base::FileWriter). A symbolic link is kept and its target
// replaced. The result is owner-only (0600), or keeps the old file's permissions when keep_mode
// is set, and keeps the old file's owner where the process may set it. Returns "" or the error
// text.
std::string ReplaceFileAtomically(const std::string& path, std::string_view content, bool keep_mode = false);

}  // namespace config
