/*
 * Helpers for tests over the program state: one asks whether any window is registered for the end
 * of kalibrechnen, the other checks two calibration records field by field.
 */
#pragma once

#include "core/state/programstate.h"

#include <QTest>

namespace karte::test {

// Whether some window listens for the end of kalibrechnen.
inline bool listensToCalibration(const ProgramState& state)
{
    return state.changes.calibrationWatched();
}

// Every field of the record, exactly.
inline void compareRecords(const CalibrationRecord& actual, const CalibrationRecord& expected)
{
    // A QCOMPARE failure returns from this helper only, so the calling test goes on past it unless
    // it checks QTest::currentTestFailed().
    QCOMPARE(actual.cx1, expected.cx1);
    QCOMPARE(actual.cy1, expected.cy1);
    QCOMPARE(actual.Lgrd1, expected.Lgrd1);
    QCOMPARE(actual.Bgrd1, expected.Bgrd1);
    QCOMPARE(actual.cx2, expected.cx2);
    QCOMPARE(actual.cy2, expected.cy2);
    QCOMPARE(actual.Lgrd2, expected.Lgrd2);
    QCOMPARE(actual.Bgrd2, expected.Bgrd2);
    QCOMPARE(actual.L0, expected.L0);
    QCOMPARE(actual.Lx, expected.Lx);
    QCOMPARE(actual.Ly, expected.Ly);
    QCOMPARE(actual.B0, expected.B0);
    QCOMPARE(actual.Bx, expected.Bx);
    QCOMPARE(actual.By, expected.By);
    QCOMPARE(actual.maß, expected.maß);
    QCOMPARE(actual.alpha, expected.alpha);
}

} // namespace karte::test
