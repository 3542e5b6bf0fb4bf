/*
 * Keeps image lists as sets of equally sized ARGB pictures in one map, where a handle is simply
 * the address of its entry. Calls that take a handle look it up there first, so a null or
 * destroyed handle gives a plain failure instead of a stale read. Pictures come in through
 * ImageList_AddMasked, which copies pixels out of a bitmap, and go out to the controls through
 * ImageListPicture. The map has no lock, so the lists belong to one thread.
 */
#include "platform/windows/imagelist.h"

#include "platform/canvas/gdi_internal.h"
#include "platform/windows/imagelist_internal.h"

#include <QtGui/QPainter>

#include <memory>
#include <unordered_map>
#include <vector>

struct ImageList__ {
    int cx = 16;
    int cy = 16;
    std::vector<QImage> pictures;  // ARGB, left-out pixels transparent
};

namespace {

// The lists alive, so that a control still holding a freed one draws nothing.
std::unordered_map<HIMAGELIST, std::unique_ptr<ImageList__>>& Lists()
{
    static std::unordered_map<HIMAGELIST, std::unique_ptr<ImageList__>> lists;
    return lists;
}

ImageList__* FindList(HIMAGELIST list)
{
    auto it = Lists().find(list);
    return it == Lists().end() ? nullptr : it->second.get();
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int initial, int)
{
    if (cx <= 0 || cy <= 0) return nullptr;
    auto list = std::make_unique<ImageList__>();
    list->cx = cx;
    list->cy = cy;
    list->pictures.reserve(size_t(std::max(0, initial)));
    // Taken before the move; moving the unique_ptr leaves the object in place, so the handle stays
    // valid.
    HIMAGELIST h = list.get();
    Lists().emplace(h, std::move(list));
    return h;
}

BOOL ImageList_Destroy(HIMAGELIST list) { return Lists().erase(list) ? TRUE : FALSE; }

int ImageList_GetImageCount(HIMAGELIST list)
{
    ImageList__* l = FindList(list);
    return l ? int(l->pictures.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy)
{
    ImageList__* l = FindList(list);
    if (!l || !cx || !cy) return FALSE;
    *cx = l->cx;
    *cy = l->cy;
    return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy)
{
    ImageList__* l = FindList(list);
    if (!l || cx <= 0 || cy <= 0) return FALSE;
    l->cx = cx;
    l->cy = cy;
    // Pictures of the old size would no longer match cx and cy.
    l->pictures.clear();
    return TRUE;
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask)
{
    ImageList__* l = FindList(list);
    if (!l || !image) return -1;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return -1;
    HGDIOBJ old = SelectObject(dc, image);
    QImage picture(l->cx, l->cy, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    bool ok = false;
    if (winimpl::Surface s = winimpl::SurfaceOf(dc)) {
        const uint32_t key = winimpl::RgbOf(mask);
        // A 16x16 list given a 20x10 bitmap copies 16x10 pixels; the last six rows stay
        // transparent.
        const int w = std::min(l->cx, s.width), h = std::min(l->cy, s.height);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t p = s.Get(x, y);
                if (p != key) picture.setPixel(x, y, 0xFF000000u | p);
            }
        ok = true;
    }
    // The caller's bitmap must be out of the context before the context goes.
    SelectObject(dc, old);
    DeleteDC(dc);
    if (!ok) return -1;
    l->pictures.push_back(std::move(picture));
    return int(l->pictures.size()) - 1;
}

BOOL ImageList_Remove(HIMAGELIST list, int index)
{
    ImageList__* l = FindList(list);
    if (!l) return FALSE;
    if (index == -1) {
        l->pictures.clear();
        return TRUE;
    }
    if (index < 0 || index >= int(l->pictures.size())) return FALSE;
    // Later pictures move down: after removing 1, the old 2 is 1.
    l->pictures.erase(l->pictures.begin() + index);
    return TRUE;
}

QImage winimpl::ImageListPicture(HIMAGELIST list, int index)
{
    ImageList__* l = FindList(list);
    if (!l || index < 0 || index >= int(l->pictures.size())) return QImage();
    return l->pictures[size_t(index)];
}
