// Writes a 32-bit raster (the pixels of one of the platform's bitmaps: top-down rows of
// 0x00RRGGBB) as an 8-bit RGB PNG file. The file is written under a temporary name and renamed
// over the target only when complete, so a failure never leaves a broken picture behind.
#pragma once

#include "WinGdi.h"

#include <cstdint>
#include <string>

// The PNG encoding of the raster; throws CHostError when libpng fails or the size is not positive.
std::string EncodePng(const std::uint32_t* pPixels, int nWidth, int nHeight, int nStride);

// Writes the PNG file; throws CHostError naming the file on any failure.
void WritePngFile(const std::string& sPath, const std::uint32_t* pPixels, int nWidth, int nHeight, int nStride);
// The same for a bitmap's description as GetObject answers it (32 bits per pixel only).
void WritePngFile(const std::string& sPath, const BITMAP& bm);
