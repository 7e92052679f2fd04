// Time axis beside the section: a tick every time step and a label in
// milliseconds every few ticks, starting at Y1 itself, each label wholly
// inside the axis. It shares the section's vertical mapping and always fills
// its view's width.
#ifndef VEMLOR_GFXOBJTAXIS_H
#define VEMLOR_GFXOBJTAXIS_H

#include "gfxobj.h"

class GfxObjTAxis : public GfxObj
{
    Q_OBJECT

public:
    explicit GfxObjTAxis(QObject* parent = nullptr);

    // 0, and the world x of the column at the canvas width.
    double X1() const override;
    double X2() const override;
    void DoDraw() override;

    // Tick interval in seconds; written directly by the owner, followed by
    // a repaint.
    double timeStep = 0.1;
};

#endif
