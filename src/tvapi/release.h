// The latest release's version text and the comparison of version texts.
#pragma once

#include <string>
#include <string_view>

#include "tvapi/service.h"

namespace tvapi {

// The release version file's content with surrounding white space removed; "" when no answer arrived.
Outcome getRemoteVersion(const Session& session);

// The canonical form of a semantic version written with a leading "v" ("v1.2" gives "v1.2.0",
// build metadata dropped); "" when the text is not such a version.
std::string CanonicalVersion(std::string_view v);

// Orders two versions by semantic-version precedence: negative, zero or positive. Every
// invalid version is lower than every valid one; two invalid versions are equal.
int CompareVersions(std::string_view a, std::string_view b);

}  // namespace tvapi
