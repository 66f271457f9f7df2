#include "core/files/trackfile.h"

#include "core/files/columnsplit.h"
#include "core/files/linereader.h"
#include "core/files/textdecoding.h"
#include "core/state/numberformat.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace karte {

namespace {

// Numbers are plain ASCII in either encoding, so they are read straight
// from the bytes. The value-of conversion stops at the first character that
// can have no place in a number; only the bytes before it are converted, so
// a name of megabytes in a number's column costs nothing.
double numberOf(QByteArrayView field)
{
    const auto end = std::find_if(field.begin(), field.end(), [](char c) {
        return !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' || c == ' '
                 || c == '\t' || c == '\n');
    });
    return valueOf(QString::fromLatin1(field.first(end - field.begin())));
}

} // namespace

bool readTrackFile(const QString& path, TrackTable& track, WaypointTable& waypoints, QString* error,
                   TrackCuts* cuts)
{
    QFile file(path);
    if (!openExistingFile(file, error))
        return false;
    readTrackFile(file, track, waypoints, cuts);
    return true;
}

void readTrackFileBytes(const QByteArray& bytes, TrackTable& track, WaypointTable& waypoints)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    readTrackFile(buffer, track, waypoints);
}

void readTrackFile(QIODevice& device, TrackTable& track, WaypointTable& waypoints, TrackCuts* cuts)
{
    const TextEncoding encoding = TextCodec::detect(device);
    TextCodec codec(encoding);
    track.count = 0;
    waypoints.count = 0;
    const int trackCapacity = static_cast<int>(std::min<size_t>(TrackTable::capacity, track.entries.size() - 1));
    const int waypointCapacity =
        static_cast<int>(std::min<size_t>(WaypointTable::capacity, waypoints.entries.size() - 1));

    // Every entry the file gives, breaks included, kept apart from the table
    // so that a file longer than the table can be thinned rather than cut.
    std::vector<TrackPoint> entries;
    int64_t waypointsLeftOut = 0;
    auto appendPoint = [&](double latitude, double longitude) {
        entries.push_back(TrackPoint::at(longitude, latitude));
    };

    LineReader lines(device);
    QByteArrayView view;
    bool firstLine = true;
    while (lines.next(view)) {
        if (firstLine && encoding == TextEncoding::Utf8WithBom)
            view = view.sliced(TextCodec::utf8Bom().size());
        firstLine = false;

        const ColumnSplit fields(view, ',');
        const QByteArrayView kind = fields.column(1);
        const double first = numberOf(kind);
        const double second = numberOf(fields.column(2));
        if (first != 0 && second != 0) {
            appendPoint(first, second);
        } else if (kind == "W" && waypoints.count >= waypointCapacity) {
            ++waypointsLeftOut;
        } else if (kind == "W") {
            ++waypoints.count;
            Waypoint& w = waypoints.entries[static_cast<size_t>(waypoints.count)];
            w.name = codec.decode(fields.column(2));
            w.latitude = numberOf(fields.column(3));
            w.longitude = numberOf(fields.column(4));
            w.note = codec.decode(fields.column(11));
        } else if (kind == "N") {
            appendPoint(0, 0); // segment break
            appendPoint(numberOf(fields.column(3)), numberOf(fields.column(4)));
        } else if (kind == "T") {
            appendPoint(numberOf(fields.column(3)), numberOf(fields.column(4)));
        }
    }

    TrackCuts counted;
    counted.waypointsLeftOut = waypointsLeftOut;
    if (int64_t(entries.size()) <= trackCapacity) {
        for (const TrackPoint& p : entries)
            track.entries[static_cast<size_t>(++track.count)] = p;
    } else {
        // Runs between the breaks, thinned until they fit with their breaks.
        std::vector<TrackRun> runs(1);
        for (const TrackPoint& p : entries) {
            if (p.latitude == 0 && p.longitude == 0) {
                if (!runs.back().empty())
                    runs.emplace_back();
            } else {
                runs.back().push_back(p);
            }
        }
        const TrackThinning thinning = thinTrack(runs, trackCapacity);
        storeTrack(runs, track);
        counted.mergedPoints = thinning.mergedPoints;
        counted.droppedRuns = thinning.droppedRuns;
        counted.droppedRunPoints = thinning.droppedRunPoints;
    }
    if (cuts)
        *cuts = counted;
}

} // namespace karte
