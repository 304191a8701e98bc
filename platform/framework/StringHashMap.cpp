/*
 * Folds a key's bytes into 32 bits: "ab" gives 97 * 33 + 98 = 3299.
 */
#include "StringHashMap.h"

namespace platform {

std::uint32_t HashKey(std::string_view sKey)
{
    std::uint32_t h = 0;
    for (char c : sKey)
        h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    return h;
}

}  // namespace platform
