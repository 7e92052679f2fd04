#include "myscrollarea.h"

#include <QCursor>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRubberBand>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

namespace {

const QPoint kZoomCursorHotSpot(10, 8);

// The zoom-window cursor: the compiled-in image when the application carries
// one, else a magnifier drawn here with its lens centred on the hot spot.
QCursor ZoomWindowCursor()
{
    const QString path = QStringLiteral(":/images/ZoomWCurs.xpm");
    QPixmap pm;
    if (QFile::exists(path))
        pm.load(path);
    if (pm.isNull()) {
        QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        const QPoint c = kZoomCursorHotSpot;
        // Handle, drawn twice (white under black) so that it shows on dark
        // and light sections alike.
        p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPoint(5, 5), c + QPoint(13, 13));
        p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPoint(5, 5), c + QPoint(13, 13));
        // Lens with a cross marking the hot spot.
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(255, 255, 255, 160));
        p.drawEllipse(c, 7, 7);
        p.drawLine(c - QPoint(3, 0), c + QPoint(3, 0));
        p.drawLine(c - QPoint(0, 3), c + QPoint(0, 3));
        // The frame of the window to draw, lower right.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(19, 21, 11, 9);
        p.end();
        pm = QPixmap::fromImage(img);
    }
    return QCursor(pm, kZoomCursorHotSpot.x(), kZoomCursorHotSpot.y());
}

// The rectangle spanned by two points, both included, whichever way the
// drag went.
QRect SpannedRect(QPoint a, QPoint b)
{
    QRect r(a, b);
    if (r.right() < r.left() - 1) {
        const int l = r.left();
        r.setLeft(r.right());
        r.setRight(l);
    }
    if (r.bottom() < r.top() - 1) {
        const int t = r.top();
        r.setTop(r.bottom());
        r.setBottom(t);
    }
    return r;
}

} // namespace

MyScrollArea::MyScrollArea(QWidget* widget, int axes) : QScrollArea(nullptr), hosted(widget), axes(axes)
{
    setWidget(hosted);
    setFrameStyle(0);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &MyScrollArea::on_hScroll);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MyScrollArea::on_vScroll);
}

void MyScrollArea::setHscroll(int value)
{
    suppress = true;
    horizontalScrollBar()->setValue(takesHorizontal() ? value : 0);
    suppress = false;
}

void MyScrollArea::setVscroll(int value)
{
    suppress = true;
    verticalScrollBar()->setValue(takesVertical() ? value : 0);
    suppress = false;
}

void MyScrollArea::setZoomW(int on)
{
    if (on) {
        if (band)
            return;
        band = new QRubberBand(QRubberBand::Rectangle, this);
        band->hide();
        bandPressed = false;
        // A drag in progress cannot go on under the zoom cursor; its
        // release now belongs to the zoom window (and is ignored there).
        panning = false;
        setCursor(ZoomWindowCursor());
    } else if (band) {
        endZoomWindow();
    }
}

void MyScrollArea::endZoomWindow()
{
    setCursor(Qt::ArrowCursor);
    delete band;
    band = nullptr;
    bandPressed = false;
}

void MyScrollArea::emitZoomChanged(double zx, double zy, int x, int y)
{
    emit zoomChanged(zx, zy, x, y);
}

void MyScrollArea::wheelEvent(QWheelEvent* event)
{
    // Vertical wheels report in y, tilt wheels and horizontal wheels in x.
    const QPoint a = event->angleDelta();
    const int d = a.y() != 0 ? a.y() : a.x();
    const double step = 1.0 + std::abs(d) * 0.002;
    const double f = d >= 0 ? step : 1.0 / step;
    const QPoint p = event->position().toPoint();
    emitZoomChanged(takesHorizontal() ? f : 1.0, takesVertical() ? f : 1.0, p.x(), p.y());
    event->accept();
}

void MyScrollArea::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (band) {
        if (event->button() == Qt::RightButton) {
            endZoomWindow();
            return;
        }
        anchor = p;
        bandPressed = true;
        band->setGeometry(QRect(anchor, anchor - QPoint(2, 2)));
        band->show();
        return;
    }
    if (axes != 0 && event->button() == Qt::RightButton) {
        panning = true;
        lastX = p.x();
        lastY = p.y();
        setCursor(Qt::OpenHandCursor);
    }
    emit mouseEvent(event);
}

void MyScrollArea::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (band) {
        if (bandPressed)
            band->setGeometry(SpannedRect(anchor, p));
        return;
    }
    if (panning) {
        const int h = horizontalScrollBar()->value();
        const int v = verticalScrollBar()->value();
        setHscroll(takesHorizontal() ? h + lastX - p.x() : h);
        setVscroll(takesVertical() ? v + lastY - p.y() : v);
        lastX = p.x();
        lastY = p.y();
        emitZoomChanged(0, 0, takesHorizontal() ? horizontalScrollBar()->value() : -1,
                        takesVertical() ? verticalScrollBar()->value() : -1);
    }
    emit mouseEvent(event);
}

void MyScrollArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (band) {
        // A release whose press happened before the mode began (the click
        // that switched it on, or the end of a drag) selects nothing.
        if (!bandPressed)
            return;
        const QRect r = band->geometry();
        endZoomWindow();
        emit zoomW(r);
    } else if (event->button() == Qt::RightButton) {
        setCursor(Qt::ArrowCursor);
        panning = false;
    }
    emit mouseEvent(event);
}

void MyScrollArea::keyPressEvent(QKeyEvent* event)
{
    emit keyEvent(event);
    // Plain widget handling: arrow and page keys must not scroll the area.
    QWidget::keyPressEvent(event);
}

void MyScrollArea::on_vScroll(int value)
{
    Q_UNUSED(value);
    if (!suppress)
        emitZoomChanged(0, 0, -1, verticalScrollBar()->value());
}

void MyScrollArea::on_hScroll(int value)
{
    Q_UNUSED(value);
    if (!suppress)
        emitZoomChanged(0, 0, horizontalScrollBar()->value(), -1);
}
