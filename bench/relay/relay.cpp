// tvane-relay: a TCP relay on loopback that delays each direction by a fixed time, so that a
// program on this machine sees a service as far away as a given round trip.
//
//   tvane-relay --target 127.0.0.1:PORT --delay MS [--listen 127.0.0.1:0] [--max-seconds N]
//
// Every accepted connection is joined to a new connection to the target. Bytes read from either
// side are written to the other side MS milliseconds later (half the round trip each way), in the
// order they came; an end of stream is passed on the same way. A new connection's first bytes
// toward the target also wait one more round trip, the time TCP's own handshake takes over such
// a distance. Prints "tvane-relay listening on HOST:PORT" once it listens, and stops by itself
// after --max-seconds (default 3600). Only loopback addresses are accepted, for either side.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes on their way, or the end of the stream when `data` is empty.
struct Piece {
  Clock::time_point due;
  std::string data;
  size_t written = 0;
};

// One direction of a joined pair: from `from` to `to`.
struct Flow {
  int from = -1;
  int to = -1;
  std::deque<Piece> pending;
  bool read_done = false;   // the end of the stream came (or reading failed)
  bool write_done = false;  // the end was passed on
};

struct Pair {
  int client = -1;
  int target = -1;
  Flow up;    // client to target
  Flow down;  // target to client
  Clock::time_point first_bytes_not_before;
  bool broken = false;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "tvane-relay: %s\n", what.c_str());
  std::exit(2);
}

// "HOST:PORT" with a loopback IPv4 address.
sockaddr_in LoopbackAddress(const std::string& text) {
  const size_t colon = text.rfind(':');
  sockaddr_in address{};
  address.sin_family = AF_INET;
  char* end = nullptr;
  const long port = colon == std::string::npos ? -1 : std::strtol(text.c_str() + colon + 1, &end, 10);
  if (colon == std::string::npos || *end != '\0' || port < 0 || port > 65535 ||
      inet_pton(AF_INET, text.substr(0, colon).c_str(), &address.sin_addr) != 1) {
    Fail("not an address HOST:PORT: " + text);
  }
  if ((ntohl(address.sin_addr.s_addr) >> 24) != 127) Fail("not a loopback address: " + text);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

void Tune(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads what `flow.from` has, to be delivered `delay` from now (and not before `not_before`).
void ReadInto(Flow& flow, Clock::duration delay, Clock::time_point not_before, bool& broken) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(flow.from, buffer, sizeof buffer);
    if (n > 0) {
      const Clock::time_point due = std::max(Clock::now(), not_before) + delay;
      flow.pending.push_back({due, std::string(buffer, static_cast<size_t>(n))});
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) broken = true;  // a reset: the other side is reset too, at once
    flow.read_done = true;
    flow.pending.push_back({std::max(Clock::now(), not_before) + delay, std::string()});
    return;
  }
}

// Writes the pieces that are due, in order; passes the end on once it is due.
void WriteDue(Flow& flow, bool& broken) {
  const Clock::time_point now = Clock::now();
  while (!flow.pending.empty() && flow.pending.front().due <= now) {
    Piece& piece = flow.pending.front();
    if (piece.data.empty()) {
      shutdown(flow.to, SHUT_WR);
      flow.write_done = true;
      flow.pending.pop_front();
      continue;
    }
    const ssize_t n = write(flow.to, piece.data.data() + piece.written, piece.data.size() - piece.written);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      broken = true;
      return;
    }
    piece.written += static_cast<size_t>(n);
    if (piece.written == piece.data.size()) flow.pending.pop_front();
  }
}

bool WaitsToWrite(const Flow& flow) {
  return !flow.pending.empty() && flow.pending.front().due <= Clock::now() && !flow.pending.front().data.empty();
}

void Close(Pair& pair) {
  // A broken pair is reset rather than closed in order, as the side that broke was.
  if (pair.broken) {
    const linger reset{1, 0};
    setsockopt(pair.client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    setsockopt(pair.target, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  close(pair.client);
  close(pair.target);
}

}  // namespace

int main(int argc, char** argv) {
  std::string listen_text = "127.0.0.1:0";
  std::string target_text;
  long delay_ms = -1;
  long max_seconds = 3600;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--listen") {
      listen_text = argv[i + 1];
    } else if (flag == "--target") {
      target_text = argv[i + 1];
    } else if (flag == "--delay") {
      delay_ms = std::strtol(argv[i + 1], nullptr, 10);
    } else if (flag == "--max-seconds") {
      max_seconds = std::strtol(argv[i + 1], nullptr, 10);
    } else {
      Fail("unknown flag " + flag);
    }
  }
  if (argc % 2 != 1 || target_text.empty() || delay_ms < 0 || max_seconds <= 0) {
    Fail("usage: tvane-relay --target 127.0.0.1:PORT --delay MS [--listen 127.0.0.1:0] [--max-seconds N]");
  }
  signal(SIGPIPE, SIG_IGN);
  const sockaddr_in listen_address = LoopbackAddress(listen_text);
  const sockaddr_in target_address = LoopbackAddress(target_text);
  const Clock::duration delay = std::chrono::milliseconds(delay_ms);

  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(listener, reinterpret_cast<const sockaddr*>(&listen_address), sizeof listen_address) != 0 ||
      listen(listener, 128) != 0) {
    Fail("cannot listen on " + listen_text + ": " + std::strerror(errno));
  }
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &size);
  char host[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &bound.sin_addr, host, sizeof host);
  std::printf("tvane-relay listening on %s:%u\n", host, ntohs(bound.sin_port));
  std::fflush(stdout);

  const Clock::time_point stop_at = Clock::now() + std::chrono::seconds(max_seconds);
  std::list<Pair> pairs;
  while (Clock::now() < stop_at) {
    // What to wait for: new connections, bytes to read, room to write what is due; and the
    // moment the next piece falls due.
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    const Clock::time_point now = Clock::now();
    Clock::time_point wake = stop_at;
    for (Pair& pair : pairs) {
      for (Flow* flow : {&pair.up, &pair.down}) {
        if (!flow->read_done) fds.push_back({flow->from, POLLIN, 0});
        if (WaitsToWrite(*flow)) fds.push_back({flow->to, POLLOUT, 0});
        if (!flow->pending.empty() && flow->pending.front().due > now) wake = std::min(wake, flow->pending.front().due);
      }
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    if (poll(fds.data(), fds.size(), static_cast<int>(std::max<long>(0, wait))) < 0 && errno != EINTR) {
      Fail(std::string("poll: ") + std::strerror(errno));
    }

    if (fds[0].revents & POLLIN) {
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        const int target = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(target, reinterpret_cast<const sockaddr*>(&target_address), sizeof target_address) != 0) {
          close(target);
          close(client);
        } else {
          Tune(client);
          Tune(target);
          Pair& pair = pairs.emplace_back();
          pair.client = client;
          pair.target = target;
          pair.up.from = client;
          pair.up.to = target;
          pair.down.from = target;
          pair.down.to = client;
          // The client's connect returned at once; over the distance it would have taken a round trip.
          pair.first_bytes_not_before = Clock::now() + 2 * delay;
        }
      }
    }
    for (auto it = pairs.begin(); it != pairs.end();) {
      Pair& pair = *it;
      if (!pair.up.read_done) ReadInto(pair.up, delay, pair.first_bytes_not_before, pair.broken);
      if (!pair.down.read_done) ReadInto(pair.down, delay, Clock::time_point(), pair.broken);
      WriteDue(pair.up, pair.broken);
      WriteDue(pair.down, pair.broken);
      if (pair.broken || (pair.up.write_done && pair.down.write_done)) {
        Close(pair);
        it = pairs.erase(it);
      } else {
        ++it;
      }
    }
  }
  return 0;
}
