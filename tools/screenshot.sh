#!/usr/bin/env bash
# Renews docs/screenshot.png (the example map loaded with its calibration,
# the example summit list and the example track) under a virtual display and
# writes the practice map examples/uebungskarte.bmp; also docs/dialogs.png,
# docs/gpx.png (a GPX track on the example map), docs/passpunkte.png (the
# example map calibrated in UTM beside "Passpunkte") and docs/dateidialog.png.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
install_missing cmake make g++ pkg-config qt6-base-dev libzip-dev libproj-dev libjpeg-dev libpng-dev libtiff-dev \
    qt6-image-formats-plugins qt6-translations-l10n xvfb xauth
cmake -S . -B build
cmake --build build --target kartescreenshot -j"$(nproc)"
QT_QPA_PLATFORM=offscreen build/tools/screenshot/kartescreenshot --map examples/uebungskarte.bmp
xvfb-run -a -s "-screen 0 1400x900x24" build/tools/screenshot/kartescreenshot \
    --karte examples/beispielkarte.bmp --gipfel examples/gipfelliste.txt --track examples/track.txt \
    --zoom 1 --scroll 780 480 docs/screenshot.png
xvfb-run -a -s "-screen 0 1400x900x24" build/tools/screenshot/kartescreenshot \
    --karte examples/beispielkarte.bmp --gipfel examples/gipfelliste.txt --track examples/track.txt \
    --zoom 1 --scroll 780 480 --dialoge docs/dialogs.png
xvfb-run -a -s "-screen 0 1800x1000x24" build/tools/screenshot/kartescreenshot \
    --karte examples/beispielkarte.bmp --gipfel examples/gipfelliste.txt --zoom 1 --scroll 250 150 \
    --passpunkte docs/passpunkte.png
(cd examples && xvfb-run -a -s "-screen 0 1400x900x24" ../build/tools/screenshot/kartescreenshot \
    --karte beispielkarte.bmp --gipfel gipfelliste.txt --gpx beispieltrack.gpx --zoom 1 --scroll 1500 300 \
    ../docs/gpx.png)
(cd examples && xvfb-run -a -s "-screen 0 1100x700x24" ../build/tools/screenshot/kartescreenshot \
    --karte beispielkarte.bmp --dateidialog ../docs/dateidialog.png)
