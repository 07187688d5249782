/*
 * Gathers output in a 64 KB stream buffer and passes it to a descriptor when the buffer fills, on
 * a flush or on destruction. The first errno met there stays in error_, stops later buffered
 * writes and decides the exit status. std::cout borrows such a buffer for the length of a run.
 */
#include "cmd/output.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "base/file_io.h"

namespace cmd {

FdOutput::FdOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }

FdOutput::~FdOutput() { Drain(); }

bool FdOutput::Write(const char* data, size_t size) {
  if (error_ == 0) error_ = base::WriteAll(fd_, std::string_view(data, size));
  return error_ == 0;
}

bool FdOutput::Drain() {
  // Counted before setp moves pptr back to the start. The bytes stay in buffer_ for Write, but
  // count as gone even if it fails.
  const size_t pending = static_cast<size_t>(pptr() - pbase());
  setp(buffer_, buffer_ + sizeof buffer_);
  return pending == 0 ? error_ == 0 : Write(buffer_, pending);
}

FdOutput::int_type FdOutput::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize FdOutput::xsputn(const char* s, std::streamsize n) {
  if (error_ != 0) return 0;
  const size_t size = static_cast<size_t>(n);
  // A piece as large as the buffer goes out as it is, after what the buffer holds.
  if (size >= sizeof buffer_) return Drain() && Write(s, size) ? n : 0;
  if (size <= static_cast<size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return n;
  }
  // With 65530 bytes held and 10 to add, only 6 fit: the held bytes go out first, then all 10
  // start the emptied buffer.
  if (!Drain()) return 0;
  std::memcpy(pptr(), s, size);
  pbump(static_cast<int>(size));
  return n;
}

int FdOutput::sync() { return Drain() ? 0 : -1; }

int FdOutput::WriteDirect(iovec* runs, size_t n) {
  // Also fails on an error remembered earlier, with nothing pending, so the runs are not tried
  // then.
  if (!Drain()) return error_;
  return base::WriteAll(fd_, runs, n);
}

int StatusAfterOutput(int status, int write_error, std::ostream& err) {
  if (write_error == 0) return status;
  if (write_error == EPIPE) return 128 + SIGPIPE;
  err << "Error: " << base::FileError("write", "standard output", write_error) << "\n" << std::flush;
  return 1;
}

namespace {

void IgnorePipeSignal(int) {}

}  // namespace

StandardOutput::StandardOutput() : buffer_(STDOUT_FILENO), previous_(std::cout.rdbuf(&buffer_)) {
  // A handler that does nothing, rather than ignoring the signal, so that programs started from
  // here (the PDF viewer) begin with the usual disposition.
  struct sigaction action {};
  action.sa_handler = IgnorePipeSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

StandardOutput::~StandardOutput() {
  std::cout.flush();
  // buffer_ is destroyed after this body, so std::cout must let go of it here.
  std::cout.rdbuf(previous_);
}

int StandardOutput::Finish(int status, std::ostream& err) {
  // A failure to write bytes still held shows in error() only after this flush.
  std::cout.flush();
  return StatusAfterOutput(status, buffer_.error(), err);
}

}  // namespace cmd
