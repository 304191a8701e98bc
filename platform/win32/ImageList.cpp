// The image lists of api/ImageList.h on the common controls' own (comctl32).
#include "ImageList.h"

#include "Win32Ui.h"

namespace platform {

// Wraps the common controls' image lists twice: as free functions that forward to comctl32, and as
// CImageList, which owns one handle and goes through those functions. Several of the free
// functions answer a null handle themselves with FALSE or 0, so an object without a list can still
// be drawn or counted.
HIMAGELIST ImageList_Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow)
{
    return ::ImageList_Create(cx, cy, nFlags, nInitial, nGrow);
}
BOOL ImageList_Destroy(HIMAGELIST himl) { return himl && ::ImageList_Destroy(himl); }
int ImageList_GetImageCount(HIMAGELIST himl) { return himl ? ::ImageList_GetImageCount(himl) : 0; }
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* pcx, int* pcy) { return ::ImageList_GetIconSize(himl, pcx, pcy); }
// Pixels of colour crMask become transparent if the list has a mask. The bitmap is copied, so the
// caller still deletes it.
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask)
{
    return ::ImageList_AddMasked(himl, hbmImage, crMask);
}
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask)
{
    return ::ImageList_Add(himl, hbmImage, hbmMask);
}
BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDest, int x, int y, UINT nStyle)
{
    return himl && ::ImageList_Draw(himl, i, hdcDest, x, y, nStyle);
}
BOOL ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* pImageInfo)
{
    return himl && ::ImageList_GetImageInfo(himl, i, pImageInfo);
}

CImageList::~CImageList() { DeleteImageList(); }

// Refuses while a list is held, so the owned handle is not overwritten; call DeleteImageList
// first.
BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow)
{
    if (m_hImageList)
        return FALSE;
    m_hImageList = platform::ImageList_Create(cx, cy, nFlags, nInitial, nGrow);
    return m_hImageList != nullptr;
}

BOOL CImageList::DeleteImageList()
{
    if (!m_hImageList)
        return FALSE;
    platform::ImageList_Destroy(m_hImageList);
    // Clearing the handle makes a second call, or the destructor after it, do nothing, and lets
    // Create work again.
    m_hImageList = nullptr;
    return TRUE;
}

int CImageList::Add(HBITMAP hbmImage, COLORREF crMask)
{
    return platform::ImageList_AddMasked(m_hImageList, hbmImage, crMask);
}
int CImageList::Add(HBITMAP hbmImage, HBITMAP hbmMask)
{
    return platform::ImageList_Add(m_hImageList, hbmImage, hbmMask);
}
BOOL CImageList::Draw(HDC hdc, int nImage, POINT pt, UINT nStyle)
{
    return platform::ImageList_Draw(m_hImageList, nImage, hdc, pt.x, pt.y, nStyle);
}
BOOL CImageList::GetImageInfo(int nImage, IMAGEINFO* pImageInfo) const
{
    return platform::ImageList_GetImageInfo(m_hImageList, nImage, pImageInfo);
}
// Gives 0 before Create and after DeleteImageList.
int CImageList::GetImageCount() const { return platform::ImageList_GetImageCount(m_hImageList); }

}  // namespace platform
