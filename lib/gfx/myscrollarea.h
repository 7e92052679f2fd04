// Scroll area around one drawing view that turns the user's gestures into
// signals instead of acting on them: the wheel asks for a zoom about the
// pointer, a right-button drag pans, a moved scroll bar is reported, and in
// zoom-window mode a rubber band selects the rectangle to zoom into. The
// receiver applies the requests to all views so that they stay aligned.
#ifndef MYSCROLLAREA_H
#define MYSCROLLAREA_H

#include <QPoint>
#include <QRect>
#include <QScrollArea>

class QKeyEvent;
class QMouseEvent;
class QRubberBand;
class QWheelEvent;

class MyScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    // axes: bit value 1 lets the vertical axis take part, 2 the horizontal
    // one (3 both, 0 neither).
    MyScrollArea(QWidget* widget, int axes);

    // Move a bar without reporting it; a bar whose axis does not take part
    // is held at 0.
    void setHscroll(int value);
    void setVscroll(int value);
    // Non-zero enters zoom-window mode (one-shot: the next release ends it),
    // zero leaves it.
    void setZoomW(int on);
    void emitZoomChanged(double zx, double zy, int x, int y);

signals:
    // zx, zy: factors for the horizontal and vertical axis about the
    // viewport point (x, y). Both 0: a pure scroll report, x and y being the
    // new horizontal and vertical bar values, -1 for an axis that did not move.
    void zoomChanged(double zx, double zy, int x, int y);
    void zoomW(QRect r);
    void mouseEvent(QMouseEvent* event);
    void keyEvent(QKeyEvent* event);

public slots:
    void on_vScroll(int value);
    void on_hScroll(int value);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool takesHorizontal() const { return (axes & 2) != 0; }
    bool takesVertical() const { return (axes & 1) != 0; }
    void endZoomWindow();

    QWidget* hosted;
    bool panning = false;
    bool suppress = false;
    int axes;
    int lastX = 0;
    int lastY = 0;
    QRubberBand* band = nullptr;
    QPoint anchor;
    // A press in zoom-window mode started the band: only then does a
    // release report a rectangle.
    bool bandPressed = false;
};

#endif
