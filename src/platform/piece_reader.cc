// Reading a file in pieces on two threads, each reducing what it read, so
// that the copy out of the host's cache and the work on the bytes overlap.
// Each thread keeps its bytes to itself: handing a buffer from the thread
// that filled it to another made the copies into it half again as slow.
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "platform/host.h"
#include "platform/internal.h"

namespace platform {
namespace {

// Pieces the second thread may finish before the caller takes them.
constexpr std::uint32_t kSlots = 4;

// A buffer starts on a page: the host's copy out of its cache runs at half
// speed or worse into one that is not aligned as the cache's pages are (a
// heap block of this size starts 16 bytes into a page).
constexpr std::size_t kPage = 4096;

struct PageFree {
  void operator()(unsigned char* bytes) const {
    ::operator delete[](bytes, std::align_val_t{kPage});
  }
};
using PageBuffer = std::unique_ptr<unsigned char[], PageFree>;

PageBuffer NewPageBuffer(std::size_t size) {
  return PageBuffer(static_cast<unsigned char*>(::operator new[](size, std::align_val_t{kPage})));
}

// Starts `run(state)` on a thread kept off the caller's processor: the
// host starts a new thread beside the one that made it and moves it only
// some milliseconds later, and until then the two take turns instead of
// running at once.
bool StartThread(pthread_t* thread, void* (*run)(void*), void* state) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  cpu_set_t allowed;
  int here = sched_getcpu();
  if (here >= 0 && sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    CPU_CLR(here, &allowed);
    if (CPU_COUNT(&allowed) > 0) pthread_attr_setaffinity_np(&attributes, sizeof allowed, &allowed);
  }
  bool started = pthread_create(thread, &attributes, run, state) == 0;
  pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace

struct PieceReader::State {
  struct Piece {
    std::uint64_t digest = 0;
    std::size_t done = 0;
    int host_errno = 0;
  };

  Host* host = nullptr;  // whose calls read the file and whose errors Next records
  Failure open_error;  // reported by every Next, after the fault hook
  int descriptor = -1;
  std::int64_t start = 0;
  std::size_t size = 0;
  PieceDigest digest = nullptr;
  PageBuffer own_buffer;
  PageBuffer second_buffer;

  // The second thread takes the odd pieces. Counts of its pieces, wrapping:
  // those it has finished and those the caller has taken; it never runs
  // more than kSlots ahead.
  Piece slots[kSlots];
  std::atomic<std::uint32_t> filled{0};
  std::atomic<std::uint32_t> taken{0};
  std::atomic<bool> stop{false};
  pthread_t thread{};
  bool threaded = false;

  // The caller's side: the next piece of the file, and whether it is over.
  std::uint64_t next = 0;
  bool ended = false;

  Piece ReadPiece(std::uint64_t n, unsigned char* buffer) const {
    Piece piece;
    std::int64_t offset = start + std::int64_t(n * size);
    piece.host_errno =
        internal::ReadDescriptor(host->calls(), descriptor, buffer, size, &piece.done, offset);
    if (piece.host_errno == 0 && piece.done > 0) piece.digest = digest(buffer, piece.done);
    return piece;
  }

  void ReadOddPieces() {
    for (std::uint32_t j = 0;; ++j) {
      std::uint32_t seen;
      while (j - (seen = taken.load(std::memory_order_acquire)) >= kSlots) {
        if (stop.load(std::memory_order_acquire)) return;
        taken.wait(seen, std::memory_order_acquire);
      }
      if (stop.load(std::memory_order_acquire)) return;
      Piece& piece = slots[j % kSlots];
      piece = ReadPiece(2 * std::uint64_t(j) + 1, second_buffer.get());
      filled.store(j + 1, std::memory_order_release);
      filled.notify_one();
      if (piece.host_errno != 0 || piece.done < size) return;
    }
  }

  static void* Run(void* state) {
    static_cast<State*>(state)->ReadOddPieces();
    return nullptr;
  }

  Piece TakeOddPiece(std::uint32_t j) {
    std::uint32_t seen;
    while ((seen = filled.load(std::memory_order_acquire)) == j) {
      filled.wait(seen, std::memory_order_acquire);
    }
    Piece piece = slots[j % kSlots];
    taken.store(j + 1, std::memory_order_release);
    taken.notify_one();
    return piece;
  }
};

PieceReader::PieceReader(Host& host, FileHandle file, std::size_t piece_size,
                         PieceDigest digest)
    : state_(new State) {
  State& s = *state_;
  s.host = &host;
  const internal::OpenFileEntry* open = internal::EntryOf(*s.host, file);
  if (open == nullptr) {
    s.open_error = internal::Fail(host, kInvalidHandle);
  } else if (open->access == Access::kWrite) {
    s.open_error = internal::Fail(host, kAccessDenied);
  }
  if (s.open_error.failed() || open->descriptor < 0 || piece_size == 0) {
    s.ended = true;  // an error each time, or a device that reads as empty
    return;
  }
  std::int64_t position = 0;
  if (Failure seek = SeekFile(host, file, 0, SeekFrom::kCurrent, &position); seek.failed()) {
    s.open_error = std::move(seek);
    s.ended = true;
    return;
  }
  s.descriptor = open->descriptor;
  s.start = position;
  s.size = piece_size;
  s.digest = digest;
  s.own_buffer = NewPageBuffer(piece_size);
  s.second_buffer = NewPageBuffer(piece_size);
  s.threaded = StartThread(&s.thread, &State::Run, &s);
}

PieceReader::~PieceReader() {
  State& s = *state_;
  if (!s.threaded) return;
  s.stop.store(true, std::memory_order_release);
  // Moving the count wakes a second thread that waits for a free slot.
  s.taken.fetch_add(kSlots, std::memory_order_release);
  s.taken.notify_one();
  pthread_join(s.thread, nullptr);
}

Failure PieceReader::Next(std::uint64_t* digest, std::size_t* done) {
  State& s = *state_;
  Host& host = *s.host;
  *digest = 0;
  *done = 0;
  if (Failure fault = internal::InjectedFault(host, testing::Operation::kRead); fault.failed()) return fault;
  if (s.open_error.failed()) return internal::FailAgain(host, s.open_error);
  if (s.ended) return {};
  std::uint64_t n = s.next++;
  State::Piece piece = s.threaded && n % 2 == 1
                           ? s.TakeOddPiece(static_cast<std::uint32_t>(n / 2))
                           : s.ReadPiece(n, s.own_buffer.get());
  if (piece.host_errno != 0) {
    s.ended = true;
    return internal::Fail(host, DosErrorFromErrno(piece.host_errno), piece.host_errno);
  }
  if (piece.done < s.size) s.ended = true;
  *digest = piece.digest;
  *done = piece.done;
  return {};
}

}  // namespace platform
