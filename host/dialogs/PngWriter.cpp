/*
 * Turns a raster of 32-bit pixels into PNG bytes in memory with libpng, then hands them to the
 * file writer. Encoding is complete before the target path is touched, so a libpng failure cannot
 * affect an existing file. Errors inside libpng leave by longjmp and become CHostError only once
 * control is back in EncodePng.
 */
#include "PngWriter.h"

#include "HostError.h"
#include "ReplacingFile.h"

#include <png.h>

#include <vector>

namespace {

void AppendBytes(png_structp pPng, png_bytep pData, png_size_t nLength)
{
    // The io pointer is the output string that EncodePng registers with png_set_write_fn.
    static_cast<std::string*>(png_get_io_ptr(pPng))->append(reinterpret_cast<const char*>(pData), nLength);
}

void Flush(png_structp) {}

[[noreturn]] void RaiseError(png_structp pPng, png_const_charp szMessage)
{
    // Kept until the longjmp below has unwound libpng's frames; copied into the exception then.
    *static_cast<std::string*>(png_get_error_ptr(pPng)) = szMessage ? szMessage : "unknown error";
    // libpng requires that an error handler does not return.
    png_longjmp(pPng, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

}  // namespace

std::string EncodePng(const std::uint32_t* pPixels, int nWidth, int nHeight, int nStride)
{
    // The stride counts pixels, not bytes; one below the width would make rows overlap.
    if (!pPixels || nWidth <= 0 || nHeight <= 0 || nStride < nWidth)
        throw CHostError("PNG: no picture to write (empty or invalid raster)");
    // Rows converted before libpng runs, so nothing with a destructor lives across its longjmp.
    std::vector<png_byte> vecRows(static_cast<size_t>(nWidth) * nHeight * 3);
    std::vector<png_bytep> vecRowPointers(static_cast<size_t>(nHeight));
    for (int y = 0; y < nHeight; ++y) {
        png_bytep pRow = vecRows.data() + static_cast<size_t>(y) * nWidth * 3;
        vecRowPointers[static_cast<size_t>(y)] = pRow;
        for (int x = 0; x < nWidth; ++x) {
            std::uint32_t px = pPixels[static_cast<size_t>(y) * nStride + x];
            // The top byte is dropped: 0x00336699 becomes the bytes 33, 66, 99 in hex.
            pRow[3 * x] = static_cast<png_byte>(px >> 16);
            pRow[3 * x + 1] = static_cast<png_byte>(px >> 8);
            pRow[3 * x + 2] = static_cast<png_byte>(px);
        }
    }
    std::string sOut;
    std::string sError;
    png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sError, RaiseError, IgnoreWarning);
    png_infop pInfo = pPng ? png_create_info_struct(pPng) : nullptr;
    if (!pInfo) {
        // Also reached with a null pPng, which libpng accepts here.
        png_destroy_write_struct(&pPng, nullptr);
        throw CHostError("PNG: out of memory");
    }
    // Must be set before the calls below, as their errors jump back to this point; pPng and pInfo
    // do not change afterwards, so both can still be freed.
    if (setjmp(png_jmpbuf(pPng))) {
        png_destroy_write_struct(&pPng, &pInfo);
        throw CHostError("PNG: " + sError);
    }
    png_set_write_fn(pPng, &sOut, AppendBytes, Flush);
    png_set_IHDR(pPng, pInfo, static_cast<png_uint_32>(nWidth), static_cast<png_uint_32>(nHeight), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(pPng, pInfo);
    png_write_image(pPng, vecRowPointers.data());
    png_write_end(pPng, nullptr);
    png_destroy_write_struct(&pPng, &pInfo);
    return sOut;
}

void WritePngFile(const std::string& sPath, const std::uint32_t* pPixels, int nWidth, int nHeight, int nStride)
{
    std::string sBytes;
    try {
        sBytes = EncodePng(pPixels, nWidth, nHeight, nStride);
    } catch (const CHostError& e) {
        throw CHostError(sPath + ": " + e.what());
    }
    WriteFileReplacing(sPath, sBytes);
}

void WritePngFile(const std::string& sPath, const BITMAP& bm)
{
    // The byte width must divide by 4 because it is passed on as a stride in pixels: 1280 bytes
    // become 320.
    if (bm.bmBitsPixel != 32 || !bm.bmBits || bm.bmWidthBytes % 4 != 0)
        throw CHostError(sPath + ": PNG: only 32-bit bitmaps can be written");
    WritePngFile(sPath, static_cast<const std::uint32_t*>(bm.bmBits), bm.bmWidth, bm.bmHeight, bm.bmWidthBytes / 4);
}
