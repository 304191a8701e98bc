/*
 * Keeps lists of equally sized images in 32-bit strip bitmaps, with an optional mask strip, and
 * draws single images onto a device context's surface. A list's handle is the address of its
 * record, and the functions resolve it through one shared set of live lists before reading it.
 * Adding images first makes room, which may replace both strips, and then writes pixels and mask
 * after the images already held. Drawing reads the same layout back, so both sides must agree on
 * how a pixel's position is computed. CImageList holds one such handle and passes its calls on.
 */
#include "ImageList.h"

#include "GdiDevice.h"
#include "GdiObjects.h"

#include <algorithm>
#include <unordered_set>

namespace platform {
namespace {

using gdi::Bitmap;

constexpr std::uint32_t kTransparent = 0x00FFFFFFu;  // mask pixel of a transparent image pixel

// Images sit side by side in one strip; the mask strip mirrors it.
struct ImageListRecord {
    int cx = 0;
    int cy = 0;
    UINT nFlags = 0;
    // Least number of cells added when the strips must grow; creation raises it to at least 1.
    int nGrow = 1;
    // Images in use, counted from the left end of the strip; cells from here up to nCapacity are
    // spare.
    int nCount = 0;
    int nCapacity = 0;
    HBITMAP hbmImage = nullptr;
    // Stays null unless the list was created with ILC_MASK; every image is then drawn opaque.
    HBITMAP hbmMask = nullptr;

    // Resolved from the handle on each call, because growing the list replaces the bitmap; fetch
    // the pointer again after Reserve.
    Bitmap* Image() const { return gdi::FromHandleAs<Bitmap>(hbmImage, OBJ_BITMAP); }
    Bitmap* Mask() const { return gdi::FromHandleAs<Bitmap>(hbmMask, OBJ_BITMAP); }
};

std::unordered_set<ImageListRecord*>& LiveLists()
{
    static std::unordered_set<ImageListRecord*> set;
    return set;
}

ImageListRecord* FromHandle(HIMAGELIST himl)
{
    auto* p = reinterpret_cast<ImageListRecord*>(himl);
    // The address is looked up before anything is read through it, so a value that is not in the
    // set yields null.
    return p && LiveLists().count(p) ? p : nullptr;
}

// A strip bitmap owned by the list: a stock object to callers, so DeleteObject leaves it alone.
HBITMAP NewStrip(int nWidth, int nHeight)
{
    HBITMAP h = CreateBitmap(nWidth, nHeight, 1, 32, nullptr);
    if (auto* p = gdi::FromHandle(h))
        p->bStock = true;
    return h;
}

bool Reserve(ImageListRecord& il, int nCount)
{
    if (nCount <= il.nCapacity)
        return true;
    // Growth is by nGrow cells or straight to the request, whichever is larger: with capacity 4
    // and nGrow 4, a request for 5 gives 8 and one for 10 gives 10.
    int nNew = std::max(nCount, il.nCapacity + std::max(1, il.nGrow));
    HBITMAP hImage = NewStrip(nNew * il.cx, il.cy);
    HBITMAP hMask = (il.nFlags & ILC_MASK) ? NewStrip(nNew * il.cx, il.cy) : nullptr;
    // The old strips are untouched until both new ones exist, so a failure leaves the list usable
    // as it was.
    if (!hImage || ((il.nFlags & ILC_MASK) && !hMask)) {
        gdi::Destroy(hImage);
        gdi::Destroy(hMask);
        return false;
    }
    auto copy = [&](HBITMAP hOld, HBITMAP hNew) {
        Bitmap* pOld = gdi::FromHandleAs<Bitmap>(hOld, OBJ_BITMAP);
        Bitmap* pNew = gdi::FromHandleAs<Bitmap>(hNew, OBJ_BITMAP);
        // The first reservation has no old strip to copy from, nor has a list without a mask.
        if (!pOld || !pNew)
            return;
        // Copied row by row because the new strip is wider, so the same row starts at a different
        // offset in it.
        for (int y = 0; y < il.cy; ++y)
            std::copy_n(pOld->vecBits.begin() + static_cast<std::ptrdiff_t>(y) * pOld->nWidth, il.nCount * il.cx,
                        pNew->vecBits.begin() + static_cast<std::ptrdiff_t>(y) * pNew->nWidth);
    };
    copy(il.hbmImage, hImage);
    copy(il.hbmMask, hMask);
    gdi::Destroy(il.hbmImage);
    gdi::Destroy(il.hbmMask);
    il.hbmImage = hImage;
    il.hbmMask = hMask;
    il.nCapacity = nNew;
    return true;
}

// Appends the cells of a bitmap; bMaskColour says whether crMask or the mask bitmap decides.
int AddImages(HIMAGELIST himl, HBITMAP hbm, bool bMaskColour, COLORREF crMask, HBITMAP hbmMaskSource)
{
    // Returns the index of the first image added, or -1 with the list's images unchanged.
    ImageListRecord* pList = FromHandle(himl);
    Bitmap* pSource = gdi::FromHandleAs<Bitmap>(hbm, OBJ_BITMAP);
    if (!pList || !pSource)
        return -1;
    Bitmap* pMaskSource = gdi::FromHandleAs<Bitmap>(hbmMaskSource, OBJ_BITMAP);
    // Only whole cells count: a source 40 pixels wide with cx 16 gives two images, and its last 8
    // columns are ignored.
    int nNew = pSource->nWidth / pList->cx;
    if (nNew <= 0 || !Reserve(*pList, pList->nCount + nNew))
        return -1;
    Bitmap* pImage = pList->Image();
    Bitmap* pMask = pList->Mask();
    std::uint32_t nKey = gdi::ToPixel(crMask);
    // Source rows below the cell height are dropped.
    int nRows = std::min(pList->cy, pSource->nHeight);
    for (int y = 0; y < nRows; ++y) {
        for (int x = 0; x < nNew * pList->cx; ++x) {
            std::uint32_t px = pSource->vecBits[static_cast<size_t>(y) * pSource->nWidth + x] & 0x00FFFFFFu;
            bool bTransparent = false;
            // Without a mask strip neither the colour nor the mask bitmap has any effect. Pixels
            // outside the mask bitmap count as opaque.
            if (pMask) {
                if (bMaskColour)
                    bTransparent = px == nKey;
                else if (pMaskSource && x < pMaskSource->nWidth && y < pMaskSource->nHeight)
                    bTransparent =
                        (pMaskSource->vecBits[static_cast<size_t>(y) * pMaskSource->nWidth + x] & 0x00FFFFFFu) != 0;
            }
            size_t nAt = static_cast<size_t>(y) * pImage->nWidth + pList->nCount * pList->cx + x;
            // Transparent pixels are stored as 0, so their original colour cannot be recovered
            // from the list.
            pImage->vecBits[nAt] = bTransparent ? 0 : px;
            if (pMask)
                pMask->vecBits[nAt] = bTransparent ? kTransparent : 0;
        }
    }
    // Rows the source lacks stay transparent.
    if (pMask)
        for (int y = nRows; y < pList->cy; ++y)
            std::fill_n(pMask->vecBits.begin() + static_cast<std::ptrdiff_t>(y) * pMask->nWidth +
                            pList->nCount * pList->cx,
                        nNew * pList->cx, kTransparent);
    int nFirst = pList->nCount;
    pList->nCount += nNew;
    return nFirst;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow)
{
    // A positive cx also matters later, since adding images divides by it.
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096 || nInitial < 0)
        return nullptr;
    auto* p = new ImageListRecord;
    p->cx = cx;
    p->cy = cy;
    p->nFlags = nFlags;
    p->nGrow = std::max(1, nGrow);
    // At least one cell is reserved, so the strips exist even when nInitial is 0. With nInitial 4
    // and nGrow 8 the capacity starts at 8, while nCount stays 0.
    if (!Reserve(*p, std::max(1, nInitial))) {
        delete p;
        return nullptr;
    }
    LiveLists().insert(p);
    return reinterpret_cast<HIMAGELIST>(p);
}

BOOL ImageList_Destroy(HIMAGELIST himl)
{
    ImageListRecord* p = FromHandle(himl);
    if (!p)
        return FALSE;
    gdi::Destroy(p->hbmImage);
    gdi::Destroy(p->hbmMask);
    LiveLists().erase(p);
    delete p;
    return TRUE;
}

// An unknown handle gives 0, just as an empty list does.
int ImageList_GetImageCount(HIMAGELIST himl)
{
    ImageListRecord* p = FromHandle(himl);
    return p ? p->nCount : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* pcx, int* pcy)
{
    ImageListRecord* p = FromHandle(himl);
    if (!p || !pcx || !pcy)
        return FALSE;
    *pcx = p->cx;
    *pcy = p->cy;
    return TRUE;
}

int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask)
{
    return AddImages(himl, hbmImage, true, crMask, nullptr);
}

int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask)
{
    return AddImages(himl, hbmImage, false, 0, hbmMask);
}

namespace {
void (*s_pfnDrawObserver)(HDC, int, void*) = nullptr;
void* s_pDrawObserverContext = nullptr;
}  // namespace

void SetImageListDrawObserverForTesting(void (*pfnObserver)(HDC hdcDest, int i, void* pContext), void* pContext)
{
    s_pfnDrawObserver = pfnObserver;
    s_pDrawObserverContext = pContext;
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDest, int x, int y, UINT nStyle)
{
    // Called before the arguments are checked, so the observer also sees draws that then return
    // FALSE.
    if (s_pfnDrawObserver)
        s_pfnDrawObserver(hdcDest, i, s_pDrawObserverContext);
    ImageListRecord* pList = FromHandle(himl);
    gdi::DeviceContext* pDc = gdi::FromHdc(hdcDest);
    if (!pList || !pDc || i < 0 || i >= pList->nCount)
        return FALSE;
    Bitmap* pImage = pList->Image();
    Bitmap* pMask = pList->Mask();
    for (int r = 0; r < pList->cy; ++r) {
        for (int c = 0; c < pList->cx; ++c) {
            // In a strip 64 pixels wide with cx 16, row 1, column 3 of image 2 is at 64 + 32 + 3 =
            // 99.
            size_t nAt = static_cast<size_t>(r) * pImage->nWidth + i * pList->cx + c;
            bool bTransparent = pMask && pMask->vecBits[nAt] == kTransparent;
            // ILD_MASK paints the mask itself, writing every pixel of the cell; otherwise
            // transparent pixels leave the destination as it was.
            if (nStyle & ILD_MASK)
                GdiSurfacePut(pDc->surface, x + c, y + r, bTransparent ? kTransparent : 0);
            else if (!bTransparent)
                GdiSurfacePut(pDc->surface, x + c, y + r, pImage->vecBits[nAt]);
        }
    }
    return TRUE;
}

BOOL ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* pImageInfo)
{
    ImageListRecord* p = FromHandle(himl);
    if (!p || !pImageInfo || i < 0 || i >= p->nCount)
        return FALSE;
    *pImageInfo = IMAGEINFO{};
    // The list still owns both bitmaps, and the handles go stale once it grows or is destroyed.
    pImageInfo->hbmImage = p->hbmImage;
    pImageInfo->hbmMask = p->hbmMask;
    // Right and bottom are exclusive: image 2 with cx 16 spans 32 to 48.
    pImageInfo->rcImage = RECT{i * p->cx, 0, (i + 1) * p->cx, p->cy};
    return TRUE;
}

CImageList::~CImageList() { DeleteImageList(); }

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow)
{
    // A list already held must be deleted first; replacing the handle here would leak it.
    if (m_hImageList)
        return FALSE;
    m_hImageList = ImageList_Create(cx, cy, nFlags, nInitial, nGrow);
    return m_hImageList != nullptr;
}

BOOL CImageList::DeleteImageList()
{
    if (!m_hImageList)
        return FALSE;
    ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
    return TRUE;
}

// With no list held, the null handle fails the lookup and the result is -1.
int CImageList::Add(HBITMAP hbmImage, COLORREF crMask)
{
    return ImageList_AddMasked(m_hImageList, hbmImage, crMask);
}

int CImageList::Add(HBITMAP hbmImage, HBITMAP hbmMask) { return ImageList_Add(m_hImageList, hbmImage, hbmMask); }

BOOL CImageList::Draw(HDC hdc, int nImage, POINT pt, UINT nStyle)
{
    return ImageList_Draw(m_hImageList, nImage, hdc, pt.x, pt.y, nStyle);
}

BOOL CImageList::GetImageInfo(int nImage, IMAGEINFO* pImageInfo) const
{
    return ImageList_GetImageInfo(m_hImageList, nImage, pImageInfo);
}

int CImageList::GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }

}  // namespace platform
