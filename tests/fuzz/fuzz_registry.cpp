// Feeds arbitrary text to the settings store's hive parser, as a hive file
// edited by hand or damaged on disk would reach it, and checks what must hold
// for any input:
// - a text that parses writes back to a text that parses to the same
//   contents (a write re-reads the hive: a hive that does not survive its own
//   round trip would be set aside as damaged and its settings lost);
// - every key listed as a subkey exists, and its values can be found by name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace {

using zv::plat::Hive;
using zv::plat::HiveContents;

void Fail(const char *what, const std::string &detail = {}) {
    std::fprintf(stderr, "fuzz_registry: %s %s\n", what, detail.c_str());
    std::abort();
}

// Walks the key tree from the root, checking every listed key and value
// (the first 256 keys: each listing reads every key of the hive).
void Walk(const HiveContents &hc, const std::string &key, int &visits) {
    if (++visits > 256) return;
    for (const auto &value : hc.Values(key))
        if (hc.FindValue(key, value.name) == nullptr) Fail("a listed value cannot be found:", key + " " + value.name);
    for (const auto &sub : hc.Subkeys(key)) {
        const std::string path = key.empty() ? sub : key + "\\" + sub;
        if (!hc.KeyExists(path)) Fail("a listed subkey does not exist:", path);
        Walk(hc, path, visits);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the hive (their roots differ); the rest is the file.
    const Hive hive = (data[0] & 1) ? Hive::LocalMachine : Hive::CurrentUser;
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    std::string error;
    const auto parsed = HiveContents::Parse(text, hive, &error);
    if (!parsed) {
        if (error.empty()) Fail("a refused hive without a reason");
        return 0;
    }
    int visits = 0;
    Walk(*parsed, "", visits);
    const std::string written = parsed->Serialize(hive);
    const auto again = HiveContents::Parse(written, hive, &error);
    if (!again) Fail("the hive as written does not parse again:", error);
    if (again->Serialize(hive) != written) Fail("the hive changes when written a second time");
    return 0;
}
