// Image lists of the common controls: equal-sized images in one strip, with a mask when created
// with ILC_MASK, and the framework's CImageList wrapper. Images are 32-bit whatever colour flag
// is given.
#pragma once

#include "WinGdi.h"
#include "GdiApi.h"

namespace platform {

TASKCONV_SYSTEM_API HIMAGELIST ImageList_Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
TASKCONV_SYSTEM_API BOOL ImageList_Destroy(HIMAGELIST himl);
TASKCONV_SYSTEM_API int ImageList_GetImageCount(HIMAGELIST himl);
TASKCONV_SYSTEM_API BOOL ImageList_GetIconSize(HIMAGELIST himl, int* pcx, int* pcy);
// Cuts the bitmap into images of the list's width (a partial cell at the right is dropped) and
// appends them; with a mask, every pixel of crMask becomes transparent (and black in the image).
// Returns the index of the first new image, or -1. The bitmap stays the caller's.
TASKCONV_SYSTEM_API int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
// Appends images with an explicit mask bitmap (non-black mask pixels are transparent) or, with a
// null mask, fully opaque ones.
TASKCONV_SYSTEM_API int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
// Draws image i with its top-left at (x, y). With a mask, transparent pixels leave the DC's
// pixels as they are (ILD_NORMAL and ILD_TRANSPARENT alike, the list's background being
// CLR_NONE); ILD_MASK draws the mask (black opaque, white transparent).
TASKCONV_SYSTEM_API BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDest, int x, int y, UINT nStyle);
// Test seam: pfnObserver (null: none) sees the destination and the image of every ImageList_Draw
// before it draws, so that a test can read the device context's state at that moment.
TASKCONV_SYSTEM_API void SetImageListDrawObserverForTesting(void (*pfnObserver)(HDC hdcDest, int i, void* pContext),
                                                            void* pContext);
// The list's image and mask bitmaps (the mask null without ILC_MASK) and the image's cell in them.
TASKCONV_SYSTEM_API BOOL ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* pImageInfo);

// The framework's wrapper: owns its list and destroys it with itself.
class TASKCONV_SYSTEM_API CImageList {
public:
    CImageList() = default;
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    BOOL DeleteImageList();
    int Add(HBITMAP hbmImage, COLORREF crMask);
    int Add(HBITMAP hbmImage, HBITMAP hbmMask);
    BOOL Draw(HDC hdc, int nImage, POINT pt, UINT nStyle);
    BOOL GetImageInfo(int nImage, IMAGEINFO* pImageInfo) const;
    int GetImageCount() const;
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    operator HIMAGELIST() const { return m_hImageList; }

    HIMAGELIST m_hImageList = nullptr;
};

}  // namespace platform
