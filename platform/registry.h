// The settings store: one text file per hive in the format of registry export
// files, readable and editable by a person.
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\KOVA\Varnix\Engine]
//   "Use Extension"=dword:0000003e
//   "Path"="/opt/varnix/"
//   @="default value of the key"
//   "Blob"=hex:01,02,ff
//
// Keys are paths such as "Software\KOVA\Varnix\Engine" below the hive's root,
// separated by backslashes; key and value names compare ignoring the case of
// ASCII letters. The value name "" is the default value of a key.
//
// Every read reads the hive file afresh, so one program sees what another
// wrote. Every write locks the hive, re-reads it, applies the change and
// replaces the file as a whole, so a crash never leaves a half-written hive
// and concurrent writers lose nothing. A hive file that cannot be parsed
// reads as empty and is never overwritten: the first write sets it aside
// under a new name, with one warning on stderr.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::plat {

enum class Hive { CurrentUser, LocalMachine };

// Type codes as registry export files know them (hex(N): carries the code).
enum class ValueType : std::uint32_t {
    String = 1,        // REG_SZ, written "..."
    ExpandString = 2,  // REG_EXPAND_SZ, written hex(2):
    Binary = 3,        // REG_BINARY, written hex:
    Dword = 4,         // REG_DWORD, written dword:xxxxxxxx
    MultiString = 7,   // REG_MULTI_SZ, written hex(7):
    Qword = 11,        // REG_QWORD, written hex(b):
};

struct RegistryValue {
    std::string name;                // "" for the default value
    std::uint32_t type = 0;          // a ValueType code, or any other code read from hex(N):
    std::string text;                // String
    std::uint32_t dword = 0;         // Dword
    std::vector<std::uint8_t> data;  // every other type: the raw bytes
};

// The contents of one hive in memory. Keys are kept with the spelling they
// were created with; look-ups ignore ASCII case.
class HiveContents {
public:
    // Parses the text of a hive file. On failure returns nullopt and, when
    // error is given, a short description naming the line.
    static std::optional<HiveContents> Parse(std::string_view text, Hive hive,
                                             std::string *error = nullptr);
    std::string Serialize(Hive hive) const;

    bool KeyExists(std::string_view key) const;
    const RegistryValue *FindValue(std::string_view key, std::string_view name) const;
    std::vector<std::string> Subkeys(std::string_view key) const;  // immediate children
    std::vector<RegistryValue> Values(std::string_view key) const;

    // Each returns true when the contents changed. A key path with no
    // components (only backslashes) names nothing and changes nothing.
    bool CreateKey(std::string_view key);  // with every missing parent
    bool SetValue(std::string_view key, RegistryValue value);
    bool DeleteValue(std::string_view key, std::string_view name);
    bool DeleteKey(std::string_view key);  // the key and all its subkeys

private:
    struct Key {
        std::vector<std::string> path;  // components
        std::vector<RegistryValue> values;
    };
    Key *Find(std::string_view key);
    const Key *Find(std::string_view key) const;
    std::vector<Key> keys_;
};

// The file that holds a hive: $VARNIX_REGISTRY, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/KOVA/Varnix/registry.reg for the current
// user; $VARNIX_SYSTEM_REGISTRY, else /etc/KOVA/Varnix/registry.reg for the
// machine.
std::string HivePath(Hive hive);

// Reads. A missing or unparsable hive reads as empty; a value of another type
// than asked for reads as absent.
std::optional<std::uint32_t> GetDword(Hive hive, std::string_view key, std::string_view value);
std::optional<std::string> GetString(Hive hive, std::string_view key, std::string_view value);
std::optional<std::vector<std::uint8_t>> GetBinary(Hive hive, std::string_view key,
                                                   std::string_view value);
std::optional<RegistryValue> GetValue(Hive hive, std::string_view key, std::string_view value);
bool KeyExists(Hive hive, std::string_view key);
std::vector<std::string> ListSubkeys(Hive hive, std::string_view key);
std::vector<RegistryValue> ListValues(Hive hive, std::string_view key);
HiveContents ReadHive(Hive hive);

// Writes. Each returns true when the hive file holds the change afterwards
// (also when nothing needed to change), false when the hive cannot be written.
// The machine hive is read-only for programs: writes to it return false.
// Texts holding a NUL character cannot be stored and return false.
bool CreateKey(Hive hive, std::string_view key);
bool SetDword(Hive hive, std::string_view key, std::string_view value, std::uint32_t data);
bool SetString(Hive hive, std::string_view key, std::string_view value, std::string_view data);
bool SetBinary(Hive hive, std::string_view key, std::string_view value,
               std::span<const std::uint8_t> data);
bool DeleteValue(Hive hive, std::string_view key, std::string_view value);
bool DeleteKey(Hive hive, std::string_view key);

// Applies several changes as one write: change is called under the lock with
// the current contents, and the hive is written when it returns true.
bool UpdateHive(Hive hive, const std::function<bool(HiveContents &)> &change);

}  // namespace zv::plat
