#pragma once

#include <QRgb>
#include <QtGlobal>

namespace karte::rgbrows {

// One row of three bytes a pixel made Format_RGB32 pixels (alpha 0xFF):
// `width` pixels from 3 * width bytes of `src` into `dst`. BMP rows store
// blue, green, red; TIFF rows red, green, blue.
void bgrToRgb32(const uchar* src, QRgb* dst, int width);
void rgbToRgb32(const uchar* src, QRgb* dst, int width);

} // namespace karte::rgbrows
