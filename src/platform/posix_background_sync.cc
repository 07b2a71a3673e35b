// A sync of a whole file system on a thread of its own. A batch's sync
// waits tens of milliseconds for the disk, time in which a fetch would
// otherwise take nothing from the network: the writer begins it and goes
// on with the next batch, and links the synced batch once it has ended.
//
// The thread touches nothing of the Host but a copy of the sync's entry of
// the host-call table, taken before it starts, so that a test's entry is
// used as it was when the sync began.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <thread>

#include "platform/host_calls.h"
#include "platform/host.h"
#include "platform/internal.h"

namespace platform {

struct BackgroundSync::Under {
  std::thread thread;
  std::atomic<bool> ended{false};
  int result = 0;
  int host_errno = 0;
  int fd = -1;
  std::string path;  // for the failure's record
};

BackgroundSync::BackgroundSync() = default;

BackgroundSync::~BackgroundSync() {
  if (under_ != nullptr) {
    under_->thread.join();
    ::close(under_->fd);
  }
}

Failure BackgroundSync::Begin(Host& host, std::string_view path) {
  internal::PathCall call(host, path);
  if (under_ != nullptr) return internal::Fail(host, kAccessDenied, EBUSY);
  if (Failure fault = internal::InjectedFault(host, testing::Operation::kSync); fault.failed()) return fault;
  auto under = std::make_unique<Under>();
  under->path = std::string(path);
  under->fd = host.calls().open(under->path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (under->fd < 0) return internal::FailFromErrno(host);
  std::function<int(int)> sync = host.calls().syncfs;
  Under* shared = under.get();
  under->thread = std::thread([shared, sync = std::move(sync)] {
    shared->result = sync(shared->fd);
    shared->host_errno = errno;
    shared->ended.store(true, std::memory_order_release);
  });
  under_ = std::move(under);
  return {};
}

bool BackgroundSync::Busy() const { return under_ != nullptr; }

bool BackgroundSync::Ended() const {
  return under_ == nullptr || under_->ended.load(std::memory_order_acquire);
}

Failure BackgroundSync::Finish(Host& host) {
  if (under_ == nullptr) return {};
  under_->thread.join();
  ::close(under_->fd);
  std::unique_ptr<Under> done = std::move(under_);
  internal::PathCall call(host, done->path);
  if (done->result != 0) return internal::Fail(host, kWriteFault, done->host_errno);
  return {};
}

}  // namespace platform
