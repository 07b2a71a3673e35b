/*
 * Supplies the system call table that each Door copies; its entries match NetCalls by position.
 */
#include "net/net_calls.h"

#include <unistd.h>

namespace net {
namespace {

const NetCalls kReal = {
    ::getaddrinfo, ::freeaddrinfo, ::socket,     ::connect,    ::poll,
    ::recv,        ::send,         ::getsockopt, ::setsockopt, ::close,
};

}  // namespace

const NetCalls& RealNetCalls() { return kReal; }

}  // namespace net
