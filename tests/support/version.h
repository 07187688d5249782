// The version this build gives the program, for tests that compare what it prints or sends.
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

inline const std::string kVersion = TVANE_VERSION;
// What the program calls itself in its banner and in the User-Agent of its requests.
inline const std::string kUserAgent = "Terravane CLI (" + kVersion + ")";

// A version `steps` patch releases after this build's (before it, for a negative number), where
// the count goes below zero taking from the minor and then the major number.
inline std::string OtherVersion(int steps) {
  int major = 0, minor = 0, patch = 0;
  std::sscanf(TVANE_VERSION, "%d.%d.%d", &major, &minor, &patch);
  patch += steps;
  if (patch < 0 && minor > 0) --minor, patch = 99;
  if (patch < 0 && major > 0) --major, minor = 99, patch = 99;
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// The next minor release written with two numbers, as "0.1" for "0.1.0".
inline std::string NextMinorVersion() {
  int major = 0, minor = 0;
  std::sscanf(TVANE_VERSION, "%d.%d", &major, &minor);
  return std::to_string(major) + "." + std::to_string(minor + 1);
}

}  // namespace testsupport
