/*
 * Pins the version text rules with two tables: one gives the canonical form of each input, with ""
 * for text that must be rejected, the other the order of two versions. The order table is run in
 * both directions, so one row covers both argument orders.
 */
#include "tvapi/release.h"

#include <gtest/gtest.h>

namespace tvapi {
namespace {

TEST(Version, CanonicalForms) {
  struct Case {
    const char* in;
    const char* canonical;
  } cases[] = {
      {"v0.0.29", "v0.0.29"},   {"v1", "v1.0.0"},           {"v1.2", "v1.2.0"},
      {"v1.2.3-rc.1+build.5", "v1.2.3-rc.1"}, {"v1.2.3+meta", "v1.2.3"},
      {"1.2.3", ""},            {"v1.2-rc", ""},            {"v01.2.3", ""},
      {"v1.2.3-01", ""},        {"v1.2.3-", ""},            {"v1.2.3.4", ""},
      {"v", ""},                {"<html>", ""},             {"v1.2.3-a..b", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalVersion(c.in), c.canonical) << c.in;
}

TEST(Version, Precedence) {
  struct Case {
    const char* a;
    const char* b;
    // Matched by equality, so CompareVersions has to return exactly -1, 0 or 1 here, not just a
    // value of the right sign.
    int want;
  } cases[] = {
      {"v0.0.29", "v0.0.30", -1},          {"v0.0.29", "v0.0.29", 0},
      {"v0.0.29", "v0.1", -1},             {"v0.0.100", "v0.0.99", 1},
      {"v0.0.29", "v0.0.30-beta", -1},     {"v0.0.29", "v0.0.29-rc.1", 1},
      {"v1.0.0-alpha", "v1.0.0-alpha.1", -1}, {"v1.0.0-alpha.1", "v1.0.0-alpha.beta", -1},
      {"v1.0.0-beta.2", "v1.0.0-beta.11", -1}, {"v1.0.0-rc.1", "v1.0.0", -1},
      {"bogus", "v0.0.1", -1},             {"bogus", "also bogus", 0},
      {"v1.0.0+a", "v1.0.0+b", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // Negating 0 leaves 0, so equal pairs are checked both ways too.
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace tvapi
