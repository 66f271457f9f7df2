/*
 * request stores the latest view and starts a zero-interval single-shot timer; its timeout calls
 * flush, which emits that view once.
 */
#include "ui/view/redrawcoalescer.h"

namespace karte {

RedrawCoalescer::RedrawCoalescer(QObject* parent)
    : QObject(parent)
{
    _timer.setSingleShot(true);
    _timer.setInterval(0);
    connect(&_timer, &QTimer::timeout, this, &RedrawCoalescer::flush);
}

void RedrawCoalescer::request(const MapView& target)
{
    _target = target;
    _pending = true;
    if (!_timer.isActive())
        _timer.start();
}

void RedrawCoalescer::flush()
{
    // Stopped so that a direct call is not followed by a second timeout.
    _timer.stop();
    if (!_pending)
        return;
    _pending = false;
    emit redraw(_target);
}

void RedrawCoalescer::cancel()
{
    _timer.stop();
    _pending = false;
}

} // namespace karte
