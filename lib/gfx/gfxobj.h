// Drawing objects: a rectangle of world coordinates placed on paper (offsets
// in millimetres, scales in millimetres per world unit) and drawn into the
// canvas of the view it is linked to.
//
// World-to-pixel mapping, shared by every object and by the owner of the
// views:
//   sx = -1 when X2 - X1 < 0, else +1 (sy likewise from Y2 - Y1);
//   px(x) = round(((x - X1) * sx * Xs + Xo) * pxScaleX),
//   py(y) = round(((y - Y1) * sy * Ys + Yo) * pxScaleY)   (half away from 0);
//   inverse x = X1 + sx * (px / pxScaleX - Xo) / Xs, y likewise.
// X1, X2, Y1, Y2 here are the stored values (mX1 ...), not the virtual
// getters, which sub-classes may override for the pixel box.
#ifndef VEMLOR_GFXOBJ_H
#define VEMLOR_GFXOBJ_H

#include <QList>
#include <QObject>

class Gfx;
class GfxView;
class GfxSrc;
class GfxSrcSeis;

class GfxObj : public QObject
{
    Q_OBJECT

public:
    explicit GfxObj(QObject* parent = nullptr);
    // Unlinks itself from its view and its data source.
    ~GfxObj() override;

    // Geometry setters store the value, then Preset().
    virtual void setXo(double v);
    virtual void setYo(double v);
    virtual void setX1(double v);
    virtual void setX2(double v);
    virtual void setXs(double v);
    virtual void setY1(double v);
    virtual void setY2(double v);
    virtual void setYs(double v);
    virtual double Xo() const;
    virtual double Yo() const;
    virtual double X1() const;
    virtual double X2() const;
    virtual double Xs() const;
    virtual double Y1() const;
    virtual double Y2() const;
    virtual double Ys() const;
    // Repaints the linked view without a rebuild (settings that only change
    // the look).
    virtual void Update();
    // Rebuilds whatever depends on the geometry; must clear needPreset.
    virtual void DoPreset();
    // Draws into gfx inside the current canvas extent.
    virtual void DoDraw();

    // Called by the view's paint.
    void Draw();
    // Marks the geometry stale (rebuilt at the next draw) and repaints.
    void Preset();
    void setTrim(bool on);
    void setLayer(int l);
    // Null detaches.
    void setView(GfxView* v);
    void setSrc(GfxSrc* s);

    GfxView* View() const { return view; }
    GfxSrc* Src() const { return src; }
    int Layer() const { return layer; }
    bool Trim() const { return trim; }
    bool NeedPreset() const { return needPreset; }

    // Sizes of the stored world rectangle: on paper (mm), in device pixels
    // without zoom (0 without a view), in view pixels with zoom (0 without a
    // view).
    double WidthMM() const;
    double HeightMM() const;
    double WidthPix() const;
    double HeightPix() const;
    int WidthView() const;
    int HeightView() const;

    // The mapping (see above). pxU/pyU are the unrounded pixel positions.
    double sx() const { return mX2 - mX1 < 0 ? -1.0 : 1.0; }
    double sy() const { return mY2 - mY1 < 0 ? -1.0 : 1.0; }
    double pxU(double x) const { return ((x - mX1) * sx() * mXs + mXo) * pxScaleX; }
    double pyU(double y) const { return ((y - mY1) * sy() * mYs + mYo) * pxScaleY; }
    double px(double x) const;
    double py(double y) const;
    double wx(double pixel) const { return mX1 + sx() * (pixel / pxScaleX - mXo) / mXs; }
    double wy(double pixel) const { return mY1 + sy() * (pixel / pxScaleY - mYo) / mYs; }

    // Canvas extent of the current paint (view coordinates).
    int canvasLeft = 0, canvasRight = 0, canvasWidth = 0, canvasHeight = 0, canvasTop = 0, canvasBottom = 0;
    // Canvas of the linked view during a draw.
    Gfx* gfx = nullptr;
    // View pixels per millimetre: view pxmm times zoom.
    double pxScaleX = 1.0, pxScaleY = 1.0;

protected:
    // Told after every change of the data source, before the preset.
    virtual void SrcChanged() {}

    bool needPreset = true;
    bool trim = true;
    double mXo = 0, mYo = 0;
    double mX1 = 0, mX2 = 0, mY1 = 0, mY2 = 0;
    double mXs = 1.0, mYs = 1.0;
    int layer = 0;
    GfxView* view = nullptr;
    GfxSrc* src = nullptr;
};

// Base of the seismic drawing objects: the display settings that the section
// and the header band share.
class GfxObjSeis : public GfxObj
{
    Q_OBJECT

public:
    explicit GfxObjSeis(QObject* parent = nullptr);

    // Setters store the value and repaint (no rebuild).
    virtual void setTw(double v);
    virtual void setGc(double v);  // stored as v * 128 palette steps
    virtual double Gc() const;
    virtual double Gw() const;
    virtual void setGw(double v);
    virtual void setDispWig(bool on);
    virtual bool DispWig() const;
    virtual void setDispCol(bool on);
    virtual bool DispCol() const;
    virtual void setWFill(int mode);
    virtual int WFill() const;
    virtual void setWLcolor(unsigned int rgb);
    virtual void setWFcolor(unsigned int rgb);
    virtual void setSLcolor(unsigned int rgb);
    // Copies every setting but the trace width from other.
    virtual void copySettings(const GfxObjSeis* other);
    // Colours of palette indices 0..255; empty is the grey ramp.
    virtual void setPal(QList<unsigned int> colours);
    virtual void setPal();
    virtual void setSrc(GfxSrcSeis* s);

    GfxSrcSeis* SeisSrc() const { return seisSrc; }

protected:
    void SrcChanged() override;

    // The same object as the base's src, typed; null with it.
    GfxSrcSeis* seisSrc = nullptr;
    bool dispWig = true;
    bool dispCol = false;
    int wFill = 1;                  // -1 negative lobes, 0 none, +1 positive lobes
    unsigned int SLcolor = 9;       // selected trace line
    unsigned int WLcolor = 0xFF000000u;  // wiggle line
    unsigned int WFcolor = 0xFF000000u;  // wiggle fill
    double gc = 128.0;              // palette steps per unit amplitude
    double gw = 1.0;                // wiggle gain
    double Tw = 1.0;                // trace width in trace spacings
    QList<unsigned int> pal;
};

#endif
