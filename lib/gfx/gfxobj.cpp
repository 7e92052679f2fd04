/*
 * Geometry setters store a value and call Preset, which flags a rebuild, refreshes the pixel
 * scales and repaints the linked view. The view's paint then calls Draw. Draw caches the canvas
 * extent and scales, runs DoPreset only while the flag is set, clips to the object's pixel box
 * when trim is on, and hands over to DoDraw. GfxObjSeis adds display settings whose setters only
 * repaint, and keeps seisSrc as a typed copy of the source link.
 */
#include "gfxobj.h"

#include "gfx.h"
#include "gfxsrcseis.h"
#include "gfxview.h"

#include <cmath>

GfxObj::GfxObj(QObject* parent) : QObject(parent) {}

GfxObj::~GfxObj()
{
    // Drops the links that setView and setSrc registered.
    if (view) view->UnRegisterLink(this);
    if (src) src->UnRegisterLink(this);
}

void GfxObj::setXo(double v) { mXo = v; Preset(); }
void GfxObj::setYo(double v) { mYo = v; Preset(); }
void GfxObj::setX1(double v) { mX1 = v; Preset(); }
void GfxObj::setX2(double v) { mX2 = v; Preset(); }
void GfxObj::setXs(double v) { mXs = v; Preset(); }
void GfxObj::setY1(double v) { mY1 = v; Preset(); }
void GfxObj::setY2(double v) { mY2 = v; Preset(); }
void GfxObj::setYs(double v) { mYs = v; Preset(); }
double GfxObj::Xo() const { return mXo; }
double GfxObj::Yo() const { return mYo; }
double GfxObj::X1() const { return mX1; }
double GfxObj::X2() const { return mX2; }
double GfxObj::Xs() const { return mXs; }
double GfxObj::Y1() const { return mY1; }
double GfxObj::Y2() const { return mY2; }
double GfxObj::Ys() const { return mYs; }

void GfxObj::Update()
{
    if (view) view->update();
}

void GfxObj::DoPreset()
{
    // The base has nothing to rebuild, but it still clears the flag; an override that did not
    // would make Draw rebuild on every paint.
    needPreset = false;
}

void GfxObj::DoDraw() {}

double GfxObj::px(double x) const
{
    // std::round takes halves away from zero: a pxU of 2.5 gives 3, and -2.5 gives -3.
    return std::round(pxU(x));
}

double GfxObj::py(double y) const
{
    return std::round(pyU(y));
}

void GfxObj::Draw()
{
    if (!view) return;
    Gfx* g = view->canvas();
    gfx = g;
    canvasLeft = g->OriginX();
    canvasTop = g->OriginY();
    canvasWidth = g->Width();
    canvasHeight = g->Height();
    canvasRight = canvasLeft + canvasWidth;
    canvasBottom = canvasTop + canvasHeight;
    // The scales must be set before the box below is computed, since px and py depend on them.
    pxScaleX = view->pxmmX * view->zoomX;
    pxScaleY = view->pxmmY * view->zoomY;
    // The box uses the virtual getters, so sub-classes can widen or narrow the clip, and it is
    // taken before any rebuild.
    const double left = px(X1()), right = px(X2()), top = py(Y1()), bottom = py(Y2());
    if (needPreset) DoPreset();
    if (trim) g->SetTrim(Trunc(left), Trunc(right), Trunc(top), Trunc(bottom));
    DoDraw();
    // The clip is cleared even when trim was off.
    g->ClrTrim();
}

void GfxObj::Preset()
{
    needPreset = true;
    if (view) {
        // The scales are refreshed here as well, so that px and wx give current values between
        // draws.
        pxScaleX = view->pxmmX * view->zoomX;
        pxScaleY = view->pxmmY * view->zoomY;
        view->update();
    }
}

void GfxObj::setTrim(bool on)
{
    trim = on;
    Preset();
}

void GfxObj::setLayer(int l)
{
    layer = l;
    Preset();
}

void GfxObj::setView(GfxView* v)
{
    if (view) view->UnRegisterLink(this);
    view = v;
    // Only a non-null view is registered and preset; with null, the object stays detached and no
    // repaint is asked for.
    if (v) {
        v->RegisterLink(this);
        Preset();
    }
}

void GfxObj::setSrc(GfxSrc* s)
{
    if (src) src->UnRegisterLink(this);
    src = s;
    if (s) s->RegisterLink(this);
    // SrcChanged runs even when s is null, and always before Preset.
    SrcChanged();
    Preset();
}

double GfxObj::WidthMM() const { return std::fabs(mX2 - mX1) * mXs; }
double GfxObj::HeightMM() const { return std::fabs(mY2 - mY1) * mYs; }
// These use the view's pixels per millimetre without zoom; WidthView and HeightView include zoom
// and truncate.
double GfxObj::WidthPix() const { return view ? std::fabs(mX2 - mX1) * view->pxmmX * mXs : 0.0; }
double GfxObj::HeightPix() const { return view ? std::fabs(mY2 - mY1) * view->pxmmY * mYs : 0.0; }

int GfxObj::WidthView() const
{
    return view ? Trunc(view->pxmmX * view->zoomX * std::fabs(mX2 - mX1) * mXs) : 0;
}

int GfxObj::HeightView() const
{
    return view ? Trunc(view->pxmmY * view->zoomY * std::fabs(mY2 - mY1) * mYs) : 0;
}

// ---------------------------------------------------------------------------

GfxObjSeis::GfxObjSeis(QObject* parent) : GfxObj(parent) {}

void GfxObjSeis::setTw(double v) { Tw = v; Update(); }
// setGc(0.5) stores 64 palette steps, and Gc() then returns 0.5.
void GfxObjSeis::setGc(double v) { gc = v * 128.0; Update(); }
double GfxObjSeis::Gc() const { return gc / 128.0; }
double GfxObjSeis::Gw() const { return gw; }
void GfxObjSeis::setGw(double v) { gw = v; Update(); }
void GfxObjSeis::setDispWig(bool on) { dispWig = on; Update(); }
bool GfxObjSeis::DispWig() const { return dispWig; }
void GfxObjSeis::setDispCol(bool on) { dispCol = on; Update(); }
bool GfxObjSeis::DispCol() const { return dispCol; }
void GfxObjSeis::setWFill(int mode) { wFill = mode; Update(); }
int GfxObjSeis::WFill() const { return wFill; }
void GfxObjSeis::setWLcolor(unsigned int rgb) { WLcolor = rgb; Update(); }
void GfxObjSeis::setWFcolor(unsigned int rgb) { WFcolor = rgb; Update(); }
void GfxObjSeis::setSLcolor(unsigned int rgb) { SLcolor = rgb; Update(); }

void GfxObjSeis::copySettings(const GfxObjSeis* other)
{
    // A null other changes nothing and does not repaint.
    if (!other) return;
    SLcolor = other->SLcolor;
    WFcolor = other->WFcolor;
    WLcolor = other->WLcolor;
    wFill = other->wFill;
    dispCol = other->dispCol;
    dispWig = other->dispWig;
    gw = other->gw;
    gc = other->gc;
    pal = other->pal;
    Update();
}

void GfxObjSeis::setPal(QList<unsigned int> colours)
{
    pal = colours;
    Update();
}

void GfxObjSeis::setPal()
{
    setPal(QList<unsigned int>());
}

void GfxObjSeis::setSrc(GfxSrcSeis* s)
{
    // The base call has already run SrcChanged, whose cast set seisSrc; then seisSrc is assigned
    // directly.
    GfxObj::setSrc(s);
    seisSrc = s;
    Preset();
}

void GfxObjSeis::SrcChanged()
{
    // qobject_cast gives null when src is null or is not a GfxSrcSeis.
    seisSrc = qobject_cast<GfxSrcSeis*>(src);
}
