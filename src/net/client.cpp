#include "net/client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <ostream>

#include "base/text.h"
#include "net/curl_api.h"
#include "net/decode.h"
#include "net/trust.h"
#include "net/url.h"

namespace net {
namespace {

// The blanks around header names and values.
constexpr std::string_view kHeaderBlanks = " \t\r\n";

const std::string* FindHeader(const Params& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (base::EqualsIgnoreCase(key, name)) return &value;
  }
  return nullptr;
}

void RemoveHeader(Params& headers, std::string_view name) {
  std::erase_if(headers, [&](const auto& h) { return base::EqualsIgnoreCase(h.first, name); });
}

// The first non-empty value among the named environment variables.
const char* Env(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

// The parts of a URL that decide where a request goes.
struct Origin {
  bool valid = false;
  std::string scheme;
  std::string host;
  std::string port;

  bool operator==(const Origin&) const = default;
  std::string HostAndPort() const { return host + ":" + port; }
};

Origin ParseOrigin(const CurlApi& api, const std::string& url) {
  Origin origin;
  CURLU* u = api.url();
  if (u == nullptr) return origin;
  if (api.url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (api.url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        api.url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        api.url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      origin = {true, scheme, host, port};
      origin.scheme = base::LowerAscii(origin.scheme);
      origin.host = base::LowerAscii(origin.host);
    }
    api.free(scheme);
    api.free(host);
    api.free(port);
  }
  api.url_cleanup(u);
  return origin;
}

// The address a Location gives, resolved against the address of the request that got it; "" when
// it cannot be used. libcurl's own resolution would remove dot segments from the path.
std::string ResolveLocation(const CurlApi& api, const std::string& base, const std::string& location) {
  std::string resolved;
  CURLU* u = api.url();
  if (u == nullptr) return resolved;
  const unsigned int flags = CURLU_PATH_AS_IS | CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE;
  char* text = nullptr;
  if (api.url_set(u, CURLUPART_URL, base.c_str(), CURLU_PATH_AS_IS) == CURLUE_OK &&
      api.url_set(u, CURLUPART_URL, location.c_str(), flags) == CURLUE_OK &&
      api.url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    resolved = text;
  }
  api.free(text);
  api.url_cleanup(u);
  return resolved;
}

// Whether the host (as a URL writes it) is this machine: localhost, 127.0.0.0/8 or ::1.
bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return host.size() > 2 && host.front() == '[' && host.back() == ']' &&
         inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6) == 1 &&
         IN6_IS_ADDR_LOOPBACK(&v6);
}

// The proxy for a URL, from HTTPS_PROXY or HTTP_PROXY by its scheme; loopback is never proxied.
std::string ProxyFor(const Origin& origin) {
  if (!origin.valid || IsLoopbackHost(origin.host)) return "";
  const char* proxy = origin.scheme == "https" ? Env({"HTTPS_PROXY", "https_proxy"})
                                               : Env({"HTTP_PROXY", "http_proxy"});
  return proxy != nullptr ? proxy : "";
}

// Whether NO_PROXY (or no_proxy) names the host, so that libcurl reaches it without the proxy.
bool NoProxyCovers(const std::string& host) {
  const char* list = Env({"NO_PROXY", "no_proxy"});
  return list != nullptr && NoProxyListNames(list, host);
}

// How the debug line names an HTTP version that CURLINFO_HTTP_VERSION gives.
std::string HttpVersionName(long version) {
  switch (version) {
    case CURL_HTTP_VERSION_1_0: return "HTTP/1.0";
    case CURL_HTTP_VERSION_1_1: return "HTTP/1.1";
    case CURL_HTTP_VERSION_2_0: return "HTTP/2";
    case CURL_HTTP_VERSION_3: return "HTTP/3";
    default: return "-";
  }
}

bool IsFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void WriteLine(std::ostream& out, const std::string& line) { WriteWhole(out, line + "\n"); }

// Replaces every occurrence of the secrets in a message that is about to be shown.
std::string Redact(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
      text.replace(at, secret.size(), "***");
    }
  }
  return text;
}

// The credential texts of a request's Authorization header: the whole value and what follows
// its scheme word.
std::vector<std::string> SecretsOf(const Params& headers) {
  std::vector<std::string> secrets;
  if (const std::string* auth = FindHeader(headers, "Authorization")) {
    std::string_view value = base::Trim(*auth, kHeaderBlanks);
    secrets.emplace_back(value);
    if (size_t space = value.find(' '); space != std::string_view::npos) {
      secrets.emplace_back(base::Trim(value.substr(space + 1), kHeaderBlanks));
    }
  }
  return secrets;
}

// Whether an Authorization header carries a credential: anything after its scheme word.
bool CarriesToken(const Params& headers) {
  const std::string* auth = FindHeader(headers, "Authorization");
  if (auth == nullptr) return false;
  const std::string_view value = base::Trim(*auth, kHeaderBlanks);
  const size_t space = value.find_first_of(" \t");
  return space != std::string_view::npos && !base::Trim(value.substr(space), kHeaderBlanks).empty();
}

// The first header whose name or value holds a byte that would end the header line on the wire
// (and start one of someone else's choosing); null when there is none.
const std::string* UnsafeHeader(const Params& headers) {
  for (const auto& [name, value] : headers) {
    for (const std::string* text : {&name, &value}) {
      if (text->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return &name;
    }
  }
  return nullptr;
}

// One request on the wire: each redirect followed makes a new hop.
struct Hop {
  std::string method;
  std::string url;
  Params headers;
  std::optional<std::string> body;
  bool body_holds_password = false;
};

// The environment's choice of trusted certificates and the system's own store as libcurl was
// built to find it. TVANE_SYSTEM_CA_FILE stands in for the system's bundle, for tests.
TrustSources TrustSourcesOf(const CurlApi& api, CURL* handle) {
  const auto value = [](const char* text) { return std::string(text != nullptr ? text : ""); };
  const char* system_file = nullptr;
  const char* system_dir = nullptr;
  api.easy_getinfo(handle, CURLINFO_CAINFO, &system_file);
  api.easy_getinfo(handle, CURLINFO_CAPATH, &system_dir);
  if (const char* stand_in = Env({"TVANE_SYSTEM_CA_FILE"})) system_file = stand_in;
  return {value(Env({"SSL_CERT_FILE"})), value(Env({"SSL_CERT_DIR"})), value(system_file), value(system_dir)};
}

class HeaderList {
 public:
  explicit HeaderList(const CurlApi& api) : api(api) {}
  ~HeaderList() { api.slist_free_all(list_); }
  void Add(const std::string& line) { list_ = api.slist_append(list_, line.c_str()); }
  curl_slist* get() const { return list_; }

 private:
  const CurlApi& api;
  curl_slist* list_ = nullptr;
};

// The header lines of a hop: its own headers, the client's default identification, Accept
// derived from a JSON Content-Type, and blanks that stop libcurl from adding headers of its own.
void FillHeaders(const Params& headers, HeaderList& list) {
  for (const auto& [name, raw_value] : headers) {
    std::string_view value = base::Trim(raw_value, kHeaderBlanks);
    // libcurl sends "Name;" as a header with an empty value; "Name:" would remove it.
    list.Add(value.empty() ? name + ";" : name + ": " + std::string(value));
  }
  if (FindHeader(headers, "User-Agent") == nullptr) {
    list.Add("User-Agent: " + DefaultClientAgent());
  }
  const std::string* content_type = FindHeader(headers, "Content-Type");
  if (FindHeader(headers, "Accept") == nullptr) {
    if (content_type != nullptr && IsJsonContentType(*content_type)) {
      list.Add("Accept: " + std::string(base::Trim(*content_type, kHeaderBlanks)));
    } else {
      list.Add("Accept:");
    }
  }
  if (content_type == nullptr) list.Add("Content-Type:");
  list.Add("Expect:");
  // Asked for here rather than through libcurl, which would decode the answer itself and let
  // a compressed body that stops short of its end pass as whole.
  list.Add("Accept-Encoding: gzip");
}

}  // namespace

struct Client::Impl {
  ClientSettings settings;
  const CurlApi* curl = nullptr;  // null when libcurl could not be loaded
  // What the hops of this client share: connections, name lookups, TLS sessions and cookies.
  CURLSH* share = nullptr;
  CURL* handle = nullptr;  // the easy handle of the hop in progress
  char error_buffer[CURL_ERROR_SIZE] = {};
  bool hop_is_tls = false;
  std::vector<curl_socket_t> sockets;
  std::optional<std::chrono::steady_clock::time_point> tcp_connected_at;
  bool tls_timed_out = false;
  bool clear_cookies = false;
  // Where the body of the hop in progress goes: the request's sink once the answer is known to
  // be the final one, else `memory`.
  const BodySink* sink = nullptr;
  std::string* memory = nullptr;
  bool body_started = false;
  bool body_to_sink = false;
  std::string body_error;  // why the body could not be taken
  // From the headers of the answer in progress.
  std::string location;  // the first Location, as sent
  std::string content_encoding;
  ContentDecoder decoder;
  // The hop's traffic: when bytes last came or went, and how many had by then.
  std::chrono::steady_clock::time_point last_activity;
  curl_off_t bytes_moved = 0;
  bool stalled = false;
  int requests_started = 0;  // times libcurl set out to send the hop's request
  std::optional<TrustStore> trust;  // chosen on the first hop
  // How the last hop went on the wire, for the debug line and the hints.
  struct HopFigures {
    CURLcode code = CURLE_OK;
    long http_version = 0;  // CURL_HTTP_VERSION_*, 0 when no answer came
    curl_off_t bytes = 0;   // received, as on the wire
    curl_off_t microseconds = 0;
    long new_connections = 0;
    std::string proxy;  // the proxy the hop was meant to go through, "" for none
  } figures;

  // Keeps the sockets libcurl opens for a hop, to see when one of them has connected. A program
  // this one starts (a viewer) does not inherit them, which would keep the connections open.
  static int NoteSocket(void* self, curl_socket_t fd, curlsocktype) {
    static_cast<Impl*>(self)->sockets.push_back(fd);
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    return CURL_SOCKOPT_OK;
  }

  // libcurl sends a request again on a new connection when the connection it reused closed
  // before an answer came, whatever the method. The server may well have acted on the first
  // copy, so a second one is never sent: the hop ends as one without response.
  static int BeforeRequest(void* self, char*, char*, int, int) {
    auto* impl = static_cast<Impl*>(self);
    return ++impl->requests_started == 1 ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
  }

  // Ends a transfer in which nothing has come or gone for the stall limit, and one whose TLS
  // handshake has taken longer than allowed. libcurl's connection timeout covers the TCP
  // connection and the handshake together, so the handshake is timed from the moment one of
  // the hop's sockets has a peer.
  static int Progress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto* impl = static_cast<Impl*>(self);
    const CurlApi& api = *impl->curl;
    const auto now = std::chrono::steady_clock::now();
    if (downloaded + uploaded != impl->bytes_moved) {
      impl->bytes_moved = downloaded + uploaded;
      impl->last_activity = now;
    } else if (now - impl->last_activity > impl->settings.stall_limit) {
      impl->stalled = true;
      return 1;
    }
    curl_off_t handshaken = 0;
    curl_off_t pretransfer = 0;
    api.easy_getinfo(impl->handle, CURLINFO_APPCONNECT_TIME_T, &handshaken);
    api.easy_getinfo(impl->handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (!impl->hop_is_tls || handshaken != 0 || pretransfer != 0) return 0;
    if (!impl->tcp_connected_at) {
      for (curl_socket_t fd : impl->sockets) {
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0) {
          impl->tcp_connected_at = now;
        }
      }
      return 0;
    }
    if (now - *impl->tcp_connected_at > impl->settings.tls_handshake_timeout) {
      impl->tls_timed_out = true;
      return 1;
    }
    return 0;
  }

  // Notes what the body's handling needs from the headers of the answer in progress; a status
  // line starts a new answer (after an interim one, or through a proxy).
  static size_t TakeHeader(char* data, size_t size, size_t count, void* self) {
    auto* impl = static_cast<Impl*>(self);
    impl->last_activity = std::chrono::steady_clock::now();
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      impl->location.clear();
      impl->content_encoding.clear();
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
      const std::string_view name = base::Trim(line.substr(0, colon), kHeaderBlanks);
      const std::string_view value = base::Trim(line.substr(colon + 1), kHeaderBlanks);
      if (base::EqualsIgnoreCase(name, "Location")) {
        if (impl->location.empty()) impl->location = value;
      } else if (base::EqualsIgnoreCase(name, "Content-Encoding")) {
        if (!impl->content_encoding.empty()) impl->content_encoding += ',';
        impl->content_encoding += value;
      }
    }
    return size * count;
  }

  static size_t TakeBody(char* data, size_t size, size_t count, void* self) {
    auto* impl = static_cast<Impl*>(self);
    impl->last_activity = std::chrono::steady_clock::now();
    if (!impl->body_started && !impl->StartBody()) return 0;
    const auto deliver = [impl](std::string_view bytes, std::string& error) { return impl->Deliver(bytes, error); };
    return impl->decoder.Feed(std::string_view(data, size * count), deliver, impl->body_error) ? size * count : 0;
  }

  // Decides where the body goes once the answer's headers are in. The body of a redirect that
  // may be followed waits in memory: it is the answer only when the redirect is not followed.
  bool StartBody() {
    body_started = true;
    long status = 0;
    curl->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    body_to_sink = sink != nullptr && *sink && !(IsFollowedRedirect(status) && !location.empty());
    return decoder.Start(content_encoding, body_error);
  }

  // Takes decoded bytes of the body.
  bool Deliver(std::string_view bytes, std::string& error) {
    if (body_to_sink) return (*sink)(bytes, error);
    if (bytes.size() > settings.max_answer_bytes - std::min(settings.max_answer_bytes, memory->size())) {
      error = "the answer is larger than " + std::to_string(settings.max_answer_bytes >> 20) +
              " MB (TVANE_MAX_ANSWER_MB)";
      return false;
    }
    memory->append(bytes);
    return true;
  }

  // Sends one hop and reads its whole answer; on a transport failure returns the error text.
  // The answer's status and content type are set whenever its headers arrived.
  std::optional<std::string> Perform(const Hop& hop, const Origin& origin, const BodySink& body_sink,
                                     Response& res, std::string& redirect) {
    const CurlApi& api = *curl;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(api.easy_init(), api.easy_cleanup);
    if (!easy) return "could not create an HTTP request";
    handle = easy.get();
    api.easy_setopt(handle, CURLOPT_SHARE, share);
    api.easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    if (clear_cookies) {
      api.easy_setopt(handle, CURLOPT_COOKIELIST, "ALL");
      clear_cookies = false;
    }
    error_buffer[0] = '\0';
    tls_timed_out = false;
    hop_is_tls = origin.scheme == "https";
    sockets.clear();
    tcp_connected_at.reset();
    api.easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    api.easy_setopt(handle, CURLOPT_URL, hop.url.c_str());
    // libcurl would resolve "/./" and "/../" in the path, here and in the redirect address it
    // works out; the path goes as it was built.
    api.easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    api.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    api.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings.connect_timeout.count()));
    api.easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    api.easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, static_cast<long>(settings.keep_alive.count()));
    api.easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, static_cast<long>(settings.keep_alive.count()));
    api.easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    api.easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    api.easy_setopt(handle, CURLOPT_MAXAGE_CONN, static_cast<long>(settings.max_idle.count()));
    const std::string proxy = ProxyFor(origin);
    api.easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    if (const char* no_proxy = Env({"NO_PROXY", "no_proxy"})) {
      api.easy_setopt(handle, CURLOPT_NOPROXY, no_proxy);
    }
    if (!trust) trust = ChooseTrust(TrustSourcesOf(api, handle));
    if (trust->file) {
      api.easy_setopt(handle, CURLOPT_CAINFO, trust->file->empty() ? nullptr : trust->file->c_str());
    }
    if (trust->dir) api.easy_setopt(handle, CURLOPT_CAPATH, trust->dir->c_str());
    api.easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    api.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Impl::Progress);
    api.easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    api.easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, &Impl::NoteSocket);
    api.easy_setopt(handle, CURLOPT_SOCKOPTDATA, this);
    sink = &body_sink;
    memory = &res.body;
    body_started = false;
    body_error.clear();
    location.clear();
    content_encoding.clear();
    decoder.Start("", body_error);
    last_activity = std::chrono::steady_clock::now();
    bytes_moved = 0;
    stalled = false;
    requests_started = 0;
    api.easy_setopt(handle, CURLOPT_PREREQFUNCTION, &Impl::BeforeRequest);
    api.easy_setopt(handle, CURLOPT_PREREQDATA, this);
    api.easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Impl::TakeHeader);
    api.easy_setopt(handle, CURLOPT_HEADERDATA, this);
    api.easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Impl::TakeBody);
    api.easy_setopt(handle, CURLOPT_WRITEDATA, this);

    // A body goes with every method but GET and HEAD; POST and PATCH without one still announce
    // an empty body, as HTTP clients commonly do.
    const bool bodiless = hop.method == "GET" || hop.method == "HEAD";
    if (hop.method == "GET") {
      api.easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (hop.method == "HEAD") {
      api.easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (hop.body || hop.method == "POST" || hop.method == "PATCH" || hop.method == "PUT") {
      static const std::string kNoBody;
      const std::string& body = hop.body ? *hop.body : kNoBody;
      api.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      api.easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    }
    if (!bodiless && hop.method != "POST") {
      api.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    }
    HeaderList headers(api);
    FillHeaders(hop.headers, headers);
    api.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode rc = api.easy_perform(handle);
    figures = {.code = rc, .proxy = proxy.empty() || NoProxyCovers(origin.host) ? "" : proxy};
    api.easy_getinfo(handle, CURLINFO_HTTP_VERSION, &figures.http_version);
    api.easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &figures.bytes);
    api.easy_getinfo(handle, CURLINFO_TOTAL_TIME_T, &figures.microseconds);
    api.easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &figures.new_connections);
    api.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &res.status);
    const char* content_type = nullptr;
    api.easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &content_type);
    res.content_type = content_type != nullptr ? content_type : "";
    if (rc != CURLE_OK) {
      if (!body_error.empty()) return body_error;
      if (tls_timed_out) return "TLS handshake timeout";
      if (stalled) {
        const auto seconds = settings.stall_limit.count();
        return "nothing arrived for " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
               " (TVANE_STALL_SECONDS)";
      }
      // The request went out and the connection closed with nothing back: said the same way on a
      // new connection (where libcurl finds nothing came) as on a reused one (where it would have
      // sent the request again).
      if (rc == CURLE_GOT_NOTHING || requests_started > 1) {
        return "the connection closed before an answer came; the request is not sent again";
      }
      return error_buffer[0] != '\0' ? std::string(error_buffer) : api.easy_strerror(rc);
    }
    if (!decoder.Finish(body_error)) return body_error;
    res.received = true;
    if (IsFollowedRedirect(res.status) && !location.empty()) redirect = ResolveLocation(api, hop.url, location);
    return std::nullopt;
  }

  std::ostream& Diagnostics(std::ostream& report) const {
    return settings.diagnostics != nullptr ? *settings.diagnostics : report;
  }

  // The debug line of the hop just performed: the status of its answer ("-" when none came), and
  // `error` when the answer did not arrive whole.
  void LogHop(const Hop& hop, const Response& res, const std::optional<std::string>& error,
              const std::vector<std::string>& secrets, std::ostream& report) const {
    if (!settings.debug_log) return;
    std::string line = "tvane: " + hop.method + " " + ShownAddress(hop.url) + " " + HttpVersionName(figures.http_version);
    line += " " + (res.status == 0 ? std::string("-") : std::to_string(res.status));
    line += " " + std::to_string(figures.bytes) + " bytes " + std::to_string(figures.microseconds / 1000) + " ms ";
    line += requests_started == 0 ? "no connection" : figures.new_connections == 0 ? "reused connection" : "new connection";
    if (error) line += ": " + *error;
    WriteLine(report, Redact(line, secrets));
  }

  // What the user's settings may have to do with the failure of the hop just performed.
  void HintAfterFailure(std::ostream& report) const {
    switch (figures.code) {
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_ISSUER_ERROR:
        WriteLine(report, "Hint: SSL_CERT_FILE (a file) or SSL_CERT_DIR (a folder) choose the trusted certificates");
        return;
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_PROXY:
      case CURLE_COULDNT_CONNECT:
      case CURLE_OPERATION_TIMEDOUT:
        if (!figures.proxy.empty()) {
          WriteLine(report, "Hint: the request went through the proxy " + ShownAddress(figures.proxy) +
                                " (HTTPS_PROXY, HTTP_PROXY; NO_PROXY lists the hosts reached without it)");
        }
        return;
      default:
        return;
    }
  }
};

namespace {

// A positive whole number from the environment, at most `most`; `otherwise` when the variable is
// unset or holds anything else.
uint64_t PositiveFromEnvironment(const char* name, uint64_t most, uint64_t otherwise) {
  const char* text = Env({name});
  if (text == nullptr) return otherwise;
  const std::string_view digits(text);
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (end != digits.data() + digits.size()) return otherwise;
  if (ec == std::errc::result_out_of_range) return most;
  if (ec != std::errc() || value == 0) return otherwise;
  return std::min(value, most);
}

}  // namespace

std::chrono::seconds StallLimitFromEnvironment() {
  // Capped so that the limit still counts in nanoseconds.
  return std::chrono::seconds(PositiveFromEnvironment("TVANE_STALL_SECONDS", uint64_t{1} << 32, 300));
}

uint64_t MaxAnswerBytesFromEnvironment() {
  return PositiveFromEnvironment("TVANE_MAX_ANSWER_MB", uint64_t{1} << 40, 2048) << 20;
}

bool DebugLogFromEnvironment() {
  const char* value = Env({"TVANE_DEBUG"});
  return value != nullptr && std::string_view(value) == "1";
}

void WriteWhole(std::ostream& out, std::string_view text) {
  static std::mutex writing;
  const std::lock_guard<std::mutex> lock(writing);
  out << text << std::flush;
}

std::string ShownAddress(std::string_view address) {
  // The authority runs from after "://" (or the start, for a proxy given without a scheme) to the
  // first "/", "?" or "#"; the credentials end at its last "@".
  const size_t scheme_end = address.find("://");
  const size_t start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const size_t end = std::min(address.find_first_of("/?#", start), address.size());
  const size_t at = address.substr(start, end - start).rfind('@');
  const size_t host = at == std::string_view::npos ? start : start + at + 1;
  std::string shown;
  for (const std::string_view part : {address.substr(0, start), address.substr(host)}) {
    for (const char c : part) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7f) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        shown += '%';
        shown += kHex[byte >> 4];
        shown += kHex[byte & 15];
      } else {
        shown += c;
      }
    }
  }
  return shown;
}

bool FreshConnectionsFromEnvironment() {
  const char* value = Env({"TVANE_FRESH_CONNECTIONS"});
  return value != nullptr && std::string_view(value) == "1";
}

Client::Client(ClientSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = settings;
  impl_->curl = Curl().api;
  if (impl_->curl == nullptr) return;
  const CurlApi& api = *impl_->curl;
  impl_->share = api.share_init();
  if (impl_->share != nullptr) {
    for (curl_lock_data data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS,
                                CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_COOKIE}) {
      api.share_setopt(impl_->share, CURLSHOPT_SHARE, data);
    }
  }
}

Client::~Client() {
  if (impl_->share != nullptr) impl_->curl->share_cleanup(impl_->share);
}

Response Client::Send(const Request& r, std::ostream& report) {
  Hop hop{r.method, BuildUrl(r), r.headers, r.method == "GET" ? std::nullopt : r.body,
          r.body_holds_password && r.method != "GET"};
  const std::vector<std::string> secrets = SecretsOf(r.headers);
  Origin origin;
  const auto fail = [&](Response res, const std::string& error) {
    res.received = false;
    res.body.clear();
    res.error = Redact(error, secrets);
    const std::string where = origin.valid ? origin.HostAndPort() : ShownAddress(hop.url);
    report << NoResponseLine(where, res.error) << std::endl;
    return res;
  };
  // Nothing goes out: one line says why, and the caller goes on as without response.
  const auto refuse = [&](const std::string& why) {
    Response res;
    res.error = why;
    report << "Not sending to " << origin.HostAndPort() << ": " << why << std::endl;
    return res;
  };
  // An answer that is the result: a body still held in memory goes to the sink, if there is one.
  const auto result = [&](Response res) {
    if (!r.body_sink || res.body.empty()) return res;
    std::string error;
    if (!r.body_sink(res.body, error)) return fail(std::move(res), error);
    res.body.clear();
    return res;
  };
  if (!IsAbsoluteHttpUrl(r.base)) {
    Response res;
    res.error = (r.base_name.empty() ? std::string("the service address") : r.base_name) +
                " is not an absolute http or https URL";
    report << res.error << "; nothing is sent to it" << std::endl;
    return res;
  }
  if (impl_->curl == nullptr) return fail({}, Curl().error);
  const CurlApi& api = *impl_->curl;
  origin = ParseOrigin(api, hop.url);
  if (!origin.valid) return fail({}, "the address cannot be used");
  if (const std::string* name = UnsafeHeader(hop.headers)) {
    return refuse("the " + *name + " header holds a line break or NUL byte");
  }
  if (impl_->share == nullptr) return fail({}, "could not create an HTTP client");
  // Cookies live for one call: those set by an answer reach its redirects, and no later call.
  impl_->clear_cookies = true;

  for (int redirects = 0;; ++redirects) {
    if (origin.scheme == "http" && !IsLoopbackHost(origin.host)) {
      if (hop.body_holds_password) return refuse("a password goes over plain HTTP only to a loopback address");
      if (CarriesToken(hop.headers)) return refuse("the token goes over plain HTTP only to a loopback address");
    }
    Response res;
    std::string location;
    const std::optional<std::string> error = impl_->Perform(hop, origin, r.body_sink, res, location);
    impl_->LogHop(hop, res, error, secrets, impl_->Diagnostics(report));
    if (error) {
      Response failed = fail(std::move(res), *error);
      impl_->HintAfterFailure(impl_->Diagnostics(report));
      return failed;
    }
    if (!IsFollowedRedirect(res.status) || location.empty()) return result(std::move(res));
    if (redirects >= impl_->settings.max_redirects) {
      return fail(std::move(res), "stopped after " + std::to_string(redirects) + " redirects");
    }
    const Origin target = ParseOrigin(api, location);
    const bool to_get = (res.status == 301 || res.status == 302 || res.status == 303) && hop.method != "GET" &&
                        hop.method != "HEAD";
    std::string refusal;
    if (!target.valid || !(target.scheme == "https" || (target.scheme == "http" && origin.scheme == "http"))) {
      refusal = target.valid ? target.scheme + "://" + target.HostAndPort() : "an unusable address";
    } else if (!(target == origin) && hop.body && !to_get) {
      // Only this origin was meant to get the body (a password, say).
      refusal = target.scheme + "://" + target.HostAndPort() + ": the request has a body";
    }
    if (!refusal.empty()) {
      report << "Not following a redirect from " << origin.scheme << "://" << origin.HostAndPort() << " to "
             << refusal << std::endl;
      return result(std::move(res));
    }
    // The token stays with the host, port and scheme it was given for.
    if (!(target == origin)) RemoveHeader(hop.headers, "Authorization");
    if (to_get) {
      hop.method = "GET";
      hop.body.reset();
      hop.body_holds_password = false;
    }
    hop.url = location;
    origin = target;
  }
}

CurlTransport::CurlTransport(bool fresh_connections, ClientSettings settings)
    : fresh_connections_(fresh_connections), settings_(settings) {}

CurlTransport::~CurlTransport() = default;

std::unique_ptr<Transport> CurlTransport::Alongside() {
  Curl();
  auto alongside = std::make_unique<CurlTransport>(fresh_connections_, settings_);
  alongside->token_hint_given_ = token_hint_given_;  // once per run, whichever transport sees it
  return alongside;
}

Response CurlTransport::Send(const Request& r, std::ostream& report) {
  Response res;
  if (fresh_connections_) {
    res = Client(settings_).Send(r, report);
  } else {
    if (!client_) client_ = std::make_unique<Client>(settings_);
    res = client_->Send(r, report);
  }
  // The login request carries no token; its refusal says the password was wrong.
  if ((res.status == 401 || res.status == 403) && FindHeader(r.headers, "Authorization") != nullptr &&
      !token_hint_given_->exchange(true)) {
    WriteLine(settings_.diagnostics != nullptr ? *settings_.diagnostics : report,
              "Hint: the service refused the token: run `tvane login`");
  }
  return res;
}

}  // namespace net
