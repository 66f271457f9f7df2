#pragma once

// The main() of a benchmark that draws: Qt's offscreen platform unless
// another is asked for, a QGuiApplication for the canvas font, then the
// registered benchmarks.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace karte::bench {

inline int runDrawingBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace karte::bench
