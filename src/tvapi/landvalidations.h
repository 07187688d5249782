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

// The land validation list document {"landvalidations": [...] | null} as indented JSON text:
// every page of the records of one type ("all": every type) matching the search text ("": any),
// in page order, re-encoded. All pages go out through the session's transport. The outcome's
// problem names every page that did not come with a 2xx answer, and why.
// `progress`, when given, is told before each request which page is fetched and how many
// there are (0 while the first answer has not told).
using PageProgress = std::function<void(int64_t page, int64_t pages)>;
Outcome ExportLandValidations(const Session& session, std::string_view type, std::string_view search,
                              const PageProgress& progress = nullptr);

}  // namespace tvapi
