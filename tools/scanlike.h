#pragma once

// A scanned topographic sheet, made up row by row: paper with grain, fine
// brown contour lines (every fifth one bolder), a blue kilometre grid and
// black roads. Made for the benchmarks of huge scans and the zoom pictures
// in docs/; any size, no image of the whole needed.

#include <QtGui/qrgb.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace karte::scanlike {

class Sheet {
public:
    Sheet(int width, int height)
        : _width(width)
    {
        auto table = [](int n, double period, bool cosine) {
            std::vector<float> t(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                t[static_cast<std::size_t>(i)] = float(cosine ? std::cos(i / period) : std::sin(i / period));
            return t;
        };
        _sx1 = table(width, 1700, false);
        _cx1 = table(width, 1700, true);
        _sx2 = table(width, 430, false);
        _cx2 = table(width, 430, true);
        _cy1 = table(height, 2100, true);
        _sy1 = table(height, 2100, false);
        _sy2 = table(height, 430, false);
        _cy2 = table(height, 430, true);
    }

    // Row y as RGB32 pixels (alpha 0xFF), width pixels.
    void row(int y, QRgb* out) const
    {
        const auto Y = static_cast<std::size_t>(y);
        for (int x = 0; x < _width; ++x) {
            const auto X = static_cast<std::size_t>(x);
            // Height in metres and its gradient per pixel.
            const float a = 300 * _sx1[X] * _cy1[Y];
            const float b = 60 * (_sx2[X] * _cy2[Y] + _cx2[X] * _sy2[Y]); // sin((x + y) / 430)
            const float h = a + b + 0.01f * float(x);
            const float dx = 300 / 1700.f * _cx1[X] * _cy1[Y] + 60 / 430.f * (_cx2[X] * _cy2[Y] - _sx2[X] * _sy2[Y]) + 0.01f;
            const float dy = -300 / 2100.f * _sx1[X] * _sy1[Y] + 60 / 430.f * (_cx2[X] * _cy2[Y] - _sx2[X] * _sy2[Y]);
            const float slope = std::sqrt(dx * dx + dy * dy) + 1e-4f;
            // Distance in pixels to the nearest 5 m contour.
            const float level = h / 5;
            const float frac = level - std::floor(level);
            const float distance = std::min(frac, 1 - frac) * 5 / slope;
            const bool index = static_cast<long>(std::lround(level)) % 5 == 0;
            const uint32_t grain = hash(uint32_t(x), uint32_t(y));
            int r = 244 + int(grain & 7) - 4, g = 238 + int(grain >> 3 & 7) - 4, bl = 224 + int(grain >> 6 & 7) - 4;
            if (distance < (index ? 1.0f : 0.55f)) {
                r = 150 + int(grain >> 9 & 15);
                g = 90 + int(grain >> 13 & 15);
                bl = 40 + int(grain >> 17 & 15);
            }
            if (x % 1000 == 0 || y % 1000 == 0) {
                r = 60;
                g = 110;
                bl = 200;
            }
            const int road = (x * 3 / 10 - y) % 2500;
            if (road == 0 || road == 1 || road == -2499 || road == -2498) {
                r = 20;
                g = 20;
                bl = 20;
            }
            out[x] = qRgb(r, g, bl);
        }
    }

private:
    static uint32_t hash(uint32_t x, uint32_t y)
    {
        uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        return h;
    }

    int _width;
    std::vector<float> _sx1, _cx1, _sx2, _cx2, _cy1, _sy1, _sy2, _cy2;
};

} // namespace karte::scanlike
