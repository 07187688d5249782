// tvane-sandbox: a local Terravane service over a SQLite file, for trying tvane and for
// testing scripts against it without an account.
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "service.h"

namespace {

constexpr char kUsage[] =
    "Usage: tvane-sandbox --db FILE [--listen 127.0.0.1:PORT] [--cert FILE --key FILE]\n"
    "                     [--release-version TEXT] [--keep-alive N]\n"
    "Serves the Terravane login, indexing and portal endpoints from the database FILE, which\n"
    "is created and seeded on first start. PORT 0 (the default) picks a free port; the\n"
    "address is printed once the service listens. With --cert and --key it speaks HTTPS.\n"
    "--keep-alive N lets one connection carry N requests before the service closes it\n"
    "(default 5).\n";

// After ParseOptions succeeds, `db` is set and `cert` and `key` are either both set or both empty,
// so main tests only `cert` to choose HTTPS.
struct Options {
  std::string db;
  std::string host = "127.0.0.1";
  int port = 0;
  std::string cert, key;
  std::string release_version = TVANE_VERSION;
  // Requests per kept-alive connection; 0 keeps the HTTP library's own limit.
  int keep_alive = 0;
};

// Reads the command line; false with a message on standard error when it is not usable.
bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Help is tested before the check for a value, because it is the one option that takes none.
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      std::exit(0);
    }
    if (i + 1 >= argc) {
      std::cerr << "tvane-sandbox: " << arg << " needs a value\n" << kUsage;
      return false;
    }
    // Steps over the value, so each pass of the loop uses up two arguments.
    std::string value = argv[++i];
    if (arg == "--db") {
      o->db = value;
    } else if (arg == "--listen") {
      // Splits at the last colon, so the host may contain colons itself: "::1:8080" gives host
      // "::1" and port 8080.
      size_t colon = value.rfind(':');
      if (colon == std::string::npos) {
        std::cerr << "tvane-sandbox: --listen takes HOST:PORT\n";
        return false;
      }
      o->host = value.substr(0, colon);
      try {
        o->port = std::stoi(value.substr(colon + 1));
      } catch (const std::exception&) {
        // Text that is no number, or one too large for int, becomes -1 and so fails the same range
        // check as a bad port.
        o->port = -1;
      }
      if (o->port < 0 || o->port > 65535) {
        std::cerr << "tvane-sandbox: bad port in --listen " << value << "\n";
        return false;
      }
    } else if (arg == "--cert") {
      o->cert = value;
    } else if (arg == "--key") {
      o->key = value;
    } else if (arg == "--release-version") {
      o->release_version = value;
    } else if (arg == "--keep-alive") {
      try {
        o->keep_alive = std::stoi(value);
      } catch (const std::exception&) {
        o->keep_alive = -1;
      }
      // Zero is refused here because in Options it means that the option was not given.
      if (o->keep_alive < 1) {
        std::cerr << "tvane-sandbox: --keep-alive takes a positive number of requests\n";
        return false;
      }
    } else {
      std::cerr << "tvane-sandbox: unknown option " << arg << "\n" << kUsage;
      return false;
    }
  }
  if (o->db.empty()) {
    std::cerr << "tvane-sandbox: --db FILE is required\n" << kUsage;
    return false;
  }
  if (o->cert.empty() != o->key.empty()) {
    std::cerr << "tvane-sandbox: --cert and --key go together\n";
    return false;
  }
  return true;
}

// Lets the signal handler, which gets only a signal number, reach the server. It does not own it;
// main does.
httplib::Server* g_server = nullptr;

// Stopping the server makes listen_after_bind return, so main ends normally and its objects are
// destroyed.
void Stop(int) {
  if (g_server) g_server->stop();
}

}  // namespace

// Returns 2 for an unusable command line, 1 when the database, certificate or address fails, and 0
// after a stop.
int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) return 2;

  std::string error;
  // Declared before the server so that it is destroyed after it; the request handler holds a
  // reference to it.
  auto service = sandbox::Service::Open(options.db, &error);
  if (!service) {
    std::cerr << "tvane-sandbox: cannot open " << options.db << ": " << error << "\n";
    return 1;
  }
  service->set_release_version(options.release_version);

  bool https = !options.cert.empty();
  std::unique_ptr<httplib::Server> server;
  if (https) {
    server = std::make_unique<httplib::SSLServer>(options.cert.c_str(), options.key.c_str());
  } else {
    server = std::make_unique<httplib::Server>();
  }
  // This is where a certificate or key that could not be loaded shows up, since the constructor
  // does not report it.
  if (!server->is_valid()) {
    std::cerr << "tvane-sandbox: cannot use the certificate " << options.cert << " and key "
              << options.key << "\n";
    return 1;
  }
  // Answers go out in more than one write; without this each waits for the client's delayed
  // acknowledgement of the previous one, some 40 ms a request on a kept-alive connection.
  server->set_tcp_nodelay(true);
  if (options.keep_alive > 0) server->set_keep_alive_max_count(options.keep_alive);
  // Passes the target on with its query string, and an absent Authorization header as "". The HTTP
  // library runs handlers on a thread pool, so several calls may be under way at once.
  auto handle = [&](const httplib::Request& req, httplib::Response& res) {
    sandbox::Reply reply = service->Handle(
        {req.method, req.target, req.get_header_value("Authorization"), req.body});
    res.status = reply.status;
    res.set_content(reply.body, reply.content_type.c_str());
  };
  // The pattern matches every path, which leaves routing and the answers for unknown paths to the
  // service.
  server->Get(".*", handle);
  server->Post(".*", handle);
  server->Patch(".*", handle);
  server->Delete(".*", handle);
  server->Put(".*", handle);

  int port = options.port;
  if (port == 0) {
    port = server->bind_to_any_port(options.host);
  } else if (!server->bind_to_port(options.host, port)) {
    // Gives both ways of binding the same failure value, as bind_to_any_port returns -1 itself.
    port = -1;
  }
  if (port < 0) {
    std::cerr << "tvane-sandbox: cannot listen on " << options.host << ":" << options.port << "\n";
    return 1;
  }
  g_server = server.get();
  std::signal(SIGINT, Stop);
  std::signal(SIGTERM, Stop);
  // Printed only after binding, when a freely picked port is known. The flush matters when stdout
  // is a pipe: the line would otherwise sit in the buffer while the next call blocks.
  std::printf("tvane-sandbox listening on %s://%s:%d\n", https ? "https" : "http",
              options.host.c_str(), port);
  std::fflush(stdout);
  server->listen_after_bind();
  return 0;
}
