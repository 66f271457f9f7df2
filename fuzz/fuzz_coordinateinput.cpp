// Coordinates as a person types them into "Passpunkte" (degrees, or grid
// metres), from the bytes as UTF-8: a value is either refused or finite and
// within its limit.
#include "fuzzsupport.h"

#include "ui/calibration/coordinateinput.h"

#include <QString>

#include <cmath>

using namespace karte;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0; // a text field's worth
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const double limit : {90.0, 180.0}) {
        const std::optional<double> v = coordinateinput::degrees(text, limit);
        if (v && !(std::isfinite(*v) && std::fabs(*v) <= limit))
            fuzz::fail("degrees beyond the limit");
    }
    const std::optional<double> m = coordinateinput::metres(text);
    if (m && !(std::isfinite(*m) && std::fabs(*m) <= 1e8))
        fuzz::fail("metres beyond any grid");
    return 0;
}
