// HtmlToText, the rendering of rich content, on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "CodePage.h"
#include "HtmlToText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    platform::SetACPForTesting(1252);
    HtmlToText(std::string_view(reinterpret_cast<const char*>(pData), nSize));
    return 0;
}
