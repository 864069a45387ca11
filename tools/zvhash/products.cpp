/*
 * Keeps NSRL product records in an anonymous temporary file, one fixed 72-byte slot per product
 * code at offset code times 72, so a code is found without an index. Add merges a product row into
 * its slot; it maps the operating-system code to platform bits through an ordered rule table and
 * builds a short product text. Find reads slots back through a 65536-entry direct-mapped cache.
 * Add invalidates the cache slot of any code it writes, so a later Find reads the file again.
 */
#include "tools/zvhash/products.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zv::zvhash {
namespace {

enum class Test { Has, Is };
struct PlatformRule {
    Test test;
    std::string_view text;
    uint32_t bits;
};

// Tried in this order; the first that holds decides. "Has" is a
// case-sensitive search, "Is" an exact comparison.
constexpr PlatformRule kPlatformRules[] = {
    {Test::Has, "AIX", 0x100},        {Test::Is, "Amiga", 0x1},          {Test::Is, "Commodore_64", 0x1},
    {Test::Has, "alpha", 0x2000},     {Test::Has, "Alpha", 0x2000},      {Test::Has, "Apple", 0x400},
    {Test::Is, "AS/400", 0x100},      {Test::Has, "Atari", 0x200},       {Test::Is, "CE", 0x800},
    {Test::Has, "DOS", 0x44},         {Test::Has, "dos", 0x44},          {Test::Has, "Dos", 0x44},
    {Test::Is, "Computer_AT", 0x44},  {Test::Is, "Computer_XT", 0x44},   {Test::Has, "HP-UX", 0x100},
    {Test::Has, "HPUN", 0x100},       {Test::Has, "HP_9000", 0x100},     {Test::Has, "IBMRS", 0x100},
    {Test::Has, "IBMr", 0x100},       {Test::Has, "IBM", 0x4},           {Test::Has, "IRIX", 0x100},
    {Test::Has, "Linux", 0x4000},     {Test::Has, "LINUX", 0x4000},      {Test::Has, "Intel_NT", 0x24},
    {Test::Has, "Mac", 0x8},          {Test::Has, "mac", 0x8},           {Test::Has, "NetW", 0x4},
    {Test::Has, "Novel", 0x4},        {Test::Is, "OpenVMS", 0x100},      {Test::Is, "PCConvertible", 0x44},
    {Test::Is, "PS2", 0x44},          {Test::Is, "Palm", 0x1000},        {Test::Is, "PocketPC", 0x800},
    {Test::Has, "PC", 0x4},           {Test::Has, "Red", 0x4000},        {Test::Has, "red", 0x4000},
    {Test::Is, "SG", 0x100},          {Test::Has, "Server2003", 0x24},   {Test::Is, "Silicon", 0x100},
    {Test::Has, "Sol", 0x180},        {Test::Is, "Sparc", 0x100},        {Test::Is, "Tru64", 0x100},
    {Test::Has, "UNIX", 0x100},       {Test::Has, "Unix", 0x100},        {Test::Has, "WIN2", 0x24},
    {Test::Has, "Win2", 0x24},        {Test::Has, "WIN3", 0x14},         {Test::Has, "Win3", 0x14},
    {Test::Has, "WindowsForW", 0x14}, {Test::Has, "Win35", 0x24},        {Test::Has, "WINNT", 0x24},
    {Test::Has, "WinNT", 0x24},       {Test::Has, "Winnt", 0x24},        {Test::Has, "WindowsNT", 0x24},
    {Test::Has, "WINS", 0x24},        {Test::Has, "WINW", 0x24},         {Test::Has, "WinM", 0x24},
    {Test::Has, "WinSE", 0x24},       {Test::Has, "WINM", 0x24},         {Test::Has, "WIN9", 0x24},
    {Test::Has, "WINXP", 0x24},       {Test::Has, "XP", 0x24},           {Test::Has, "XWIN", 0x100},
    {Test::Has, "WIN", 0x24},         {Test::Has, "Warp", 0x2},          {Test::Has, "os2", 0x2},
    {Test::Has, "XT", 0x44},
};

// Returns the bits of the first rule that holds, or 0 when none does, so order matters. For
// example, "IBMRS" is tested before "IBM", and "WIN" comes after the more specific Windows rules.
uint32_t RuleBits(std::string_view code) {
    for (const auto &rule : kPlatformRules) {
        const bool holds = rule.test == Test::Is ? code == rule.text : code.find(rule.text) != std::string_view::npos;
        if (holds) return rule.bits;
    }
    return 0;
}

// On disk: u32 "present", u32 platform bits, 32 bytes product text, 32 bytes
// application type.
constexpr std::size_t kRecordBytes = 72;

// Fills a 32-byte field with at most 31 bytes of text, so at least one zero always follows the
// text.
void PutText(uint8_t *at, std::string_view text) {
    std::memset(at, 0, 32);
    std::memcpy(at, text.data(), std::min<std::size_t>(text.size(), 31));
}

// Reads at most 31 bytes, stopping at the first zero.
std::string GetText(const uint8_t *at) {
    std::size_t n = 0;
    while (n < 31 && at[n] != 0) ++n;
    return std::string(reinterpret_cast<const char *>(at), n);
}

}  // namespace

// The rules run first on the code as given, and only if none holds, on an upper-case copy. For
// example, "linux" matches no rule as given, but "LINUX" gives 0x4000.
uint32_t PlatformBits(std::string_view osCode) {
    uint32_t bits = RuleBits(osCode);
    if (bits == 0) {
        std::string upper(osCode);
        for (char &c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        bits = RuleBits(upper);
    }
    return bits;
}

// A prefix match ignoring case, so "Microsoft Corporation" becomes "MS"; any other maker is kept
// whole.
std::string ShortMaker(std::string_view maker) {
    if (StartsWithIgnoringCase(maker, "Microsoft")) return "MS";
    if (StartsWithIgnoringCase(maker, "Sun Microsystem")) return "Sun";
    if (StartsWithIgnoringCase(maker, "Gateway 2000")) return "Gateway";
    return std::string(maker);
}

// Tries maker, name and version, then maker and name, then name and version, then name alone, each
// only if it fits within 31 characters. The maker is left out when the name already contains it.
// For example, "MS", "Word", "6.0" gives "MS Word 6.0". Trailing blanks left by an empty version
// are removed.
std::string ProductText(std::string_view maker, std::string_view name, std::string_view version) {
    constexpr std::size_t kMax = 31;
    name = CutText(name, kMax);
    std::string text;
    if (!maker.empty() && !ContainsIgnoringCase(name, maker)) {
        if (maker.size() + name.size() + version.size() + 2 <= kMax)
            text.append(maker).append(" ").append(name).append(" ").append(version);
        else if (maker.size() + name.size() + 1 <= kMax)
            text.append(maker).append(" ").append(name);
    }
    if (text.empty()) {
        if (name.size() + version.size() + 1 <= kMax) text.append(name).append(" ").append(version);
        else text = name;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();  // no version
    return text;
}

// The folder is prefixed as is, so it needs its trailing "/". The file is unlinked at once, so it
// vanishes when the descriptor closes. The cache is allocated on the heap and starts with every
// slot invalid.
std::optional<ProductStore> ProductStore::Create(const std::string &folder) {
    std::string pattern = folder + ".zvhash-products-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ::unlink(pattern.c_str());  // anonymous from now on
    ProductStore store;
    store.fd_ = UniqueFd(fd);
    store.cache_ = std::make_unique<std::array<Cached, 65536>>();
    return store;
}

// A short read means the slot lies beyond the file's end. A zero present word marks a slot inside
// the file that was never written, because writing past the end leaves a hole that reads as zeros.
std::optional<Product> ProductStore::ReadRecord(uint32_t code) {
    uint8_t bytes[kRecordBytes] = {};
    const std::size_t got = ReadAt(fd_.get(), bytes, sizeof bytes, static_cast<uint64_t>(code) * kRecordBytes);
    if (got != sizeof bytes) return std::nullopt;  // past the end: never written
    uint32_t present = 0, platforms = 0;
    std::memcpy(&present, bytes, 4);
    std::memcpy(&platforms, bytes + 4, 4);
    if (present == 0) return std::nullopt;
    return Product{platforms, GetText(bytes + 8), GetText(bytes + 40)};
}

// Writes all 72 bytes at the code's slot, retrying after EINTR and continuing after short writes.
// A write that returns zero counts as a failure.
bool ProductStore::WriteRecord(uint32_t code, const Product &product) {
    uint8_t bytes[kRecordBytes] = {};
    const uint32_t present = 1;
    std::memcpy(bytes, &present, 4);
    std::memcpy(bytes + 4, &product.platforms, 4);
    PutText(bytes + 8, product.text);
    PutText(bytes + 40, product.applicationType);
    // Any 32-bit code times 72 fits in 64 bits; for example, code 10 starts at byte 720.
    const off_t at = static_cast<off_t>(static_cast<uint64_t>(code) * kRecordBytes);
    std::size_t done = 0;
    while (done < sizeof bytes) {
        const ssize_t n = ::pwrite(fd_.get(), bytes + done, sizeof bytes - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A repeated code merges: the text and type of the first row are kept, and each row's platform
// bits are ORed in. The cache slot is cleared first, so Find cannot return the record as it was
// before this write.
bool ProductStore::Add(uint32_t code, const ProductRow &row) {
    Cached &slot = (*cache_)[code % cache_->size()];
    slot.valid = false;
    std::optional<Product> product = ReadRecord(code);
    if (!product) {
        product = Product{};
        product->text = ProductText(ShortMaker(row.maker), row.name, row.version);
        product->applicationType = std::string(CutText(row.applicationType, 31));
    }
    product->platforms |= PlatformBits(row.osCode);
    // Any code containing "Sun" also gets 0x100, in addition to what the rules gave.
    if (row.osCode.find("Sun") != std::string_view::npos) product->platforms |= 0x100;
    if (!WriteRecord(code, *product)) {
        failed_ = true;
        return false;
    }
    return true;
}

// Codes equal modulo 65536 share a cache slot, so a hit also needs the stored code to match. An
// absent record is cached as well, so repeated lookups of an unknown code skip the file.
std::optional<Product> ProductStore::Find(uint32_t code) {
    Cached &slot = (*cache_)[code % cache_->size()];
    if (slot.valid && slot.code == code) return slot.product;
    slot.product = ReadRecord(code);
    slot.code = code;
    slot.valid = true;
    return slot.product;
}

}  // namespace zv::zvhash
