#pragma once

#include "core/state/programstate.h"

#include <QObject>
#include <QTimer>

namespace karte {

// Live redraws without a queue: inputs that move the view (a drag, the
// wheel, the overview) only set the view they want; one redraw follows in
// the next turn of the event loop, for the latest view asked for. Pointer
// events that arrive while a frame is drawn thus replace each other instead
// of each waiting for its own frame.
class RedrawCoalescer : public QObject {
    Q_OBJECT
public:
    explicit RedrawCoalescer(QObject* parent = nullptr);

    // The view to show next (z, sx, sy); replaces one asked for before.
    void request(const MapView& target);
    bool pending() const { return _pending; }
    // The view last asked for (the one a pending redraw will show).
    const MapView& target() const { return _target; }
    // Emits the pending redraw now (a drag's release, a click that must
    // see the final view); nothing when none is pending.
    void flush();
    // Forgets a pending redraw (the map was replaced).
    void cancel();

signals:
    // Show this view: set the scroll bars (signals blocked) and redraw once.
    void redraw(const MapView& target);

private:
    QTimer _timer;
    MapView _target;
    bool _pending = false;
};

} // namespace karte
