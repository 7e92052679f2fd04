/*
 * A widget that keeps a list of drawing objects and paints them through its Gfx canvas. Each paint
 * sets the canvas viewport to the exposed rectangle, emits OnPrevDraw, draws the objects by layer,
 * emits OnPostDraw and then paints the canvas. Objects join and leave through RegisterLink and
 * UnRegisterLink.
 */
#include "gfxview.h"

#include "gfxobj.h"

#include <QMetaMethod>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

GfxView::GfxView(QWidget* parent) : QWidget(parent)
{
    setFixedSize(5000, 5000);
    setMouseTracking(true);
    pxmmX = logicalDpiX() / 25.5;
    pxmmY = logicalDpiY() / 25.5;
}

GfxView::~GfxView()
{
    // Lets UnRegisterLink skip update() on a widget that is being destroyed.
    dying = true;
    // Each detach removes the object from the list, so take the first until
    // none is left.
    while (!links.isEmpty()) {
        GfxObj* obj = links.first();
        links.removeAll(obj);
        if (obj->View() == this) obj->setView(nullptr);
    }
}

void GfxView::RegisterLink(GfxObj* obj)
{
    links.append(obj);
    update();
}

void GfxView::UnRegisterLink(GfxObj* obj)
{
    links.removeAll(obj);
    if (!dying) update();
}

void GfxView::Preset()
{
    // Iterates over a copy, so the loop is unaffected if links changes during a call.
    const QList<GfxObj*> objs = links;
    for (GfxObj* obj : objs) obj->Preset();
}

void GfxView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setBackgroundMode(Qt::TransparentMode);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    pxmmX = p.device()->logicalDpiX() / 25.5;
    pxmmY = p.device()->logicalDpiY() / 25.5;
    QRect exposed = event->rect();
    gfx.SetViewPort(&p, &exposed);
    if (isSignalConnected(QMetaMethod::fromSignal(&GfxView::OnPrevDraw))) emit OnPrevDraw(this);
    // stable_sort keeps registration order among objects of the same layer; the copy below shields
    // the loop from changes to links made during a Draw.
    std::stable_sort(links.begin(), links.end(), [](GfxObj* a, GfxObj* b) { return a->Layer() < b->Layer(); });
    const QList<GfxObj*> objs = links;
    for (GfxObj* obj : objs) obj->Draw();
    if (isSignalConnected(QMetaMethod::fromSignal(&GfxView::OnPostDraw))) emit OnPostDraw(this);
    gfx.Paint();
}

void GfxView::mousePressEvent(QMouseEvent* event)
{
    emit mouseEvent(event);
    QWidget::mousePressEvent(event);
}

void GfxView::wheelEvent(QWheelEvent* event)
{
    emit wheel_Event(event);
    QWidget::wheelEvent(event);
}
