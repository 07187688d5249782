#include "json/block_cursor.h"

#include <algorithm>
#include <cstring>

namespace json {

BlockCursor::BlockCursor(std::string_view s, size_t from)
    : origin_(reinterpret_cast<uintptr_t>(s.data() + from) & ~uintptr_t{63}),
      begin_(s.data() + from),
      end_(s.data() + s.size()) {
  blocks_ = (reinterpret_cast<uintptr_t>(end_) - origin_ + 63) / 64;
}

void BlockCursor::Fill(size_t block) {
  if (block < first_) {
    // Asked to go back: the classes are worked out again from the start.
    first_ = count_ = 0;
    next_size_ = 4;
    state_ = scan_internal::ClassifyState();
  }
  const uintptr_t begin = reinterpret_cast<uintptr_t>(begin_);
  const uintptr_t end = reinterpret_cast<uintptr_t>(end_);
  while (block >= first_ + count_) {
    first_ += count_;
    const size_t n = std::min(next_size_, blocks_ - first_);
    next_size_ = std::min(2 * next_size_, scan_internal::kWindow);
    count_ = 0;
    if (quit_ != nullptr && quit_->load(std::memory_order_relaxed)) {
      std::fill_n(masks_.quotes, n, ~uint64_t{0});
      std::fill_n(masks_.inside, n, uint64_t{0});
      std::fill_n(masks_.opens, n, uint64_t{0});
      std::fill_n(masks_.closes, n, uint64_t{0});
      std::fill_n(masks_.stray, n, ~uint64_t{0});
      count_ = n;
      continue;
    }
    while (count_ < n) {
      const size_t b = first_ + count_;
      const uintptr_t line = origin_ + b * 64;
      if (line < begin || line + 64 > end) {
        // A block that holds bytes before s[from] or runs past the text is read from a copy in
        // which those bytes are spaces, which mean nothing to the walk.
        char pad[64];
        std::memset(pad, ' ', sizeof pad);
        const uintptr_t from = std::max(line, begin);
        const uintptr_t to = std::min(line + 64, end);
        std::memcpy(pad + (from - line), reinterpret_cast<const char*>(from), to - from);
        scan_internal::g_cursor->classify(pad, 1, &state_, &masks_, count_);
        ++count_;
        continue;
      }
      // Whole blocks, up to the window's end or the last block when it runs past the text.
      size_t run = n - count_;
      if ((end & 63) != 0) run = std::min(run, blocks_ - 1 - b);
      scan_internal::g_cursor->classify(reinterpret_cast<const char*>(line), run, &state_, &masks_, count_);
      count_ += run;
    }
  }
}

const char* BlockCursor::Close(const char* p, size_t depth) {
  size_t block = Offset(p) >> 6;
  if (block >= blocks_) return nullptr;
  const unsigned bit = Offset(p) & 63;
  const size_t w = Window(block);
  if ((masks_.inside[w] >> bit) & 1) return nullptr;
  uint64_t from = ~uint64_t{0} << bit;
  int64_t d = static_cast<int64_t>(depth);
  if ((masks_.stray[w] & from) != 0) return nullptr;
  // Most containers passed over close within a few brackets of p, in its block: they are
  // counted here one by one.
  for (uint64_t rest = (masks_.opens[w] | masks_.closes[w]) & from; rest != 0; rest &= rest - 1) {
    const unsigned k = static_cast<unsigned>(__builtin_ctzll(rest));
    d += ((masks_.opens[w] >> k) & 1) != 0 ? 1 : -1;
    if (d == 0) return At(block, k + 1);
  }
  if (++block >= blocks_) return nullptr;
  Window(block);
  from = ~uint64_t{0};
  // Then block after block, window after window.
  for (;;) {
    const size_t n = first_ + count_ - block;
    const size_t at = scan_internal::g_cursor->close_in(&masks_, block - first_, n, from, &d);
    if (at == scan_internal::kStray) return nullptr;
    if (at != std::string_view::npos) return At(block, 0) + at;
    block += n;
    if (block >= blocks_) return nullptr;
    Window(block);
    from = ~uint64_t{0};
  }
}

}  // namespace json
