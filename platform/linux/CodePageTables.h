// The tables behind the single-byte code pages of CodePage.h (generated into CodePageTables.cpp).
#pragma once

namespace platform {

// The Unicode characters of the bytes 0x80 to 0xFF of a single-byte code page whose lower half
// is ASCII (1250 to 1258, 28591, 28605); nullptr for any other code page.
const char16_t* GetSingleByteUpperHalf(unsigned nCodePage);

}  // namespace platform
