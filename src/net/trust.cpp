/*
 * Decides whether TLS peers are checked against hashed certificate directories or a bundle file.
 * ChooseTrust first lists the directories that could replace the bundle and has IsHashedDirectory
 * look into them on disk. If they do not qualify, it falls back to the file and directory it was
 * given.
 */
#include "net/trust.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string_view>

namespace net {
namespace {

// "5ed36f99.0": a certificate as `openssl rehash` names it (a CRL's link is "5ed36f99.r0").
bool IsHashName(std::string_view name) {
  // Eight digits, the dot and at least one more digit make ten; the length test also guards
  // name[8].
  if (name.size() < 10 || name[8] != '.') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool ok = i < 8 ? (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') : i == 8 || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

bool HoldsHashNames(const std::string& dir) {
  const std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  // A path that cannot be opened, a plain file or "" included, counts as not hashed.
  if (!d) return false;
  while (const dirent* entry = readdir(d.get())) {
    if (IsHashName(entry->d_name)) return true;
  }
  return false;
}

// Whether two paths name the same file, through links or otherwise.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return a == b ||
         (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino);
}

}  // namespace

bool IsHashedDirectory(const std::string& dirs) {
  if (dirs.empty()) return false;
  // With <= an empty entry after a last ':' is still looked at, so "dir:" fails.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (!HoldsHashNames(dirs.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

TrustStore ChooseTrust(const TrustSources& s) {
  const bool names_system_file = !s.cert_file.empty() && !s.system_file.empty() && SameFile(s.cert_file, s.system_file);
  if (s.cert_file.empty() || names_system_file) {
    std::string dirs = s.cert_dir.empty() ? s.system_dir : s.cert_dir;
    if (names_system_file && !s.cert_dir.empty() && !s.system_dir.empty() && s.cert_dir != s.system_dir) {
      dirs += ":" + s.system_dir;
    }
    // The empty file name, unlike an unset one, switches libcurl's default bundle off.
    if (IsHashedDirectory(dirs)) return {std::string(), dirs};
  }
  TrustStore store;
  if (!s.cert_file.empty()) {
    store.file = s.cert_file;
  } else if (!s.system_file.empty()) {
    store.file = s.system_file;
  }
  if (!s.cert_dir.empty()) store.dir = s.cert_dir;
  return store;
}

}  // namespace net
