#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRandomGenerator>

namespace karte::test {

// A map whose every pixel names its own position (red = x mod 256, green =
// y mod 256, blue = the high bits of both), so that a shifted, swapped or
// scaled image shows, and a canvas pixel tells which image pixel it shows.
inline QImage positionImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, ((x >> 8) << 4) | (y >> 8)));
    return image;
}

// The image position a pixel of positionImage names (up to 4095).
inline QPoint imagePointOf(QRgb pixel)
{
    return QPoint(qRed(pixel) | ((qBlue(pixel) >> 4) << 8), qGreen(pixel) | ((qBlue(pixel) & 15) << 8));
}

// Random colours from a fixed seed: every pixel differs from its neighbours.
inline QImage noiseImage(int width, int height, quint32 seed = 7)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xff000000 | (random.generate() & 0xffffff);
    }
    return image;
}

// One colour throughout.
inline QImage filledImage(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace karte::test
