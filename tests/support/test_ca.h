#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

// A certificate authority made up at run time and a server certificate it signed for 127.0.0.1
// and localhost. The CA certificate is written to a PEM file so that a client can be told to
// trust it; everything is removed when the object goes.
class TestCa {
 public:
  TestCa();
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  bool ok() const { return ok_; }
  const std::filesystem::path& ca_file() const { return ca_file_; }
  X509* server_certificate() const { return server_cert_.get(); }
  EVP_PKEY* server_key() const { return server_key_.get(); }

 private:
  struct FreeX509 {
    void operator()(X509* x) const { X509_free(x); }
  };
  struct FreeKey {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  };

  bool ok_ = false;
  std::filesystem::path dir_;
  std::filesystem::path ca_file_;
  std::unique_ptr<X509, FreeX509> ca_cert_;
  std::unique_ptr<EVP_PKEY, FreeKey> ca_key_;
  std::unique_ptr<X509, FreeX509> server_cert_;
  std::unique_ptr<EVP_PKEY, FreeKey> server_key_;
};

// Makes a fresh directory under the system's temporary directory; empty path on failure.
std::filesystem::path MakeTempDir(const std::string& prefix);

}  // namespace testsupport
