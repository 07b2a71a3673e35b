// The system calls of the network door, reached through one table per
// Door, as the platform reaches its file calls: a test puts into an entry a
// function that drops the connection after some bytes, reports a stall, or
// hands back a read torn into small pieces, and the code above sees what a
// real network would give it. Only the door and the tests include this
// header.
#pragma once

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace net {

struct NetCalls {
  int (*getaddrinfo)(const char* host, const char* service, const addrinfo* hints,
                     addrinfo** result);
  void (*freeaddrinfo)(addrinfo* list);
  int (*socket)(int domain, int type, int protocol);
  int (*connect)(int fd, const sockaddr* address, socklen_t length);
  int (*poll)(pollfd* fds, nfds_t count, int timeout_ms);
  ssize_t (*recv)(int fd, void* buffer, size_t size, int flags);
  ssize_t (*send)(int fd, const void* buffer, size_t size, int flags);
  int (*getsockopt)(int fd, int level, int name, void* value, socklen_t* length);
  int (*setsockopt)(int fd, int level, int name, const void* value, socklen_t length);
  int (*close)(int fd);
};

/// The system's own functions.
const NetCalls& RealNetCalls();

}  // namespace net
