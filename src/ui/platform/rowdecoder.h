#pragma once

#include <QImage>

namespace karte {

// What a format's row decoder hands its rows to. The decoder learns the
// image size from the file's header, asks for the image to fill, writes
// each row's final pixels there (Format_RGB32, alpha 0xFF) and reports them
// as it goes, so that no second full-size copy is ever made.
class RowSink {
public:
    virtual ~RowSink() = default;
    // The image to fill, width by height pixels; null when it cannot be had
    // (too large for the memory or the view): the decoder stops. bottomUp:
    // the decoder fills the bottom row first.
    virtual QImage* begin(int width, int height, bool bottomUp = false) = 0;
    // Rows first .. first + count - 1 hold their final pixels; fraction: the
    // share of the work done, 0..1. False: stop (cancelled).
    virtual bool rowsDone(int first, int count, double fraction) = 0;
    // Progress without finished rows (the passes of an interlaced or
    // progressive file). False: stop.
    virtual bool progress(double fraction) = 0;
};

// How a decoder ended.
enum class DecodeStatus {
    Done,     // every row filled and reported
    Failed,   // not a readable file of the format (garbage, truncated)
    Stopped,  // the sink refused the image or asked to stop
};

} // namespace karte
