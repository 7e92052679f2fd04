// Build-time renderer of the application's drawings: each SVG source becomes
// the image file that the resource file compiles in.
//
//   svgrender IN.svg OUT.png|OUT.xpm [IN.svg OUT ...]
//
// An image takes the size the drawing declares (its width and height). XPM
// knows only opaque and fully transparent pixels, so for an XPM output every
// pixel is made one or the other, which also keeps a cursor's edges crisp.
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

bool render(const QString& in, const QString& out)
{
    QSvgRenderer svg(in);
    if (!svg.isValid()) {
        std::fprintf(stderr, "svgrender: %s is not a valid SVG drawing\n", qPrintable(in));
        return false;
    }
    const QSize size = svg.defaultSize();
    if (size.isEmpty()) {
        std::fprintf(stderr, "svgrender: %s declares no width and height\n", qPrintable(in));
        return false;
    }
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        svg.render(&p);
    }
    const QString suffix = QFileInfo(out).suffix().toLower();
    if (suffix == QLatin1String("xpm")) {
        for (int y = 0; y < img.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                line[x] = qAlpha(line[x]) >= 128 ? (line[x] | 0xff000000u) : 0u;
        }
    }
    if (!img.save(out, suffix.toUpper().toLatin1().constData())) {
        std::fprintf(stderr, "svgrender: cannot write %s\n", qPrintable(out));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (argc - 1) % 2 != 0) {
        std::fprintf(stderr, "usage: svgrender IN.svg OUT.png|OUT.xpm [IN.svg OUT ...]\n");
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2)
        if (!render(QString::fromLocal8Bit(argv[i]), QString::fromLocal8Bit(argv[i + 1])))
            return 1;
    return 0;
}
