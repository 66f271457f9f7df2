/*
 * Draws one summit's symbol around canvas pixel (x, y): the type string picks an element list,
 * whose lines, rectangles and single pixels go to the Canvas in table order in one colour. A type
 * other than the six named ones gets the red square. The canvas clips, so a symbol near an edge is
 * drawn in part.
 */
#include "core/overlay/summitsymbol.h"

namespace karte {

namespace {

// Palette numbers 0..15 as the Canvas takes them.
constexpr int darkBlue = 1;
constexpr int darkGreen = 2;
constexpr int darkMagenta = 5;
constexpr int green = 10;
constexpr int red = 12;

} // namespace

void drawSummitSymbol(Canvas& canvas, const QString& typ, int x, int y)
{
    // The element lists keep the order and end points of the symbol table,
    // so the last element drawn wins where two overlap.
    if (typ == QLatin1String("G")) {
        // A one-pixel tip over rows of widths 3, 5 and 7 fills rows y-3 to y+3.
        canvas.pixel(x, y - 3, red);
        canvas.rect(x - 1, y - 2, x + 1, y - 1, red);
        canvas.rect(x - 2, y, x + 2, y + 1, red);
        canvas.rect(x - 3, y + 2, x + 3, y + 3, red);
    } else if (typ == QLatin1String("W")) {
        // A 5 by 8 block from x-3 to x+1 and rows y-4 to y+3, with short strokes to its right.
        canvas.rect(x - 3, y - 4, x + 1, y + 3, green);
        canvas.line(x + 2, y + 1, x + 3, y + 1, green);
        canvas.line(x + 2, y - 3, x + 3, y - 3, green);
        canvas.line(x + 4, y, x + 4, y - 2, green);
    } else if (typ == QLatin1String("H")) {
        canvas.line(x - 3, y + 2, x - 2, y + 2, darkMagenta);
        canvas.line(x - 2, y + 1, x - 2, y - 2, darkMagenta);
        canvas.line(x - 1, y - 3, x + 1, y - 3, darkMagenta);
        canvas.line(x + 2, y + 1, x + 2, y - 2, darkMagenta);
        canvas.line(x + 3, y + 2, x + 2, y + 2, darkMagenta);
    } else if (typ == QLatin1String("P")) {
        // The stem runs ten pixels from y+3 up to y-6; the bowl's rows are y-1 and y-6.
        canvas.line(x - 2, y + 3, x - 2, y - 6, darkBlue);
        canvas.line(x - 1, y - 1, x + 1, y - 1, darkBlue);
        canvas.line(x - 1, y - 6, x + 1, y - 6, darkBlue);
        canvas.line(x + 1, y - 1, x + 3, y - 3, darkBlue);
        canvas.line(x + 1, y - 6, x + 3, y - 4, darkBlue);
    } else if (typ == QLatin1String("C")) {
        // The outer strokes cross and end at y-7; the inner two meet at (x, y-4).
        canvas.line(x - 4, y + 3, x + 4, y + 3, darkGreen);
        canvas.line(x - 4, y + 2, x + 1, y - 7, darkGreen);
        canvas.line(x + 4, y + 2, x - 1, y - 7, darkGreen);
        canvas.line(x - 3, y + 2, x, y - 4, darkGreen);
        canvas.line(x + 3, y + 2, x, y - 4, darkGreen);
    } else if (typ == QLatin1String("T")) {
        // A 3 by 3 centre square with eight two-pixel rays starting 3 pixels out.
        canvas.rect(x - 1, y - 1, x + 1, y + 1, darkGreen);
        canvas.line(x, y + 3, x, y + 4, darkGreen);
        canvas.line(x, y - 3, x, y - 4, darkGreen);
        canvas.line(x + 3, y, x + 4, y, darkGreen);
        canvas.line(x - 3, y, x - 4, y, darkGreen);
        canvas.line(x + 3, y + 3, x + 4, y + 4, darkGreen);
        canvas.line(x - 3, y - 3, x - 4, y - 4, darkGreen);
        canvas.line(x + 3, y - 3, x + 4, y - 4, darkGreen);
        canvas.line(x - 3, y + 3, x - 4, y + 4, darkGreen);
    } else {
        // The fallback square is 5 by 5, the size of a waypoint's yellow square, but red.
        canvas.rect(x - 2, y - 2, x + 2, y + 2, red);
    }
}

} // namespace karte
