// Undoing the content codings of an answer's body. Compressed data carries its own end, so a
// body that stops short of it shows as cut even when the connection closed cleanly.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// Takes decoded bytes; returns false, with the error text set, to stop the decoding.
using DecodedBytes = std::function<bool(std::string_view bytes, std::string& error)>;

class ContentDecoder {
 public:
  ContentDecoder();
  ~ContentDecoder();
  ContentDecoder(const ContentDecoder&) = delete;
  ContentDecoder& operator=(const ContentDecoder&) = delete;

  // Prepares for the codings a Content-Encoding header lists, in the order they were applied:
  // gzip (or x-gzip), deflate (zlib data) and identity. False, with the error set, for any other,
  // since only gzip is asked for.
  bool Start(std::string_view content_encoding, std::string& error);
  // Decodes the next bytes of the body and hands the result to `out`, in pieces of at most
  // 64 KiB; false, with the error set, when the data is damaged or `out` refuses it.
  bool Feed(std::string_view bytes, const DecodedBytes& out, std::string& error);
  // Whether every compressed stream that began also ended; false, with the error set, when the
  // body stopped short of an end.
  bool Finish(std::string& error) const;

 private:
  struct Stage;
  bool FeedFrom(size_t stage, std::string_view bytes, const DecodedBytes& out, std::string& error);

  std::vector<std::unique_ptr<Stage>> stages_;  // in the order they undo the codings
};

}  // namespace net
