// Base64 text of binary content, as the asset command prints it.
#pragma once

#include <string>
#include <string_view>

namespace cmd {

// The bytes in base64 (RFC 4648 standard alphabet, padded with '='), on one line.
std::string Base64Encode(std::string_view bytes);

}  // namespace cmd
