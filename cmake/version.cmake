# The program's version, kept here and nowhere else; the window title and
# the files the program writes take it from the build.
set(KARTE_VERSION_MAJOR 0)
set(KARTE_VERSION_MINOR 7)
set(KARTE_VERSION_PATCH 7)
set(KARTE_VERSION "${KARTE_VERSION_MAJOR}.${KARTE_VERSION_MINOR}.${KARTE_VERSION_PATCH}")
