#include "ui/platform/jpegrows.h"

#include <QFile>

#include <algorithm>
#include <csetjmp>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace karte::jpegrows {

namespace {

// The library reports errors by calling error_exit, which must not return:
// it jumps back to decode(). Everything with a destructor in decode() exists
// before the jump target is set, so the jump skips no destructor.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool endedEarly = false;
};

struct ProgressManager {
    jpeg_progress_mgr pub;
    RowSink* sink = nullptr;
    double fraction = 0; // the last one reported
    bool stop = false;
};

[[noreturn]] void errorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void emitMessage(j_common_ptr info, int level)
{
    // Level -1 is a warning; a premature end of the data is one, and the
    // library would go on with grey rows.
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0 && err->pub.msg_code == JWRN_JPEG_EOF)
        err->endedEarly = true;
}

void reportProgress(j_common_ptr info)
{
    auto* progress = reinterpret_cast<ProgressManager*>(info->progress);
    const jpeg_progress_mgr& p = progress->pub;
    if (p.total_passes <= 0 || p.pass_limit <= 0)
        return;
    const double fraction = (p.completed_passes + double(p.pass_counter) / double(p.pass_limit)) / p.total_passes;
    progress->fraction = std::min(1.0, fraction);
    if (!progress->sink->progress(progress->fraction))
        progress->stop = true;
}

void cmykRowToRgb32(const uchar* src, QRgb* dst, int width, bool inverted)
{
    // Adobe's files store the inks inverted (0 = full ink).
    for (int x = 0; x < width; ++x, src += 4) {
        uint c = src[0], m = src[1], y = src[2], k = src[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        dst[x] = qRgb(int(c * k / 255), int(m * k / 255), int(y * k / 255));
    }
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

DecodeStatus decode(const QString& path, RowSink& sink)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(QFile::encodeName(path).constData(), "rb"));
    if (!file)
        return DecodeStatus::Failed;
    std::vector<uchar> cmykRow;
    jpeg_decompress_struct info{};
    ErrorManager err{};
    ProgressManager progress{};
    progress.sink = &sink;
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = emitMessage;
    progress.pub.progress_monitor = reportProgress;
    volatile DecodeStatus status = DecodeStatus::Failed;
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return status;
    }
    jpeg_create_decompress(&info);
    info.progress = &progress.pub;
    jpeg_stdio_src(&info, file.get());
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return DecodeStatus::Failed;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        info.out_color_space = JCS_CMYK;
    else
        info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    if (info.image_width > 0x7FFFFFFF || info.image_height > 0x7FFFFFFF) // the format's limit is 65535
        errorExit(reinterpret_cast<j_common_ptr>(&info));
    QImage* image = sink.begin(int(info.image_width), int(info.image_height));
    if (!image) {
        jpeg_destroy_decompress(&info);
        return DecodeStatus::Stopped;
    }
    uchar* const bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    jpeg_start_decompress(&info);
    if (progress.stop) {
        status = DecodeStatus::Stopped;
        errorExit(reinterpret_cast<j_common_ptr>(&info));
    }
    if (cmyk)
        cmykRow.resize(std::size_t(info.output_width) * 4);
    const int width = int(info.output_width);
    const int height = int(info.output_height);
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        uchar* row = bits + y * stride;
        JSAMPROW target = cmyk ? cmykRow.data() : row;
        if (jpeg_read_scanlines(&info, &target, 1) != 1 || err.endedEarly)
            errorExit(reinterpret_cast<j_common_ptr>(&info));
        if (cmyk)
            cmykRowToRgb32(cmykRow.data(), reinterpret_cast<QRgb*>(row), width, info.saw_Adobe_marker);
        // Rows are reported in small groups: one call per row would cost
        // more than the reduced copies it feeds.
        // A progressive file spends most of its time before the first row;
        // the library's count of passes then says how far it is.
        const int next = int(info.output_scanline);
        const double fraction = info.progress->total_passes > 1 ? progress.fraction : double(next) / height;
        if (progress.stop || ((next % 16 == 0 || next == height)
                              && !sink.rowsDone(next - 1 - (next - 1) % 16, (next - 1) % 16 + 1, fraction))) {
            status = DecodeStatus::Stopped;
            errorExit(reinterpret_cast<j_common_ptr>(&info));
        }
    }
    // The end of the image is reached; what follows it (trailing garbage,
    // a missing end marker) does not matter.
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    return err.endedEarly ? DecodeStatus::Failed : DecodeStatus::Done;
}

} // namespace karte::jpegrows
