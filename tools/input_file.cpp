// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/whole_file.h"
#include "tools/country_file.h"

namespace tools {

// Reads one named input whole into a string, within a byte limit and a line limit, unpacking gzip
// where the limits allow it. ReadBoundedInput chooses the way in: a regular file arrives as one
// snapshot, while standard input, a FIFO or a device is fed piece by piece. Both ways end in a
// Collector, which tells gzip from plain text by the first two bytes and checks each piece before
// appending it. Its Finish must come after the last piece, since only then can a cut-off gzip
// stream be noticed. Problems travel back as a sentence, with "" meaning success.
std::string ShownInput(const std::string& name) { return Visible(name == "-" ? "standard input" : name); }

// A size equal to the limit still passes. The shift turns bytes into MiB: 16u << 20 is shown as
// 16.
std::string SizeProblem(const std::string& name, const InputLimits& limits, unsigned long long size) {
  if (size <= limits.bytes) return "";
  return ShownInput(name) + " is larger than " + std::to_string(limits.bytes >> 20) + " MiB: not " + limits.what;
}

namespace {

constexpr size_t kChunk = 65536;

// Takes the input as it is read and keeps the text within the limits; a
// gzip stream (it starts with the bytes 1F 8B) is unpacked first.
class Collector {
 public:
  // Keeps references, not copies, so name, limits and text must outlive the collector.
  Collector(const std::string& name, const InputLimits& limits, std::string& text)
      : name_(name), limits_(limits), text_(text) {
    text_.clear();
  }
  // Frees zlib's state on whichever path the reader returns, but only if inflateInit2 succeeded.
  ~Collector() {
    if (inflating_) inflateEnd(&z_);
  }
  // A copy would share zlib's internal state, and both destructors would free it.
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  // A first piece may be a single byte, as a pipe can deliver it; it waits in head_ until a second
  // byte allows the decision. False means stop reading and ask Problem.
  bool Take(const char* data, size_t n) {
    if (mode_ == Mode::Undecided) {
      head_.append(data, n);
      if (head_.size() < 2) return true;
      std::string head;
      head.swap(head_);
      return Decide(head);
    }
    return mode_ == Mode::Plain ? Plain(data, n) : Packed(data, n);
  }

  // A whole file at once; plain text becomes the text itself, not a copy.
  bool TakeWhole(std::string& whole) {
    if (whole.size() >= 2 && limits_.unpack && static_cast<unsigned char>(whole[0]) == 0x1F &&
        static_cast<unsigned char>(whole[1]) == 0x8B)
      return Take(whole.data(), whole.size());
    // Set before Fits, whose message depends on the mode.
    mode_ = Mode::Plain;
    if (!Fits(whole.data(), whole.size())) return false;
    text_.swap(whole);
    return true;
  }

  // An input of no bytes or one byte never reached a decision and counts as plain text.
  bool Finish() {
    if (mode_ == Mode::Undecided) {
      mode_ = Mode::Plain;
      return Plain(head_.data(), head_.size());
    }
    if (mode_ == Mode::Gzip && !ended_)
      return Fail(ShownInput(name_) + ": the gzip data ends early (a download cut short?)");
    return true;
  }

  const std::string& Problem() const { return problem_; }

 private:
  enum class Mode { Undecided, Plain, Gzip };

  // Returns false so that a caller can record the problem and give up in one statement.
  bool Fail(std::string problem) {
    problem_ = std::move(problem);
    return false;
  }

  bool Decide(const std::string& head) {
    mode_ = Mode::Plain;
    if (limits_.unpack && static_cast<unsigned char>(head[0]) == 0x1F &&
        static_cast<unsigned char>(head[1]) == 0x8B) {
      std::memset(&z_, 0, sizeof z_);
      // 16 + 15: a gzip header and trailer around the largest window.
      if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) return Fail("out of memory unpacking " + ShownInput(name_));
      inflating_ = true;
      mode_ = Mode::Gzip;
      return Packed(head.data(), head.size());
    }
    return Plain(head.data(), head.size());
  }

  bool Plain(const char* data, size_t n) {
    if (!Fits(data, n)) return false;
    text_.append(data, n);
    return true;
  }

  // Whether n more bytes of text stay within the limits.
  bool Fits(const char* data, size_t n) {
    // Tested before the append, so text_ never grows beyond the limit, however far a small stream
    // would unpack.
    if (text_.size() + n > limits_.bytes) {
      if (mode_ == Mode::Gzip)
        return Fail(ShownInput(name_) + " unpacks to more than " + std::to_string(limits_.bytes >> 20) +
                    " MiB: not " + limits_.what);
      return Fail(SizeProblem(name_, limits_, text_.size() + n));
    }
    // The count carries over from piece to piece, so a line split between two reads is measured
    // whole. The newline is not counted, and a line of exactly the limit passes. A limit of 0
    // skips the scan.
    for (size_t i = 0; limits_.line && i < n; ++i) {
      if (data[i] == '\n') {
        lineLength_ = 0;
        ++lines_;
      } else if (++lineLength_ > limits_.line) {
        return Fail(ShownInput(name_) + ":" + std::to_string(lines_ + 1) + ": a line longer than " +
                    std::to_string(limits_.line) + " bytes: not " + limits_.what);
      }
    }
    return true;
  }

  // Inflates one piece of the stream through a fixed buffer, passing each bufferful to Plain, so
  // the limits apply to the unpacked text as it appears. The zlib state lasts between calls, so a
  // piece may end anywhere in the stream.
  bool Packed(const char* data, size_t n) {
    // An endless stream that unpacks to nothing is bounded too.
    packed_ += n;
    if (packed_ > limits_.bytes) return Fail(SizeProblem(name_, limits_, packed_));
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z_.avail_in = uInt(n);
    char out[kChunk];
    while (z_.avail_in > 0) {
      // Input left after a member's end must begin another member; other bytes there make the read
      // fail.
      if (ended_) {
        // Members one after the other unpack to their texts in turn.
        inflateReset(&z_);
        ended_ = false;
      }
      z_.next_out = reinterpret_cast<Bytef*>(out);
      z_.avail_out = sizeof out;
      const int r = inflate(&z_, Z_NO_FLUSH);
      if (r == Z_MEM_ERROR) return Fail("out of memory unpacking " + ShownInput(name_));
      if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
        return Fail(ShownInput(name_) + ": the gzip data is damaged (" + (z_.msg ? z_.msg : "unreadable") + ")");
      if (!Plain(out, sizeof out - z_.avail_out)) return false;
      if (r == Z_STREAM_END) ended_ = true;
      // No progress although there is room for output: going round again would never end.
      if (r == Z_BUF_ERROR && z_.avail_out != 0) break;
    }
    // The last input may leave unpacked text that still waits in the window.
    while (!ended_ && z_.avail_in == 0) {
      z_.next_out = reinterpret_cast<Bytef*>(out);
      z_.avail_out = sizeof out;
      const int r = inflate(&z_, Z_NO_FLUSH);
      if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
        return Fail(ShownInput(name_) + ": the gzip data is damaged (" + (z_.msg ? z_.msg : "unreadable") + ")");
      if (!Plain(out, sizeof out - z_.avail_out)) return false;
      if (r == Z_STREAM_END) ended_ = true;
      if (z_.avail_out != 0) break;
    }
    return true;
  }

  const std::string& name_;
  const InputLimits& limits_;
  std::string& text_;
  std::string problem_;
  Mode mode_ = Mode::Undecided;
  std::string head_;  // the first byte, until the second tells the form
  size_t lineLength_ = 0;
  // Complete lines so far; the line being read is lines_ + 1.
  int lines_ = 0;
  z_stream z_{};
  // ended_ is true between a member's end and the start of the next; Finish accepts a gzip stream
  // only in that state.
  bool inflating_ = false, ended_ = false;
  size_t packed_ = 0;
};

}  // namespace

// The text is complete only when "" is returned; after a failure it may be empty or hold just the
// first part.
std::string ReadBoundedInput(const std::string& name, const InputLimits& limits, std::string& text,
                             std::istream& standardInput) {
  Collector collect(name, limits, text);
  char buf[kChunk];
  if (name == "-") {
    while (standardInput) {
      standardInput.read(buf, sizeof buf);
      // The last read usually comes up short and sets the stream's fail state, yet its gcount
      // bytes still count, so they are taken before the loop tests the stream again.
      if (!collect.Take(buf, size_t(standardInput.gcount()))) return collect.Problem();
    }
    if (standardInput.bad()) return "cannot read standard input";
    return collect.Finish() ? "" : collect.Problem();
  }
  struct stat st;
  if (::stat(name.c_str(), &st) != 0)
    return ShownInput(name) + ": " + (errno == ENOENT ? "no such file" : std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return ShownInput(name) + " is a directory, not " + limits.what;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot open " + ShownInput(name) + ": " + std::strerror(errno);
  // A file's length is known before a byte is read: a huge (or sparse)
  // one is refused at once.
  std::string problem;
  // Asked again of the open descriptor, as the name may have come to mean another file since the
  // stat above.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    problem = SizeProblem(name, limits, static_cast<unsigned long long>(st.st_size));
    if (problem.empty()) {
      // As one moment held it: another program (an editor) may be writing it.
      std::string whole;
      const int err = dos::ReadSnapshot(fd, limits.bytes, whole);
      // The file grew past the limit after its size was checked; one byte over is enough to get
      // the refusal text.
      if (err == EFBIG) problem = SizeProblem(name, limits, limits.bytes + 1ull);
      else if (err == EAGAIN)
        problem = ShownInput(name) + " changed all the time it was read (another program writes it); try again";
      else if (err != 0) problem = "cannot read " + ShownInput(name) + ": " + std::strerror(err);
      else if (!collect.TakeWhole(whole) || !collect.Finish()) problem = collect.Problem();
    }
    ::close(fd);
    return problem;
  }
  // The input has no length known beforehand, so the limits are enforced as it arrives: the first
  // problem ends the loop, even if the writer never stops.
  while (problem.empty()) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal interrupted the read before any data came; it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = "cannot read " + ShownInput(name) + ": " + std::strerror(errno);
      break;
    }
    if (n == 0) {
      if (!collect.Finish()) problem = collect.Problem();
      break;
    }
    if (!collect.Take(buf, size_t(n))) problem = collect.Problem();
  }
  ::close(fd);
  return problem;
}

}  // namespace tools
