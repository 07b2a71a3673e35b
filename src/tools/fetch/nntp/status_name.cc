#include "tools/fetch/nntp/nntp_client.h"

namespace nntp {

const char* StatusName(Status status) {
  switch (status) {
    case Status::kOk:
      return "ok";
    case Status::kBusy:
      return "busy or refusing";
    case Status::kConnectFailed:
      return "connect failed";
    case Status::kTlsFailed:
      return "TLS failed";
    case Status::kTimeout:
      return "timed out";
    case Status::kConnectionLost:
      return "connection lost";
    case Status::kProtocolError:
      return "protocol error";
    case Status::kAuthRefused:
      return "login refused";
    case Status::kEncryptionNeeded:
      return "encryption needed";
    case Status::kAuthNeeded:
      return "login needed";
    case Status::kNoSuchGroup:
      return "no such group";
    case Status::kGone:
      return "gone";
    case Status::kTooLarge:
      return "too large";
    case Status::kUnexpected:
      return "unexpected reply";
  }
  return "unknown";
}

}  // namespace nntp
