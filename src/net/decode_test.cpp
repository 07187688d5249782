/*
 * Compresses known texts, passes them through ContentDecoder in pieces and compares the decoded
 * text or the error. Decode runs the order the decoder needs, Start, then Feed for each piece,
 * then Finish, and gathers both results in an Outcome. One test walks a table of codings and
 * damage; the other stops a large expansion from the output side.
 */
#include "net/decode.h"

#include <gtest/gtest.h>

#include "support/fake_service.h"

namespace net {
namespace {

using testsupport::Compressed;

// A JSON text long enough that its compressed form spans several pieces when cut.
std::string Sample() {
  std::string text = "[0";
  for (int i = 1; i < 20000; ++i) {
    // The remainders run 7919, 5831, 3743 and so on, which leaves little repetition to compress.
    // The largest product, 19999 * 7919 = 158372081, still fits an int.
    text += ',';
    text += std::to_string(i * 7919 % 10007);
  }
  text += ']';
  return text;
}

struct Outcome {
  std::string decoded;
  std::string error;  // empty when the body decoded whole
};

// Feeds the body in pieces of `piece` bytes, then finishes.
Outcome Decode(std::string_view encoding, std::string_view body, size_t piece = 1000) {
  Outcome o;
  ContentDecoder decoder;
  if (!decoder.Start(encoding, o.error)) return o;
  const auto keep = [&](std::string_view bytes, std::string&) {
    o.decoded.append(bytes);
    return true;
  };
  for (size_t at = 0; at < body.size(); at += piece) {
    // What was decoded before the failure stays in the outcome next to the error.
    if (!decoder.Feed(body.substr(at, piece), keep, o.error)) return o;
  }
  // The returned bool can be dropped: a false result also sets o.error, which the cases compare.
  decoder.Finish(o.error);
  return o;
}

TEST(ContentDecoderTest, DecodesWholeBodiesAndFindsCutOrDamagedOnes) {
  const std::string text = Sample();
  const std::string gzip = Compressed(text, "gzip");
  const std::string deflate = Compressed(text, "deflate");
  std::string damaged = gzip;
  // XOR with a value other than zero is sure to change the byte, and the middle of the data is far
  // from the gzip header and trailer.
  damaged[damaged.size() / 2] ^= 0x55;
  struct Case {
    std::string name;
    // Codings stand in the order they were applied: "gzip, deflate" goes with a body gzipped first
    // and deflated second.
    std::string encoding;
    std::string body;
    size_t piece;
    std::string decoded;
    std::string error;
  } cases[] = {
      {"no coding", "", text, 1000, text, ""},
      {"identity", "identity", text, 1000, text, ""},
      {"gzip", "gzip", gzip, 1000, text, ""},
      {"gzip byte by byte", "gzip", gzip, 1, text, ""},
      {"gzip in one piece", "gzip", gzip, gzip.size(), text, ""},
      {"names in any case, with spaces", " X-GZip ", gzip, 1000, text, ""},
      {"deflate", "deflate", deflate, 1000, text, ""},
      {"applied twice", "gzip, deflate", Compressed(gzip, "deflate"), 1000, text, ""},
      {"identity among codings", "identity,gzip", gzip, 1000, text, ""},
      {"two gzip members", "gzip", gzip + Compressed("tail", "gzip"), 1000, text + "tail", ""},
      {"empty body", "gzip", "", 1000, "", ""},
      {"gzip cut short", "gzip", gzip.substr(0, gzip.size() / 2), 1000, "",
       "the answer's gzip data stops before its end"},
      {"gzip without its trailer", "gzip", gzip.substr(0, gzip.size() - 4), 1000, "",
       "the answer's gzip data stops before its end"},
      {"deflate cut short", "deflate", deflate.substr(0, deflate.size() - 1), 1000, "",
       "the answer's deflate data stops before its end"},
      {"outer coding whole, inner cut", "gzip, gzip", Compressed(gzip.substr(0, 100), "gzip"), 1000, "",
       "the answer's gzip data stops before its end"},
      {"damaged", "gzip", damaged, 1000, "", "the answer's gzip data is damaged"},
      {"not compressed at all", "gzip", text, 1000, "", "the answer's gzip data is damaged"},
      {"data after the deflate end", "deflate", deflate + "x", 1000, "",
       "the answer has data after the end of its deflate data"},
      {"brotli", "br", "anything", 1000, "", "the answer is encoded as br, which was not asked for"},
      {"zstd after gzip", "gzip, zstd", gzip, 1000, "", "the answer is encoded as zstd, which was not asked for"},
      {"compress", "compress", "anything", 1000, "", "the answer is encoded as compress, which was not asked for"},
  };
  for (const Case& c : cases) {
    const Outcome o = Decode(c.encoding, c.body, c.piece);
    EXPECT_EQ(o.error, c.error) << c.name;
    // A cut or damaged body may have given out a part before the error, so the decoded text is
    // compared just for bodies that should succeed.
    if (c.error.empty()) {
      EXPECT_TRUE(o.decoded == c.decoded) << c.name << ": " << o.decoded.size() << " bytes";
    }
  }
}

// A small body that unpacks to much: the output refuses it early, long before it is all unpacked.
TEST(ContentDecoderTest, RefusingOutputStopsABombEarly) {
  const std::string bomb = Compressed(std::string(16 << 20, '\0'), "gzip");
  ContentDecoder decoder;
  std::string error;
  ASSERT_TRUE(decoder.Start("gzip", error));
  size_t taken = 0;
  const auto limited = [&](std::string_view bytes, std::string& why) {
    taken += bytes.size();
    // The count includes the refused piece. Full 64 KiB pieces reach exactly 1 MiB after 16 and
    // pass; the 17th is refused, which gives the upper bound checked below.
    if (taken <= (1 << 20)) return true;
    why = "too large";
    return false;
  };
  EXPECT_FALSE(decoder.Feed(bomb, limited, error));
  EXPECT_EQ(error, "too large");
  EXPECT_LE(taken, (1u << 20) + (64u << 10));
}

}  // namespace
}  // namespace net
