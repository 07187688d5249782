// Which certificates an HTTPS request trusts: the environment's choice against the fake
// service's own authority, placed in hashed directories, bundles and private files.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e.h"
#include "support/test_ca.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Answer;
using testsupport::FakeService;
using testsupport::RunOptions;
using testsupport::Sandbox;

// Copies a certificate file into a directory and, unless told not to, names it by its hash as
// `openssl rehash` does.
void PlaceCertificate(const fs::path& file, const fs::path& dir, bool rehash) {
  fs::create_directories(dir);
  fs::copy_file(file, dir / "ca.pem", fs::copy_options::overwrite_existing);
  if (!rehash) return;
  const auto r = testsupport::RunProgram("/usr/bin/env", {"openssl", "rehash", dir.string()},
                                         {"PATH=/usr/local/bin:/usr/bin:/bin"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(Trust, AHashedDirectoryStandsInForTheBundleAndAPrivateFileIsKept) {
  FakeService svc;
  svc.On("GET", "/dist/tvane/VERSION", Answer::Text(e2e::kVersion));
  testsupport::TestCa other;
  ASSERT_TRUE(other.ok());
  Sandbox box;
  const fs::path with_ca = box.tmp_dir() / "with-ca";
  const fs::path without_ca = box.tmp_dir() / "without-ca";
  const fs::path unhashed = box.tmp_dir() / "unhashed";
  PlaceCertificate(svc.CaFile(), with_ca, true);
  PlaceCertificate(other.ca_file(), without_ca, true);
  PlaceCertificate(svc.CaFile(), unhashed, false);

  // TVANE_SYSTEM_CA_FILE makes the service's authority the system's bundle, "" leaves it be.
  const struct {
    const char* what;
    std::string cert_file;  // "" unset
    std::string cert_dir;   // "" unset
    std::string system_file;
    bool trusted;
  } cases[] = {
      {"the directory alone", "", with_ca, "", true},
      {"the directory, never the bundle", "", without_ca, svc.CaFile(), false},
      {"the bundle named, the directory used", svc.CaFile(), without_ca, svc.CaFile(), false},
      {"no hashed directory: the bundle", "", unhashed, svc.CaFile(), true},
      {"a private authority's file", svc.CaFile(), without_ca, "", true},
      {"a private authority's file in place of the bundle", other.ca_file().string(), "", svc.CaFile(), false},
  };
  const std::string answered = "Local version is: v" + e2e::kVersion + "\nRemote version is: v" + e2e::kVersion + "\n";
  for (const auto& c : cases) {
    RunOptions options{.service = &svc, .https = true};
    options.unset = {"SSL_CERT_FILE"};
    for (const auto& [name, value] : {std::pair{"SSL_CERT_FILE", c.cert_file}, std::pair{"SSL_CERT_DIR", c.cert_dir},
                                      std::pair{"TVANE_SYSTEM_CA_FILE", c.system_file}}) {
      if (!value.empty()) options.env.emplace_back(name, value);
    }
    if (!c.cert_file.empty()) options.unset.clear();
    const auto r = box.Run({"version", "check"}, options);
    EXPECT_EQ(e2e::Body(r) == answered, c.trusted) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(r.err.empty(), c.trusted) << c.what << "\n" << r.err;
  }
}

}  // namespace
