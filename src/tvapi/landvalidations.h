// A document group's land validations on the indexing service, gathered across all pages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tvapi/service.h"

namespace tvapi {

// Records asked for per page.
inline constexpr int kLandValidationPageSize = 10000;

// `progress`, when given, is told before each request which page is fetched and how many
// there are (0 while the first answer has not told).
using PageProgress = std::function<void(int64_t page, int64_t pages)>;

// Takes the compact list document in pieces, in order; returns false to ask for no more pages.
using ListSink = std::function<bool(std::string_view piece)>;

// The land validation list document {"landvalidations": [...] | null}, compact: every page of the
// records of one type ("all": every type) matching the search text ("": any), in page order,
// re-encoded, handed to `sink` as the pages come (a page's records while the next page travels).
// All pages go out through the session's transport. The outcome (its text empty) is the first
// page's; its problem names every page that did not come with a 2xx answer, and why.
Outcome StreamLandValidations(const Session& session, std::string_view type, std::string_view search,
                              const ListSink& sink, const PageProgress& progress = nullptr);

// The same document whole, indented, as the outcome's text.
Outcome ExportLandValidations(const Session& session, std::string_view type, std::string_view search,
                              const PageProgress& progress = nullptr);

}  // namespace tvapi
