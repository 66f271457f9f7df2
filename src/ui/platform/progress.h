#pragma once

#include <functional>

namespace karte {

// Told how much of a long piece of work is done, as a fraction 0..1; returns
// false when the work is to stop (the user cancelled). May be called from a
// worker thread.
using ProgressFunction = std::function<bool(double fractionDone)>;

} // namespace karte
