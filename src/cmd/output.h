// Standard output of the program: buffered, and watched for writes that fail.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <ostream>
#include <streambuf>

namespace cmd {

// A buffered stream buffer over a file descriptor. The first write that fails is remembered
// and nothing is written after it: the stream goes bad, so that further output costs nothing.
class FdOutput : public std::streambuf {
 public:
  explicit FdOutput(int fd);
  FdOutput(const FdOutput&) = delete;
  FdOutput& operator=(const FdOutput&) = delete;
  ~FdOutput() override;

  // The errno of the first failed write; 0 while every write succeeded.
  int error() const { return error_; }

  // Writes the runs straight from where they stand, after what the buffer holds, with no copy
  // made of them: 0, or the errno of the failure. A failure of the runs' own write is not
  // remembered until Fail is called with it, for a caller that may know it for another's doing
  // (a file cut off while the system read from its mapping).
  int WriteDirect(iovec* runs, size_t n);
  void Fail(int error) {
    if (error_ == 0) error_ = error;
  }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Writes the bytes whole (base::WriteAll); false once any write failed.
  bool Write(const char* data, size_t size);
  bool Drain();

  int fd_;
  int error_ = 0;
  char buffer_[1 << 16];
};

// The exit status of a run whose output ended with `write_error` (0: all written). A reader
// that went away (a closed pipe) ends the run quietly with 141, the status a shell reports for a
// program ended by SIGPIPE, as the core utilities end there; any other failure is said on `err`
// and gives 1.
int StatusAfterOutput(int status, int write_error, std::ostream& err);

// Standard output for the length of a run: std::cout writes through an FdOutput on descriptor 1,
// and a closed pipe shows as a failed write rather than ending the process by SIGPIPE.
class StandardOutput {
 public:
  StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;
  ~StandardOutput();

  // Flushes std::cout and gives the run's exit status (StatusAfterOutput).
  int Finish(int status, std::ostream& err);

 private:
  FdOutput buffer_;
  std::streambuf* previous_;
};

}  // namespace cmd
