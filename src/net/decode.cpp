#include "net/decode.h"

#include <zlib.h>

#include "net/shared_library.h"
#include "base/text.h"

namespace net {
namespace {

// The zlib functions the decoder uses; zlib is already mapped by then, as libcurl needs it.
struct ZlibApi {
  decltype(&inflateInit2_) init;
  decltype(&::inflate) run;
  decltype(&inflateReset) reset;
  decltype(&inflateEnd) end;
};

// The run's zlib, opened on first use; null, with the loader's text, when it cannot be.
const ZlibApi* Zlib(std::string& error) {
  static const std::string* failure = nullptr;
  static const ZlibApi* const api = [] {
    SharedLibrary lib("libz.so.1");
    ZlibApi table{};
    lib.Resolve(table.init, "inflateInit2_");
    lib.Resolve(table.run, "inflate");
    lib.Resolve(table.reset, "inflateReset");
    lib.Resolve(table.end, "inflateEnd");
    if (!lib.ok()) {
      failure = new std::string(lib.error());
      return static_cast<const ZlibApi*>(nullptr);
    }
    return static_cast<const ZlibApi*>(new ZlibApi(table));
  }();
  if (api == nullptr) error = "cannot decode the answer: " + *failure;
  return api;
}

constexpr size_t kPiece = 64 * 1024;

}  // namespace

// One compressed stream being inflated.
struct ContentDecoder::Stage {
  const ZlibApi* zlib = nullptr;
  std::string name;  // gzip or deflate, for messages
  bool gzip = false;
  z_stream z{};
  bool began = false;  // data arrived
  bool ended = false;  // the stream reached its end

  ~Stage() { zlib->end(&z); }
};

ContentDecoder::ContentDecoder() = default;
ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::Start(std::string_view content_encoding, std::string& error) {
  stages_.clear();
  std::vector<std::string> codings;
  while (!content_encoding.empty()) {
    const size_t comma = content_encoding.find(',');
    const std::string coding = base::LowerAscii(base::Trim(content_encoding.substr(0, comma), " \t\r\n"));
    content_encoding = comma == std::string_view::npos ? "" : content_encoding.substr(comma + 1);
    if (coding.empty() || coding == "identity") continue;
    if (coding != "gzip" && coding != "x-gzip" && coding != "deflate") {
      error = "the answer is encoded as " + coding + ", which was not asked for";
      return false;
    }
    codings.push_back(coding);
  }
  if (codings.empty()) return true;
  const ZlibApi* zlib = Zlib(error);
  if (zlib == nullptr) return false;
  // The coding applied last is undone first.
  for (auto coding = codings.rbegin(); coding != codings.rend(); ++coding) {
    auto stage = std::make_unique<Stage>();
    stage->zlib = zlib;
    stage->gzip = *coding != "deflate";
    stage->name = stage->gzip ? "gzip" : "deflate";
    if (zlib->init(&stage->z, stage->gzip ? 16 + MAX_WBITS : MAX_WBITS, ZLIB_VERSION,
                   static_cast<int>(sizeof(z_stream))) != Z_OK) {
      error = "cannot decode the answer's " + stage->name + " data";
      stages_.clear();
      return false;
    }
    stages_.push_back(std::move(stage));
  }
  return true;
}

bool ContentDecoder::Feed(std::string_view bytes, const DecodedBytes& out, std::string& error) {
  return FeedFrom(0, bytes, out, error);
}

bool ContentDecoder::FeedFrom(size_t index, std::string_view bytes, const DecodedBytes& out,
                              std::string& error) {
  if (index == stages_.size()) return bytes.empty() || out(bytes, error);
  Stage& stage = *stages_[index];
  z_stream& z = stage.z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  stage.began |= !bytes.empty();
  char piece[kPiece];
  for (;;) {
    if (stage.ended) {
      if (z.avail_in == 0) return true;
      // gzip data may hold several members one after the other.
      if (!stage.gzip || stage.zlib->reset(&z) != Z_OK) {
        error = "the answer has data after the end of its " + stage.name + " data";
        return false;
      }
      stage.ended = false;
    }
    z.next_out = reinterpret_cast<Bytef*>(piece);
    z.avail_out = kPiece;
    const int rc = stage.zlib->run(&z, Z_NO_FLUSH);
    const size_t produced = kPiece - z.avail_out;
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      error = "the answer's " + stage.name + " data is damaged";
      return false;
    }
    // zlib keeps pointers into the input, which the next stage's call leaves alone.
    if (produced > 0 && !FeedFrom(index + 1, std::string_view(piece, produced), out, error)) return false;
    if (rc == Z_STREAM_END) {
      stage.ended = true;
    } else if (z.avail_in == 0 && z.avail_out != 0) {
      return true;  // everything taken and given out; more input is needed
    } else if (rc == Z_BUF_ERROR) {
      return true;
    }
  }
}

bool ContentDecoder::Finish(std::string& error) const {
  for (const auto& stage : stages_) {
    if (stage->began && !stage->ended) {
      error = "the answer's " + stage->name + " data stops before its end";
      return false;
    }
  }
  return true;
}

}  // namespace net
