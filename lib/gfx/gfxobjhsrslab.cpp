/*
 * Draws the names as a column of text lines, the last lowest and each earlier one th + 2 pixels
 * higher, then frames the whole view in black.
 */
#include "gfxobjhsrslab.h"

#include "gfx.h"
#include "gfxview.h"

#include <utility>

namespace {

constexpr int kBlack = 0;
constexpr int kTextPixelSize = 11;

} // namespace

GfxObjHsrsLab::GfxObjHsrsLab(QObject* parent) : GfxObj(parent) {}

void GfxObjHsrsLab::setHdrList(QList<QString> names)
{
    hdrList = std::move(names);
    Preset();
}

void GfxObjHsrsLab::DoDraw()
{
    if (!view || !gfx)
        return;
    Gfx* g = gfx;
    const int th = g->GetTextHeight();
    const int W = view->width(), H = view->height();
    long long y = (H - 1) - 8;
    // Walks upward from the last name and stops once y + th falls above canvasTop.
    for (int n = static_cast<int>(hdrList.size()) - 1; n >= 0 && y + th >= canvasTop; --n) {
        g->DrawText(2, static_cast<int>(y), hdrList[n], kBlack, 0, kTextPixelSize, true);
        y -= th + 2;
    }
    g->DrawRect(0, 0, W - 1, H - 1, kBlack);
}
