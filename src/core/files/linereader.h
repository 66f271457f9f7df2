#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QFile;
class QIODevice;

namespace karte {

// Reads the lines of a text file as bytes, one at a time. A line ends at
// CR LF or at a line feed alone; the line end is not part of the line, and
// neither is a carriage return left at the very end of the file. A last line
// without line end still counts; a file ending in a line end has no empty
// line after it. Only the current line and one chunk of the file are held,
// and a line of any length is read in time linear in its length (the device
// is read in chunks, each byte is looked at once, the buffer grows by
// doubling). The reader reads ahead: the device's position after a line is
// not the end of that line.
class LineReader {
public:
    explicit LineReader(QIODevice& device) : _device(device) {}

    // The next line into `line`; false when no line is left.
    bool next(QByteArray& line);

    // The same as a view into the reader's buffer, valid until the next call
    // (no copy of the line is made).
    bool next(QByteArrayView& line);

private:
    // Reads one more chunk into the buffer; false at the end of the device
    // or on a read error, which ends the file like its end.
    bool fill();

    QIODevice& _device;
    QByteArray _buffer;       // bytes read and not yet handed out start at _start
    qsizetype _start = 0;
    qsizetype _searched = 0;  // bytes from _start known to hold no line feed
    bool _ended = false;
};

// Opens an existing file for reading; false with the reason in `error` (if
// given) when there is no file at its path or it cannot be opened.
bool openExistingFile(QFile& file, QString* error);

} // namespace karte
