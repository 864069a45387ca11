// The owner of a file in the form "host\user".
#pragma once

#include <sys/types.h>

#include <string>

namespace zv::io {

// The short host name (up to its first "."), a backslash and the account
// name of uid, or uid in decimal when no account has it.
std::string OwnerText(uid_t uid);

}  // namespace zv::io
