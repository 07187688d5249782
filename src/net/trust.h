#pragma once

#include <optional>
#include <string>

namespace net {

// The certificates a TLS peer is checked against, as handed to libcurl. A field left empty keeps
// libcurl's built-in default; an empty file means no file at all.
struct TrustStore {
  std::optional<std::string> file;
  std::optional<std::string> dir;
  bool operator==(const TrustStore&) const = default;
};

// What the choice is made from; "" stands for unset or unknown.
struct TrustSources {
  std::string cert_file;    // SSL_CERT_FILE
  std::string cert_dir;     // SSL_CERT_DIR: one directory or several separated by ':'
  std::string system_file;  // the system's certificate bundle
  std::string system_dir;   // the system's certificate directory
};

// Parsing the system's bundle (well over a hundred certificates) costs tens of milliseconds at
// every run, while a hashed directory is only read for the issuers a handshake asks for. So the
// directory serves wherever it gives the same trust: SSL_CERT_FILE unset or naming the system's
// bundle, and SSL_CERT_DIR (else the system's directory) hashed. SSL_CERT_FILE naming the
// bundle next to an SSL_CERT_DIR of its own trusts that directory and the system's. A file of
// another name (a private authority) is used as it is, with SSL_CERT_DIR if set; so is
// everything else when no hashed directory can stand in.
TrustStore ChooseTrust(const TrustSources& sources);

// Whether every directory of a ':'-separated list holds certificates under the names that
// OpenSSL looks them up by: eight hex digits of the subject's hash, a dot and a number.
bool IsHashedDirectory(const std::string& dirs);

}  // namespace net
