#include "net/trust.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "base/test_folder.h"

namespace net {
namespace {

// Directories and files as a machine has them: hashed directories (the system's and one of the
// user's), a directory of certificates never hashed, the system's bundle, a link to it and a
// private authority's file.
class TrustTest : public testing::Test {
 protected:
  TrustTest() {
    namespace fs = std::filesystem;
    for (const char* dir : {"system", "mine", "plain", "empty"}) fs::create_directory(folder.Path(dir));
    for (const char* file : {"system/5ed36f99.0", "system/ca.pem", "mine/0a1b2c3d.1", "mine/0a1b2c3d.r0",
                             "plain/ca.pem", "plain/5ed36f99.pem", "bundle.pem", "private.pem"}) {
      std::ofstream(folder.Path(file)) << "x";
    }
    fs::create_symlink(folder.Path("bundle.pem"), folder.Path("bundle-link.pem"));
  }

  base::TestFolder folder;
};

TEST_F(TrustTest, HashedDirectoriesAreThoseOpenSslLooksCertificatesUpIn) {
  const struct {
    std::vector<std::string> dirs;  // joined by ':'
    bool hashed;
  } cases[] = {
      {{"system"}, true},  {{"mine"}, true},    {{"mine", "system"}, true}, {{"plain"}, false},
      {{"empty"}, false},  {{"missing"}, false}, {{}, false},              {{"system", "plain"}, false},
      {{"system", ""}, false}, {{"bundle.pem"}, false},
  };
  for (const auto& c : cases) {
    std::string dirs;
    for (size_t i = 0; i < c.dirs.size(); ++i) {
      if (i > 0) dirs += ':';
      if (!c.dirs[i].empty()) dirs += folder.Path(c.dirs[i]);
    }
    EXPECT_EQ(IsHashedDirectory(dirs), c.hashed) << dirs;
  }
}

TEST_F(TrustTest, TheHashedDirectoryStandsInForTheSystemBundle) {
  // Names below stand for paths in the folder; "-" for unset or unknown, "none" for no file.
  const struct {
    const char* cert_file;
    const char* cert_dir;
    const char* system_dir;
    const char* file;  // CURLOPT_CAINFO: "-" libcurl's default
    const char* dir;   // CURLOPT_CAPATH: "-" libcurl's default
  } cases[] = {
      // Nothing set: the system's directory alone.
      {"-", "-", "system", "none", "system"},
      // SSL_CERT_DIR alone: that directory alone, never the bundle.
      {"-", "mine", "system", "none", "mine"},
      // SSL_CERT_FILE naming the system's bundle, directly or through a link.
      {"bundle.pem", "-", "system", "none", "system"},
      {"bundle-link.pem", "-", "system", "none", "system"},
      {"bundle.pem", "mine", "system", "none", "mine:system"},
      {"bundle.pem", "system", "system", "none", "system"},
      // A private authority's file is used as it always was.
      {"private.pem", "-", "system", "private.pem", "-"},
      {"private.pem", "mine", "system", "private.pem", "mine"},
      // No hashed directory to stand in: the bundle, as libcurl would load it.
      {"-", "-", "plain", "bundle.pem", "-"},
      {"-", "-", "-", "bundle.pem", "-"},
      {"-", "plain", "system", "bundle.pem", "plain"},
      {"-", "missing", "system", "bundle.pem", "missing"},
      {"bundle.pem", "mine", "plain", "bundle.pem", "mine"},
  };
  const auto path = [&](const char* name) { return std::string(name) == "-" ? "" : folder.Path(name); };
  const auto expected = [&](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "-") return std::nullopt;
    if (std::string(name) == "none") return std::string();
    if (std::string(name) == "mine:system") return folder.Path("mine") + ":" + folder.Path("system");
    return folder.Path(name);
  };
  for (const auto& c : cases) {
    const TrustStore got = ChooseTrust({path(c.cert_file), path(c.cert_dir), folder.Path("bundle.pem"), path(c.system_dir)});
    EXPECT_EQ(got.file, expected(c.file)) << c.cert_file << " " << c.cert_dir << " " << c.system_dir;
    EXPECT_EQ(got.dir, expected(c.dir)) << c.cert_file << " " << c.cert_dir << " " << c.system_dir;
  }
}

}  // namespace
}  // namespace net
