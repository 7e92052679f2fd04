// Drawing view: a plain widget that hosts drawing objects and repaints them
// through its own raster canvas, one exposed rectangle at a time.
#ifndef VEMLOR_GFXVIEW_H
#define VEMLOR_GFXVIEW_H

#include "gfx.h"

#include <QList>
#include <QWidget>

class GfxObj;
class QMouseEvent;
class QPaintEvent;
class QWheelEvent;

class GfxView : public QWidget
{
    Q_OBJECT

public:
    explicit GfxView(QWidget* parent = nullptr);
    ~GfxView() override;

    // Called by GfxObj::setView and by a drawing object's destructor only.
    void RegisterLink(GfxObj* obj);
    void UnRegisterLink(GfxObj* obj);
    // Marks every linked object for a rebuild of its geometry; the view
    // repaints. Call it after changing zoomX or zoomY.
    void Preset();

    Gfx* canvas() { return &gfx; }
    const QList<GfxObj*>& Links() const { return links; }

    // Device pixels per millimetre (logical DPI / 25.5), refreshed at every
    // paint from the painted device.
    double pxmmX = 1.0, pxmmY = 1.0;
    // Zoom factors, written directly by the owner.
    double zoomX = 1.0, zoomY = 1.0;

signals:
    void OnPrevDraw(GfxView* view);
    void OnPostDraw(GfxView* view);
    void mouseEvent(QMouseEvent* event);
    void wheel_Event(QWheelEvent* event);
    void timeSetEvent(double time);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    Gfx gfx;
    QList<GfxObj*> links;
    bool dying = false;
};

#endif
