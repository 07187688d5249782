/*
 * Words the notice for an unanswered request; no line end is added.
 */
#include "net/transport.h"

namespace net {

std::string NoResponseLine(std::string_view where, std::string_view error) {
  std::string line = "No response from ";
  line += where;
  line += ": ";
  line += error;
  return line;
}

}  // namespace net
