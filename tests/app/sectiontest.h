// What the section and processing tests share: the window shown at a fixed
// size, small IEEE-float SEG-Y fixtures opened through it, rendered pixels of
// the section view and the user's mouse on the section.
#ifndef VEMLOR_TESTS_SECTIONTEST_H
#define VEMLOR_TESTS_SECTIONTEST_H

#include "windowtest.h"

#include "furlib.h"
#include "gfxutil.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>

#include <cmath>
#include <vector>

namespace st {

inline QColor rgbOf(const QImage& img, int x, int y) { return QColor::fromRgb(img.pixel(x, y)); }

class SectionTest : public wt::WindowTest {
protected:
    // Builds the window and shows it at 1282 x 702, the form's own size.
    MainWindow* show()
    {
        MainWindow* w = build();
        EXPECT_TRUE(showAtFormSize(w));
        settle();
        return w;
    }

    // nt traces of ns IEEE samples at si us; sample(i, j) and header(i, hdr)
    // as in fx::Sgy.
    QString fixture(const QString& name, int nt, int ns, int siUs, std::function<double(int, int)> sample,
                    std::function<void(int, unsigned char*)> header = [](int, unsigned char*) {})
    {
        fx::Sgy s;
        s.fmt = 5;
        s.nt = nt;
        s.ns = ns;
        s.siUs = siUs;
        s.sample = std::move(sample);
        s.header = std::move(header);
        return writeSgy(name, s);
    }

    // Opens path and lets the section paint.
    void open(const QString& path)
    {
        openFile(path);
        settle();
    }

    // The section view as it draws itself now.
    QImage shot() { return form.sectView->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // View column of trace i.
    int column(int i)
    {
        const double scale = form.sectView->pxmmX * form.sectView->zoomX;
        const GfxObjSeisSect& s = probe.sect();
        return Round(((i - probe.sect().X1()) * s.sx() * probe.sect().Xs() + probe.sect().Xo()) * scale);
    }

    // Mouse events on the section view at view position p, delivered as the
    // toolkit delivers them (the view passes them on to its scroll area).
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton)
    {
        QWidget* v = form.sectView;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                          ? Qt::MouseButtons()
                                          : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(p), v->mapToGlobal(QPointF(p)), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
        QApplication::sendEvent(v, &e);
    }
    void click(QPoint p)
    {
        mouse(QEvent::MouseButtonPress, p);
        mouse(QEvent::MouseButtonRelease, p);
        settle();
    }

    // A line of text typed into an edit and confirmed with Enter.
    static void typeInto(QLineEdit* e, const QString& text)
    {
        typeLine(e, text);
        QTest::keyClick(e, Qt::Key_Return);
        settle();
    }

    // The largest absolute sample of trace i as the section draws it.
    float drawnMax(int i)
    {
        const Ttr t = probe.trace(i);
        return t.smp ? MaxAmp(t.smp, t.ns) : -1.0f;
    }
};

} // namespace st

#endif
