// Shared by the canvas, view, source and section tests: a Qt application for
// fonts and widgets, canvases bound to a rectangle without a target, and
// pixel sets to compare pictures.
#ifndef VEMLOR_GFX_TESTUTIL_H
#define VEMLOR_GFX_TESTUTIL_H

#include "gfx.h"

#include <QApplication>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace gfxtest {

class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!qApp) {
            static int argc = 1;
            static char name[] = "gfx_test";
            static char* argv[] = {name, nullptr};
            app = new QApplication(argc, argv);
        }
    }
    void TearDown() override
    {
        delete app;
        app = nullptr;
    }

private:
    QApplication* app = nullptr;
};

[[maybe_unused]] static ::testing::Environment* const qtEnv =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

using Pixels = std::set<std::pair<int, int>>;

// Binds g to the rectangle (x, y, w, h) of a paint without a target.
inline void bind(Gfx& g, int x, int y, int w, int h)
{
    QRect r(x, y, w, h);
    g.SetViewPort(nullptr, &r);
}

// The raw 32-bit value at canvas (x, y), alpha byte included.
inline unsigned raw(const QImage& img, int x, int y)
{
    return reinterpret_cast<const unsigned*>(img.constScanLine(y))[x];
}

// Canvas coordinates of every pixel with the given raw value.
inline Pixels pixelsOf(const QImage& img, unsigned value)
{
    Pixels p;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (raw(img, x, y) == value) p.insert({x, y});
    return p;
}

inline Pixels nonWhite(const QImage& img)
{
    Pixels p;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (raw(img, x, y) != 0xFFFFFFFFu) p.insert({x, y});
    return p;
}

// Number of pixels that differ between two images of one size.
inline int differences(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (raw(a, x, y) != raw(b, x, y)) ++n;
    return n;
}

}  // namespace gfxtest

#endif
