// Obtaining the bearer token from the login endpoint.
#pragma once

#include <string_view>

#include "tvapi/service.h"

namespace tvapi {

// Posts the e-mail address and password to the login endpoint; the outcome's text is the text
// of the answer's "token" ("" when there is none).
Outcome GetToken(const Session& session, std::string_view email, std::string_view password);

}  // namespace tvapi
