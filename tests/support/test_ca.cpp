/*
 * Makes a throwaway CA and a loopback server certificate signed by it, each with a fresh P-256
 * key. The constructor goes step by step and returns at the first failure, so ok_ is assigned only
 * once all the steps before it have succeeded. Only the CA certificate is written to disk, in a
 * temporary directory that the destructor removes.
 */
#include "support/test_ca.h"

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <cstdio>
#include <system_error>

namespace testsupport {
namespace {

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context gives OpenSSL the keys behind "hash" (the subject's) and "keyid" (the issuer's).
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  const bool added = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so the extension is freed here either way.
  X509_EXTENSION_free(ext);
  return added;
}

// A certificate for `key` named `common_name`, not yet signed; the issuer is set by the caller.
X509* NewCertificate(EVP_PKEY* key, const char* common_name, long serial) {
  X509* cert = X509_new();
  if (cert == nullptr) return nullptr;
  // The field counts from zero: 2 means version 3, the one that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from an hour ago, which tolerates small clock differences, until seven days (604800
  // seconds) from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("tvane tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  return cert;
}

}  // namespace

std::filesystem::path MakeTempDir(const std::string& prefix) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the six X's in place, so `pattern` then holds the real name. An empty path
  // means failure.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

TestCa::TestCa() {
  dir_ = MakeTempDir("tvane-ca-");
  if (dir_.empty()) return;
  ca_file_ = dir_ / "ca.pem";

  ca_key_.reset(EVP_EC_gen("P-256"));
  server_key_.reset(EVP_EC_gen("P-256"));
  if (!ca_key_ || !server_key_) return;

  ca_cert_.reset(NewCertificate(ca_key_.get(), "tvane test CA", 1));
  server_cert_.reset(NewCertificate(server_key_.get(), "127.0.0.1", 2));
  if (!ca_cert_ || !server_cert_) return;
  X509* ca = ca_cert_.get();
  X509* server = server_cert_.get();
  // The CA is its own issuer; the server's issuer must equal the CA's subject for the chain to be
  // found.
  X509_set_issuer_name(ca, X509_get_subject_name(ca));
  X509_set_issuer_name(server, X509_get_subject_name(ca));

  // The order matters: the server's authority key identifier is copied from the CA's subject key
  // identifier, which must exist by then.
  const bool extended =
      AddExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE") &&
      AddExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign") &&
      AddExtension(ca, ca, NID_subject_key_identifier, "hash") &&
      AddExtension(server, ca, NID_basic_constraints, "critical,CA:FALSE") &&
      AddExtension(server, ca, NID_key_usage, "critical,digitalSignature") &&
      AddExtension(server, ca, NID_ext_key_usage, "serverAuth") &&
      AddExtension(server, ca, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
      AddExtension(server, ca, NID_authority_key_identifier, "keyid:always");
  if (!extended) return;
  // Signing comes last because the signature covers the names and extensions.
  if (X509_sign(ca, ca_key_.get(), EVP_sha256()) == 0) return;
  if (X509_sign(server, ca_key_.get(), EVP_sha256()) == 0) return;

  FILE* out = std::fopen(ca_file_.c_str(), "w");
  if (out == nullptr) return;
  const bool written = PEM_write_X509(out, ca) == 1;
  // fclose stands first so that the file is closed even after a failed write, and its own errors
  // count too.
  ok_ = std::fclose(out) == 0 && written;
}

TestCa::~TestCa() {
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

}  // namespace testsupport
