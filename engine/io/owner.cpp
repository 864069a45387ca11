// The owner of the file as text metadata of kind "NTFS Owner": the short
// host name, a backslash and the account name of the owner's uid, or the uid
// in decimal when no account has it.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/interpreters/fields.h"
#include "engine/io/owner.h"
#include "engine/pipeline/scan_work.h"
#include "engine/pipeline/stages.h"

namespace zv::io {
namespace {

std::string ShortHostName() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    std::string name(host);
    if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    return name;
}

std::string AccountName(uid_t uid) {
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
    struct passwd entry {};
    struct passwd *found = nullptr;
    // A very long entry asks for a bigger buffer; 1 MiB is far beyond any
    // real one.
    while (true) {
        const int rc = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_name == nullptr) return std::to_string(uid);
        return found->pw_name;
    }
}

}  // namespace

std::string OwnerText(uid_t uid) { return ShortHostName() + "\\" + AccountName(uid); }

}  // namespace zv::io

namespace zv::engine {

void ReadOwner(ScanWork &work) {
    struct stat st {};
    // The open descriptor, read-only in read-only mode, tells the owner of
    // the file being examined; an attribute value held in memory belongs to
    // the file named before its colon.
    const int rc = work.reader.fd >= 0 ? ::fstat(work.reader.fd, &st) : ::stat(work.path.c_str(), &st);
    if (rc != 0) return;
    interp::AddTextField(work.rec, -1, interp::TextFieldKind::NtfsOwner, io::OwnerText(st.st_uid));
}

}  // namespace zv::engine
