#!/usr/bin/env python3
"""Writes examples/beispieltrack.gpx: a GPX file as a GPS watch records it.

A track of two segments, each a round over neighbouring summits in the east
of the example map, with elevation, time and heart rate (Garmin's
TrackPointExtension), and eight waypoints with name and comment taken some
60 to 90 m south of a summit. The places come from examples/gipfelliste.txt;
every point is checked against the map's calibration file
(examples/beispielkarte.cal: longitude = L0 + Lx*x + Ly*y, latitude = B0 +
Bx*x + By*y for image pixel x, y) to lie on the 3000 x 2200 pixel image.
"""
import datetime
import math
import pathlib

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"
WIDTH, HEIGHT = 3000, 2200

# Each segment: the summits it walks over, in order (German names).
SEGMENTS = [
    ["Schöne Aussicht", "Felsentor", "Spitzer Stein", "Rübezahlstuhl", "Hirschsprung"],
    ["Türmchen", "Heidelbeerwand", "Schleierfall", "Drachenzahn", "Türmchen"],
]
# Waypoints: summit, comment.
WAYPOINTS = [
    ("Schöne Aussicht", "Bank mit Blick nach Norden"),
    ("Felsentor", "Durchgang bei Nässe rutschig"),
    ("Spitzer Stein", "Gipfelbuch in der Blechdose"),
    ("Rübezahlstuhl", "Aufstieg über die Südrinne"),
    ("Hirschsprung", "Wegweiser umgefallen"),
    ("Heidelbeerwand", "Quelle am Wandfuß"),
    ("Schleierfall", "Brücke über den Bach & Rastplatz"),
    ("Drachenzahn", "Ringe neu gesetzt"),
]
POINTS_PER_LEG = 16


def calibration():
    lines = (EXAMPLES / "beispielkarte.cal").read_bytes().decode("cp1252").splitlines()
    l0, lx, ly = (float(v) for v in lines[4].split(","))
    b0, bx, by = (float(v) for v in lines[5].split(","))
    return l0, lx, ly, b0, bx, by


def pixel(cal, lon, lat):
    l0, lx, ly, b0, bx, by = cal
    det = lx * by - ly * bx
    dl, db = lon - l0, lat - b0
    return (by * dl - ly * db) / det, (-bx * dl + lx * db) / det


def summits():
    rows = (EXAMPLES / "gipfelliste.txt").read_bytes().decode("cp1250").splitlines()[2:]
    places = {}
    for row in rows:
        f = row.split("\t")
        lon, lat = float(f[6]), float(f[7])
        if lon != 0:
            places[f[2] or f[3]] = (lat, lon)
    return places


def escaped(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def main():
    cal = calibration()
    places = summits()
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<gpx version="1.1" creator="Beispieluhr" xmlns="http://www.topografix.com/GPX/1/1"'
           ' xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v1">',
           "  <metadata><name>Zwei Runden im Osten</name></metadata>"]
    checked = []
    for n, (name, comment) in enumerate(WAYPOINTS):
        lat, lon = places[name]
        lat -= 0.00055 + 0.00003 * n  # at the foot, some 60 to 90 m south
        lon += 0.0002 * math.sin(n)
        checked.append((lat, lon))
        out += [f'  <wpt lat="{lat:.6f}" lon="{lon:.6f}">',
                f"    <ele>{420 + 9 * n}</ele>",
                f"    <name>{escaped(name)}</name>",
                f"    <cmt>{escaped(comment)}</cmt>",
                "    <sym>Summit</sym>",
                "  </wpt>"]
    out += ["  <trk>", "    <name>Ostrunde</name>"]
    start = datetime.datetime(2026, 6, 20, 8, 30, tzinfo=datetime.timezone.utc)
    for s, stops in enumerate(SEGMENTS):
        out.append("    <trkseg>")
        time = start + datetime.timedelta(days=s)
        legs = list(zip(stops, stops[1:]))
        for leg, (a, b) in enumerate(legs):
            (lat1, lon1), (lat2, lon2) = places[a], places[b]
            last = leg == len(legs) - 1
            for k in range(POINTS_PER_LEG + (1 if last else 0)):
                t = k / POINTS_PER_LEG
                # A path that bends away from the straight line and back.
                bend = math.sin(math.pi * t) * (0.0012 if leg % 2 else -0.0009)
                lat = lat1 + (lat2 - lat1) * t + bend
                lon = lon1 + (lon2 - lon1) * t + 0.6 * bend
                checked.append((lat, lon))
                ele = 430 + 60 * math.sin(math.pi * t) + 5 * leg
                hr = 110 + int(30 * math.sin(math.pi * t))
                out += [f'      <trkpt lat="{lat:.7f}" lon="{lon:.7f}">',
                        f"        <ele>{ele:.1f}</ele>",
                        f"        <time>{time:%Y-%m-%dT%H:%M:%SZ}</time>",
                        "        <extensions><gpxtpx:TrackPointExtension>"
                        f"<gpxtpx:hr>{hr}</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions>",
                        "      </trkpt>"]
                time += datetime.timedelta(seconds=45)
        out.append("    </trkseg>")
    out += ["  </trk>", "</gpx>"]
    for lat, lon in checked:
        x, y = pixel(cal, lon, lat)
        assert 0 <= x < WIDTH and 0 <= y < HEIGHT, (lat, lon, x, y)
    (EXAMPLES / "beispieltrack.gpx").write_text("\n".join(out) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
