// Product details of NSRL sets: the platform bits of an operating system
// code, the product text made of maker, name and version, and a store of
// product records indexed by product code.
#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/zvhash/text_input.h"

namespace zv::zvhash {

// Platform bits of an operating system code: the first test of the table
// that holds decides. Names the table does not know (modern names such as
// "Windows 10") are tried once more in upper case.
uint32_t PlatformBits(std::string_view osCode);

// The maker with its long company names shortened ("Microsoft..." to "MS").
std::string ShortMaker(std::string_view maker);

// The product text of at most 31 bytes: "maker name version" or "maker name"
// when the name does not already hold the maker, else "name version" or the
// name alone.
std::string ProductText(std::string_view maker, std::string_view name, std::string_view version);

// One row of a product list.
struct ProductRow {
    std::string_view name, version, osCode, maker, applicationType;
};

// What an entry takes from its product.
struct Product {
    uint32_t platforms = 0;
    std::string text;             // at most 31 bytes
    std::string applicationType;  // at most 31 bytes
};

// Product records in an anonymous temporary file beside the output, at
// offset code * record size, with a small cache in memory: the memory used
// does not grow with the number of products, and nothing is left behind
// however the run ends.
class ProductStore {
public:
    // nullopt (and errno) when the temporary file cannot be made in folder.
    static std::optional<ProductStore> Create(const std::string &folder);

    // The first row of a code gives the texts; every row adds its platform.
    bool Add(uint32_t code, const ProductRow &row);
    // nullopt for a code no row named (or a read error, see failed()).
    std::optional<Product> Find(uint32_t code);
    bool failed() const { return failed_; }

private:
    ProductStore() = default;
    struct Cached {
        bool valid = false;
        uint32_t code = 0;
        std::optional<Product> product;
    };
    std::optional<Product> ReadRecord(uint32_t code);
    bool WriteRecord(uint32_t code, const Product &product);
    UniqueFd fd_;
    bool failed_ = false;
    std::unique_ptr<std::array<Cached, 65536>> cache_;
};

}  // namespace zv::zvhash
