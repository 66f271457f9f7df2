// Draws the zoom pictures of docs/: a scan-like sheet with fine contour
// lines shown on an 800 x 500 canvas at zoom 1 (docs/zoom1.png) and at zoom
// 0.25 (docs/zoom025.png) through the view's copy from the reduced copies;
// with --nearest also the old pixel-picking view at 0.25
// (docs/zoom025-nearest.png) for comparison.
// Usage: zoomshots [output folder] [--nearest]   (default: docs)

#include "scanlike.h"

#include "core/files/atomicfile.h"
#include "ui/platform/mapimage.h"
#include "ui/platform/scaledcopy.h"

#include <QCoreApplication>
#include <QImageWriter>

#include <cstdio>

using namespace karte;

namespace {

bool save(const QImage& image, const QString& path)
{
    QString error;
    const bool ok = atomicfile::writeAtomically(
        path,
        [&image](QIODevice& device) {
            QImageWriter writer(&device, "png");
            return writer.write(image) ? QString() : writer.errorString();
        },
        &error);
    if (!ok)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool nearest = args.contains(QStringLiteral("--nearest"));
    QString folder = QStringLiteral("docs");
    for (const QString& a : args)
        if (!a.startsWith(QStringLiteral("--")))
            folder = a;

    constexpr int width = 3600, height = 2400;
    QImage sheet(width, height, QImage::Format_RGB32);
    const scanlike::Sheet rows(width, height);
    for (int y = 0; y < height; ++y)
        rows.row(y, reinterpret_cast<QRgb*>(sheet.scanLine(y)));
    const MapImage map(sheet);

    QImage canvas(800, 500, QImage::Format_RGB32);
    copyVisiblePart(canvas, map, 1500, 900, 1.0f);
    bool ok = save(canvas, folder + QStringLiteral("/zoom1.png"));
    copyVisiblePart(canvas, map, 100, 100, 0.25f);
    ok = save(canvas, folder + QStringLiteral("/zoom025.png")) && ok;
    if (nearest) {
        copyVisiblePart(canvas, map.full(), 100, 100, 0.25f);
        ok = save(canvas, folder + QStringLiteral("/zoom025-nearest.png")) && ok;
    }
    return ok ? 0 : 1;
}
