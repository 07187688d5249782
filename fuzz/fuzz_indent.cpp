// Indenting any bytes gives a defined layout, indenting that layout changes nothing, the layout
// with options spelled out as their defaults is the standard one (laid out by the general steps
// alone), the text fed in pieces and the text laid out in parts on two threads are laid out as
// the whole, whatever the scan level.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "json/indent.h"

#include "scan_level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string once = json::Indent(text);
  if (!SameAtPortableLevel([&] { return json::Indent(text); })) abort();
  if (!once.empty() && once.back() != '\n') abort();
  if (json::Indent(once) != once) abort();
  if (json::indent_internal::GeneralLayout(text) != once || json::Indent(text, json::IndentOptions{}) != once) abort();
  // On two threads, in parts of a few bytes to a few hundred.
  const size_t split_from = json::indent_internal::g_split_from, segment = json::indent_internal::g_segment;
  json::indent_internal::g_split_from = 0;
  json::indent_internal::g_segment = 1 + size % 37 + size / 16;
  const std::string parts = json::Indent(text);
  json::indent_internal::g_split_from = split_from;
  json::indent_internal::g_segment = segment;
  if (parts != once) abort();
  std::string streamed;
  json::IndentStream stream([&streamed](std::string_view piece) { streamed.append(piece); });
  // Pieces of a few bytes, longer for long texts so that feeding them stays cheap.
  const size_t first = size / 2, piece = 1 + size % 7 + size / 64;
  stream.Feed(text.substr(0, first));
  for (size_t at = first; at < size; at += piece) stream.Feed(text.substr(at, piece));
  stream.Finish();
  if (streamed != once) abort();
  return 0;
}
