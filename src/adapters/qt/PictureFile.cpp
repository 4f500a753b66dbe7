/*
 * Turns picture files into images at the sizes they are shown at. Picture::Load reads the bytes
 * and Picture::Decode picks a path by extension: both kinds of metafile have their record lengths
 * checked before a C library walks them, and raster files try a direct bitmap decoder before Qt's
 * general reader. A Picture keeps pixels, the raw WMF bytes or the SVG made from an EMF, and
 * Picture::Rendered stretches the pixels or draws the metafile again at the wanted size. Failures
 * in loading end as a ScriptError naming the file, while the drawing helpers report theirs as null
 * images or empty bytes.
 */
#include "adapters/qt/PictureFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <deque>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ScriptError.h"
#include "adapters/qt/PngCheck.h"

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>
}

namespace qelvo::qt {

namespace fs = std::filesystem;

namespace {

// Only A to Z are changed, whatever the locale, so ".BMP" matches ".bmp". A name without an
// extension gives an empty string, which Decode reports as "(none)".
std::string LowerExtension(const fs::path& file) {
    std::string ext = file.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

[[noreturn]] void Fail(const fs::path& file, const std::string& why) {
    throw ScriptError("Cannot show the picture file " + file.string() + ": " + why);
}

// Each byte is widened to unsigned before its shift, since a top byte of 128 or more shifted by 24
// would not fit a signed int. The caller makes sure that four bytes are there.
std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

// The common stimulus, an uncompressed 24-bit bitmap, costs what its bytes cost: each row
// goes straight into the image, bottom row first as the file stores it. Anything else
// (other depths, compression, colour tables, a file cut short) is left to the general reader.
QImage DecodePlainBitmap(const QByteArray& bytes) {
    // A null result is no error here: it means "not this simple kind", and Decode goes on to the
    // general reader, which gives the message if the file is bad.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<std::size_t>(bytes.size());
    // 54 is the 14-byte file header plus the smallest accepted info header of 40 bytes, so the
    // fixed fields read below, the last ending at byte 34, lie inside the data.
    if (size < 54 || b[0] != 'B' || b[1] != 'M') return {};
    const std::uint32_t offset = Le32(b + 10), header = Le32(b + 14);
    if (header != 40 && header != 108 && header != 124) return {};
    const auto width = static_cast<std::int32_t>(Le32(b + 18)), height = static_cast<std::int32_t>(Le32(b + 22));
    const unsigned planes = b[26] | b[27] << 8, bits = b[28] | b[29] << 8;
    const std::uint32_t compression = Le32(b + 30);
    constexpr std::int32_t kMostSide = 1 << 15;
    // Bounding the sides first keeps the later arithmetic small and shuts out the lowest 32-bit
    // height, which has no positive counterpart in that type.
    if (planes != 1 || bits != 24 || compression != 0 || width <= 0 || width > kMostSide || height == 0 ||
        height < -kMostSide || height > kMostSide)
        return {};
    // A negative height marks rows stored top first; its size is the number of rows.
    const bool topDown = height < 0;
    const std::size_t rows = static_cast<std::size_t>(topDown ? -static_cast<std::int64_t>(height) : height);
    const std::size_t cols = static_cast<std::size_t>(width);
    // Stored rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and a stride of
    // 16, 4 pixels take 12 and need no padding.
    const std::size_t stride = (cols * 3 + 3) / 4 * 4;
    // As large as the general reader takes, and no larger: beyond, it refuses with its message.
    if (static_cast<double>(cols) * static_cast<double>(rows) * 4.0 >
        static_cast<double>(QImageReader::allocationLimit()) * 1024.0 * 1024.0)
        return {};
    // The offset is compared with the size before it is subtracted, as the unsigned difference
    // would otherwise wrap. Dividing by the stride asks for whole padded rows, so a file that
    // lacks even the padding of its last row goes to the general reader.
    if (offset < 14 + header || offset > size || (size - offset) / stride < rows) return {};
    QImage image(static_cast<int>(cols), static_cast<int>(rows), QImage::Format_RGB32);
    if (image.isNull()) return {};
    for (std::size_t y = 0; y < rows; ++y) {
        // In a bottom-up file of 10 rows, image row 0 comes from stored row 9 and image row 9 from
        // stored row 0.
        const unsigned char* src = b + offset + (topDown ? y : rows - 1 - y) * stride;
        auto* dst = reinterpret_cast<std::uint32_t*>(image.scanLine(static_cast<int>(y)));
        // The file stores blue, green, red. The top byte is set to 0xFF so that the pixel is
        // opaque in the 32-bit format.
        for (std::size_t x = 0; x < cols; ++x, src += 3)
            dst[x] = 0xFF000000u | static_cast<std::uint32_t>(src[2]) << 16 | static_cast<std::uint32_t>(src[1]) << 8 | src[0];
    }
    return image;
}

namespace {

// Brings an image to one of two formats, both with 32 bits a pixel. StretchExactly depends on
// that, as it copies pixels as whole 32-bit values.
QImage Normalised(QImage img) {
    return img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// libwmf draws text with its own font files; give it the metric-compatible faces that are installed.
struct WmfFonts {
    // The tables handed to libwmf hold bare pointers into these strings, so the object has to stay
    // in place until the API that uses it is destroyed.
    std::deque<std::string> dirStrings, pathStrings;  // deque: the pointers below stay valid
    std::vector<char*> dirs;
    std::vector<wmfMapping> ps;
    bool any = false;

    // Takes the first candidate directory that exists. Without one, or without a single known face
    // in it, `any` stays false and RenderWmf leaves the font options out altogether.
    WmfFonts() {
        static const char* const candidates[] = {"/usr/share/fonts/truetype/liberation2",
                                                 "/usr/share/fonts/truetype/liberation"};
        std::string dir;
        for (const char* c : candidates) {
            // With an error code the file system calls report trouble by their result instead of
            // throwing, so an unreadable directory merely counts as absent.
            std::error_code ec;
            if (fs::is_directory(c, ec)) {
                dir = c;
                break;
            }
        }
        if (dir.empty()) return;
        dirStrings.push_back(dir);
        static const char* const map[][2] = {
            {"Times-Roman", "LiberationSerif-Regular.ttf"},    {"Times-Italic", "LiberationSerif-Italic.ttf"},
            {"Times-Bold", "LiberationSerif-Bold.ttf"},        {"Times-BoldItalic", "LiberationSerif-BoldItalic.ttf"},
            {"Helvetica", "LiberationSans-Regular.ttf"},       {"Helvetica-Oblique", "LiberationSans-Italic.ttf"},
            {"Helvetica-Bold", "LiberationSans-Bold.ttf"},     {"Helvetica-BoldOblique", "LiberationSans-BoldItalic.ttf"},
            {"Courier", "LiberationMono-Regular.ttf"},         {"Courier-Oblique", "LiberationMono-Italic.ttf"},
            {"Courier-Bold", "LiberationMono-Bold.ttf"},       {"Courier-BoldOblique", "LiberationMono-BoldItalic.ttf"},
            {"Symbol", "LiberationSans-Regular.ttf"},          {"ZapfDingbats", "LiberationSans-Regular.ttf"},
        };
        for (const auto& m : map) {
            std::error_code ec;
            const std::string path = dir + "/" + m[1];
            if (!fs::exists(path, ec)) continue;
            // The name is copied too, since the mapping takes mutable pointers. Its pointer is
            // taken before the path is added, which is sound because adding at the end of a deque
            // does not move the elements already there.
            pathStrings.push_back(m[0]);
            char* name = pathStrings.back().data();
            pathStrings.push_back(path);
            ps.push_back({name, pathStrings.back().data(), FT_ENCODING_NONE});
            any = true;
        }
        // libwmf gets no count with these lists: an entry of null pointers ends the mappings, and
        // a null pointer ends the directories.
        ps.push_back({nullptr, nullptr, FT_ENCODING_NONE});
        for (auto& d : dirStrings) dirs.push_back(d.data());
        dirs.push_back(nullptr);
    }
};

// Reads the PNG that libwmf's raster device writes into a memory stream.
class MemoryStream {
public:
    MemoryStream() : file_(open_memstream(&data_, &size_)) {}
    ~MemoryStream() {
        // Closing comes before freeing, because closing flushes into the buffer and may still move
        // it. The buffer belongs to this object once the stream is open, and freeing null does
        // nothing.
        if (file_) std::fclose(file_);
        std::free(data_);
    }
    // A copy would close the same stream and free the same buffer a second time.
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    FILE* file() const { return file_; }
    // The buffer's address and length are only settled once the stream is flushed or closed, so it
    // is closed first. The bytes are copied out and the destructor frees the buffer; nothing can
    // be written to the stream after this call.
    QByteArray Take() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        return QByteArray(data_, static_cast<qsizetype>(size_));
    }

private:
    // These two must stay declared before the stream: members are initialised in this order, and
    // open_memstream is given their addresses. Declared after it, they would be reset once the
    // stream is open.
    char* data_ = nullptr;
    std::size_t size_ = 0;
    FILE* file_;
};

}  // namespace

// Draws at `size`, or at the metafile's own size when `size` is empty or invalid. `displaySize`
// receives the own size at 96 dots per inch before any reduction, so it can be larger than the
// returned image. A null image means that some step failed.
QImage RenderWmf(const QByteArray& data, QSize size, QSize* displaySize) {
    WmfFonts fonts;
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR;
    if (fonts.any) {
        options.fontdirs = fonts.dirs.data();
        options.font.ps = fonts.ps.data();
        flags |= WMF_OPT_FONTDIRS | WMF_OPT_FONTMAP;
    }
    wmfAPI* api = nullptr;
    // A failed creation may still leave an object behind, which has to be destroyed.
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api) wmf_api_destroy(api);
        return {};
    }
    QImage result;
    // The stream must outlive the API, which writes to it as late as its own destruction.
    MemoryStream png;
    // libwmf reads but does not write the buffer; it wants a mutable pointer.
    QByteArray copy = data;
    wmfD_Rect bbox{};
    unsigned width = 0, height = 0;
    // From here each step runs only if the ones before it succeeded, and all outcomes meet at the
    // single clean-up below.
    bool ok = png.file() && wmf_mem_open(api, reinterpret_cast<unsigned char*>(copy.data()), copy.size()) == wmf_E_None;
    // The scan finds the bounding box, which the display size, the device and the playing then
    // work from.
    if (ok) ok = wmf_scan(api, 0, &bbox) == wmf_E_None;
    if (ok) ok = wmf_display_size(api, &width, &height, 96, 96) == wmf_E_None;
    // Sizes beyond the range of int are held at INT_MAX, as a plain conversion could turn them
    // negative.
    const auto side = [](unsigned v) { return static_cast<int>(std::min<unsigned>(v, INT_MAX)); };
    if (ok && displaySize) *displaySize = QSize(side(width), side(height));
    if (ok && size.isValid() && !size.isEmpty()) {
        width = static_cast<unsigned>(size.width());
        height = static_cast<unsigned>(size.height());
    } else if (ok && width > 0 && height > 0 && (width > kLargestOwnSize || height > kLargestOwnSize)) {
        // A metafile may give itself any size; drawn at that size it could take seconds and
        // gigabytes, though it is drawn anew at the size of its box anyway.
        const QSize fit = QSize(side(width), side(height)).scaled(kLargestOwnSize, kLargestOwnSize, Qt::KeepAspectRatio);
        // Keeping the proportions of a very long, thin drawing can round its short side to 0,
        // which the check below would refuse; one pixel keeps it drawable.
        width = static_cast<unsigned>(std::max(1, fit.width()));
        height = static_cast<unsigned>(std::max(1, fit.height()));
    }
    // This bound also holds for a size asked for by the caller. Picture::Rendered answers a
    // refusal by stretching the image made when the file was decoded.
    ok = ok && width > 0 && height > 0 && width <= 16384 && height <= 16384;
    if (ok) {
        // The device has to know its output, box and size before the records are played, since
        // playing draws into it.
        wmf_gd_t* device = WMF_GD_GetData(api);
        device->type = wmf_gd_png;
        device->file = png.file();
        device->flags |= WMF_GD_OUTPUT_FILE;
        device->bbox = bbox;
        device->width = width;
        device->height = height;
        ok = wmf_play(api, 0, &bbox) == wmf_E_None;
    }
    wmf_mem_close(api);
    // The raster device writes its PNG when the API is destroyed.
    wmf_api_destroy(api);
    if (!ok) return {};
    const QByteArray bytes = png.Take();
    result = QImage::fromData(bytes, "PNG");
    // An image of any other size than the one asked for counts as a failure, so callers can rely
    // on the dimensions.
    if (!result.isNull() && (result.width() != static_cast<int>(width) || result.height() != static_cast<int>(height)))
        return {};
    return result;
}

// Expects data that EnhancedMetafileFault has passed, because the converter follows the lengths
// and offsets in the records. An empty result means that the conversion failed.
QByteArray EmfToSvg(const QByteArray& data) {
    generatorOptions options{};
    char nameSpace[] = "";
    options.nameSpace = nameSpace;
    options.svgDelimiter = true;
    options.emfplus = true;
    QByteArray copy = data;
    char* out = nullptr;
    std::size_t length = 0;
    const int ok = emf2svg(copy.data(), static_cast<std::size_t>(copy.size()), &out, &length, &options);
    QByteArray svg;
    // The text is copied with its given length before the converter's buffer is freed; that buffer
    // is released on failure too.
    if (ok == 1 && out) svg = QByteArray(out, static_cast<qsizetype>(length));
    std::free(out);
    return svg;
}

// Enlarges or shrinks by repeating or dropping whole pixels, so no colour arises that the source
// lacks. At an equal size the image comes back as it is, in its own format.
QImage StretchExactly(const QImage& image, QSize size) {
    if (size.isEmpty() || image.isNull()) return {};
    if (image.size() == size) return image;
    const QImage source = image.depth() == 32 ? image : Normalised(image);
    const int sw = source.width(), sh = source.height(), dw = size.width(), dh = size.height();
    // Each target pixel takes the source pixel under its centre: column (2x + 1) * sw / (2 dw).
    // For dw = k * sw that is x / k exactly; otherwise the counts per source column are the
    // floor or the ceiling of dw / sw, and the larger ones fall evenly along the row.
    const auto pick = [](int target, int from, int to) {
        // Stretching 2 columns to 5 gives the source columns 0, 0, 1, 1, 1. The result stays below
        // `from`, because 2 * target + 1 is less than 2 * to, so it can index the source directly.
        // The products are formed in 64 bits.
        return static_cast<int>((2 * static_cast<std::int64_t>(target) + 1) * from / (2 * static_cast<std::int64_t>(to)));
    };
    // The column choice is the same for each row, so it is worked out once.
    std::vector<int> columns(static_cast<std::size_t>(dw));
    for (int x = 0; x < dw; ++x) columns[static_cast<std::size_t>(x)] = pick(x, sw, dw);
    QImage out(size, source.format());
    if (out.isNull()) return {};
    // No source row is -1, so the first target row is drawn in full and the copy from the row
    // above never starts at row 0. Source rows come in rising order, which puts repeats next to
    // each other.
    int lastRow = -1;
    for (int y = 0; y < dh; ++y) {
        const int row = pick(y, sh, dh);
        auto* line = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        if (row == lastRow) {
            std::memcpy(line, out.constScanLine(y - 1), static_cast<std::size_t>(dw) * 4);
            continue;
        }
        const auto* from = reinterpret_cast<const std::uint32_t*>(source.constScanLine(row));
        for (int x = 0; x < dw; ++x) line[x] = from[columns[static_cast<std::size_t>(x)]];
        lastRow = row;
    }
    return out;
}

namespace {

// Little-endian fields read with their bounds checked by the caller.
std::uint32_t LeU32(const QByteArray& d, std::uint64_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData()) + at;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t LeU16(const QByteArray& d, std::uint64_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData()) + at;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}
// The cast to 32 bits brings out the sign before widening. In 64 bits even the lowest value,
// -2147483648, has an absolute value that fits.
std::int64_t LeI32(const QByteArray& d, std::uint64_t at) { return static_cast<std::int32_t>(LeU32(d, at)); }

// Whether `count` texts of 16-bit characters, each ended by a zero one, start at `at` and
// end inside the data.
bool ZeroEndedTextsWithin(const QByteArray& d, std::uint64_t at, int count) {
    const std::uint64_t length = static_cast<std::uint64_t>(d.size());
    for (int k = 0; k < count; ++k) {
        for (;;) {
            // The position is compared first, as the unsigned difference would wrap if it lay past
            // the end. A single byte left over cannot hold a character.
            if (at > length || length - at < 2) return false;
            const std::uint32_t c = LeU16(d, at);
            at += 2;
            // The position is already past the zero, where the next text begins.
            if (c == 0) break;
        }
    }
    return true;
}

// Checks the fields inside one enhanced-metafile record that point into it.
std::string EmfRecordFault(const QByteArray& d, std::uint64_t at, std::uint32_t type, std::uint64_t size) {
    // The caller has made sure that the record itself lies in the file, so staying within `size`
    // is enough. A field that the record is too short to hold reads as 0.
    auto field = [&](std::uint64_t offset) -> std::uint64_t { return offset + 4 <= size ? LeU32(d, at + offset) : 0; };
    // An empty block passes wherever it points. Any other must start after the 8 bytes of type and
    // size; the sum is formed in 64 bits, so two large 32-bit values cannot wrap round to a small
    // one.
    auto within = [&](std::uint64_t offset, std::uint64_t bytes) { return bytes == 0 || (offset >= 8 && offset + bytes <= size); };
    auto fault = [&](const char* what) { return "a record (type " + std::to_string(type) + ") whose " + what + " lies outside it"; };
    // A bitmap inside a record: its header and its bits, and enough bits for the size the header gives.
    auto bitmap = [&](std::uint64_t offBmi, std::uint64_t offBits) -> std::string {
        const std::uint64_t bmi = field(offBmi), cbBmi = field(offBmi + 4), bits = field(offBits), cbBits = field(offBits + 4);
        if (!within(bmi, cbBmi) || !within(bits, cbBits)) return fault("bitmap");
        // The header's fields are read only when it has at least 40 bytes, and only after the line
        // above has placed it inside the record.
        if (cbBmi >= 40 && LeU32(d, at + bmi + 16) == 0) {  // uncompressed
            const std::uint64_t w = static_cast<std::uint64_t>(std::llabs(LeI32(d, at + bmi + 4)));
            const std::uint64_t h = static_cast<std::uint64_t>(std::llabs(LeI32(d, at + bmi + 8)));
            const std::uint64_t bpp = LeU16(d, at + bmi + 14);
            if (cbBits > 0 && (w * bpp + 31) / 32 * 4 * h > cbBits) return fault("bitmap bits");
        }
        return {};
    };
    switch (type) {
        case 14:  // EOF: its palette
            // The count of entries stands before their offset, and each entry takes 4 bytes: 16
            // entries at offset 20 need a record of at least 84 bytes.
            if (!within(field(12), 4 * static_cast<std::uint64_t>(field(8)))) return fault("palette");
            break;
        case 83:    // EXTTEXTOUTA
        case 84: {  // EXTTEXTOUTW
            const std::uint64_t chars = field(44);
            // Type 84 has two bytes to a character, type 83 one. The spacing holds one 4-byte
            // value per character in both, and an offset of 0 means there is none.
            if (!within(field(48), chars * (type == 84 ? 2 : 1))) return fault("text");
            if (field(72) != 0 && !within(field(72), chars * 4)) return fault("character spacing");
            break;
        }
        case 76: case 77: return bitmap(84, 92);        // BITBLT, STRETCHBLT
        case 80: case 81: return bitmap(48, 56);        // SETDIBITSTODEVICE, STRETCHDIBITS
        case 2: case 3: case 4: case 5: case 6:         // POLYBEZIER ... POLYLINETO
            // The count stands at byte 24 and the points follow at 28, 8 bytes each: 3 points need
            // 28 + 24 = 52 bytes.
            if (28 + 8 * static_cast<std::uint64_t>(field(24)) > size) return fault("points");
            break;
        case 85: case 86: case 87: case 88: case 89:    // the same with 16-bit points
            if (28 + 4 * static_cast<std::uint64_t>(field(24)) > size) return fault("points");
            break;
        case 7: case 8: case 90: case 91: {             // POLYPOLYLINE, POLYPOLYGON (32 and 16 bit)
            const std::uint64_t polys = field(24), points = field(28);
            const std::uint64_t pointSize = type < 90 ? 8 : 4;
            // The counts per polygon start at byte 32 and the points follow them. This check must
            // come before the loop below, which reads as many counts as the record claims.
            if (32 + 4 * polys + pointSize * points > size) return fault("points");
            std::uint64_t sum = 0;
            for (std::uint64_t k = 0; k < polys; ++k) sum += LeU32(d, at + 32 + 4 * k);
            // The separate counts may not add up to more points than the record holds, since each
            // polygon takes its points from that common store.
            if (sum > points) return fault("points");
            break;
        }
        case 70: {  // GDICOMMENT: its data, and the records of an EMF+ comment inside it
            const std::uint64_t end = 12 + static_cast<std::uint64_t>(field(8));
            if (end > size) return fault("comment");
            // The length test stands first so that the four bytes of the mark are read only if the
            // comment has them. Other comments need no further check.
            if (end < 16 || LeU32(d, at + 12) != 0x2B464D45) break;  // not "EMF+"
            for (std::uint64_t p = 16; p < end;) {
                if (end - p < 12) return fault("EMF+ record");
                const std::uint64_t recordSize = LeU32(d, at + p + 4), dataSize = LeU32(d, at + p + 8);
                // A least size of 12 keeps the subtraction from wrapping and also moves the walk
                // forward at each turn; a size of 0 would hold it in place for ever.
                if (recordSize < 12 || recordSize > end - p || dataSize > recordSize - 12) return fault("EMF+ record");
                p += recordSize;
            }
            break;
        }
        default: break;
    }
    return {};
}

}  // namespace

// Returns an empty text for a file that may go to the converter, otherwise the reason for Fail to
// show. It checks the header, then walks the records one by one up to the end record.
std::string EnhancedMetafileFault(const QByteArray& d) {
    const std::uint64_t length = static_cast<std::uint64_t>(d.size());
    // The length is tested first, which covers the fixed header fields read from here on, up to
    // byte 88.
    if (length < 88 || LeU32(d, 0) != 1 || LeU32(d, 40) != 0x464D4520) return "not an enhanced metafile";
    const std::uint64_t headerSize = LeU32(d, 4);
    if (headerSize < 88 || headerSize % 4 != 0 || headerSize > length) return "a header whose size does not fit the file";
    if (LeU32(d, 48) > length) return "a header that gives the file more bytes than it has";
    const std::uint64_t chars = LeU32(d, 60), description = LeU32(d, 64);
    // The length counts 16-bit characters, hence the doubling: 20 characters at offset 100 end at
    // 140, which the header must reach.
    if (chars != 0 && (description < 88 || description + 2 * chars > headerSize))
        return "a description that lies outside the header";
    // Without a length the converter still reads a description that has an offset, as two
    // texts that each end with a zero character: both must end inside the file.
    if (chars == 0 && description != 0 && !ZeroEndedTextsWithin(d, description, 2))
        return "a description that runs past the end of the file";
    // The pixel format's size and offset, at bytes 88 and 92, belong only to the longer header; in
    // a shorter one those bytes may already be the first record.
    if (headerSize >= 100) {
        const std::uint64_t cb = LeU32(d, 88), off = LeU32(d, 92);
        if (cb != 0 && (off < 88 || off + cb > headerSize)) return "a pixel format that lies outside the header";
    }
    std::uint64_t at = headerSize;
    while (at < length) {
        if (length - at < 8) return "a record cut off by the end of the file";
        const std::uint32_t type = LeU32(d, at);
        const std::uint64_t size = LeU32(d, at + 4);
        // A size below 8 could not hold the record's own type and size, and 0 would stop the walk
        // from moving on. Comparing with what is left keeps the next position within the file.
        if (size < 8 || size % 4 != 0 || size > length - at)
            return "a record whose length does not fit the file";
        if (std::string fault = EmfRecordFault(d, at, type, size); !fault.empty()) return fault;
        // Whatever follows the end record is not looked at.
        if (type == 14) return {};  // EOF
        at += size;
    }
    // The converter reads records until it meets the end record, past the file's end if
    // there is none.
    return "no end record: the file is cut short";
}

std::string WindowsMetafileFault(const QByteArray& d) {
    const std::uint64_t length = static_cast<std::uint64_t>(d.size());
    std::uint64_t start = 0;
    // The placeable header is optional, and the offsets below count from the standard header after
    // it.
    if (length >= 22 && LeU32(d, 0) == 0x9AC6CDD7) start = 22;  // the placeable header
    if (length < start + 18) return "not a metafile";
    // The header gives its own length in 16-bit words: 9 words are the 18 bytes that the line
    // above has made sure of.
    const std::uint32_t type = LeU16(d, start), headerWords = LeU16(d, start + 2);
    if ((type != 1 && type != 2) || headerWords != 9) return "not a metafile";
    const std::uint64_t available = length - start;
    // Sizes in this format count 16-bit words, so they are doubled, in 64 bits, before being
    // compared with bytes.
    if (2 * static_cast<std::uint64_t>(LeU32(d, start + 6)) > available)
        return "a header that gives the metafile more bytes than the file has";
    if (2 * static_cast<std::uint64_t>(LeU32(d, start + 12)) > available)
        return "a header that gives a record more bytes than the file has";
    std::uint64_t at = start + 18;
    while (at < length) {
        if (length - at < 6) return "a record cut off by the end of the file";
        const std::uint64_t words = LeU32(d, at);
        // Three words are the smallest record: two for its size and one for its function number.
        // The minimum also keeps the walk moving.
        if (words < 3 || 2 * words > length - at) return "a record whose length does not fit the file";
        if (LeU16(d, at + 4) == 0) break;  // EOF
        at += 2 * words;
    }
    return {};
}

// A picture made without a file is a small black square, so it has pixels and a size that is not
// empty.
Picture::Picture() : image_(2, 2, QImage::Format_RGB32), size_(2, 2) { image_.fill(Qt::black); }
Picture::~Picture() = default;
Picture::Picture(const Picture&) = default;
Picture& Picture::operator=(const Picture&) = default;

QByteArray ReadPictureFile(const fs::path& file) {
    // Read through the path's own bytes: a name written on Windows need not be UTF-8,
    // and a QString made from it would name another file.
    std::ifstream in(file, std::ios::binary);
    if (!in) Fail(file, "the file cannot be opened");
    QByteArray bytes;
    std::error_code ec;
    const std::uintmax_t expected = fs::file_size(file, ec);
    // The size is only a hint to save reallocations, so an error in finding it is ignored. The
    // bound keeps the conversion and the added 1 within range.
    if (!ec && expected < static_cast<std::uintmax_t>(std::numeric_limits<qsizetype>::max() / 2))
        bytes.reserve(static_cast<qsizetype>(expected) + 1);
    // Read until the end, whatever the size said: the file may grow or shrink meanwhile.
    char chunk[1 << 16];
    while (in) {
        in.read(chunk, sizeof chunk);
        // The last read usually comes up short and ends the loop, yet its bytes count: gcount
        // tells how many arrived, possibly none.
        bytes.append(chunk, static_cast<qsizetype>(in.gcount()));
    }
    // Reaching the end sets the fail state as well, so only bad() tells a real read error from the
    // normal end.
    if (in.bad()) Fail(file, "the file cannot be read");
    return bytes;
}

Picture Picture::Load(const fs::path& file) { return Decode(file, ReadPictureFile(file)); }

// The path serves only for its extension and for messages; the content comes wholly from `bytes`.
// Returns a complete picture or throws.
Picture Picture::Decode(const fs::path& file, const QByteArray& bytes) {
    const std::string ext = LowerExtension(file);
    Picture p;
    // Every decode allocates a token of its own, so two pictures decoded from the same file and
    // alive together have different ones.
    p.token_ = std::make_shared<const char>('\0');
    if (ext == ".wmf") {
        if (const std::string fault = WindowsMetafileFault(bytes); !fault.empty()) Fail(file, fault);
        p.kind_ = Kind::Wmf;
        p.wmf_ = bytes;
        // The own size is stored as the metafile gives it, even where this first image had to be
        // drawn smaller. The raw bytes are kept for drawing at other sizes.
        p.image_ = RenderWmf(p.wmf_, QSize(), &p.size_);
        if (p.image_.isNull()) Fail(file, "not a metafile that can be drawn");
        p.image_ = Normalised(p.image_);
        return p;
    }
    if (ext == ".emf") {
        if (const std::string fault = EnhancedMetafileFault(bytes); !fault.empty()) Fail(file, fault);
        const QByteArray svg = EmfToSvg(bytes);
        const QSvgRenderer renderer(svg);
        if (svg.isEmpty() || !renderer.isValid() || renderer.defaultSize().isEmpty())
            Fail(file, "not an enhanced metafile that can be drawn");
        p.kind_ = Kind::Svg;
        // Only the SVG text is kept. No drawing is made yet, so the image stays the small black
        // one of the default constructor, and Rendered has to be used to see the picture.
        p.svg_ = svg;
        p.size_ = renderer.defaultSize();
        return p;
    }
    static const char* const rasterFormats[][2] = {
        {".bmp", "bmp"}, {".ico", "ico"}, {".png", "png"}, {".jpg", "jpeg"}, {".jpeg", "jpeg"}, {".gif", "gif"},
    };
    const char* format = nullptr;
    for (const auto& r : rasterFormats)
        if (ext == r[0]) format = r[1];
    if (!format) Fail(file, "the picture type " + (ext.empty() ? std::string("(none)") : ext) + " is not supported");
    // This runs whatever the extension says, because the reader below goes by content and a PNG
    // may carry another raster extension.
    if (const std::string damage = PngDamage(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))); !damage.empty()) Fail(file, damage);
    // Here too the content decides, and a null image only means that the general reader takes
    // over.
    if (QImage plain = DecodePlainBitmap(bytes); !plain.isNull()) {
        p.image_ = std::move(plain);
        p.size_ = p.image_.size();
        return p;
    }
    // QBuffer needs a mutable byte array. Both it and the buffer are declared before the reader,
    // so they outlive it.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The extension names the kind, but a file saved in another bitmap format still shows.
    reader.setDecideFormatFromContent(true);
    // A single read takes the first image, so an animated GIF shows its first frame.
    QImage img = reader.read();
    if (img.isNull()) Fail(file, reader.errorString().toStdString());
    p.image_ = Normalised(std::move(img));
    p.size_ = p.image_.size();
    return p;
}

// Counts the pixels and the kept metafile data, without renderings made from them. A raster
// picture of 800 by 600 pixels at 4 bytes each comes to 1,920,000.
std::size_t Picture::Bytes() const {
    return static_cast<std::size_t>(image_.sizeInBytes()) + static_cast<std::size_t>(svg_.size()) +
           static_cast<std::size_t>(wmf_.size());
}

QSize Picture::NativeSize() const { return size_; }

// Starts from the kept source at each call, so a metafile stays sharp at any size and repeated
// stretching does not add up. Nothing is stored here: asking twice does the work twice.
QImage Picture::Rendered(QSize size) const {
    if (size.isEmpty()) return {};
    switch (kind_) {
        case Kind::Raster: return StretchExactly(image_, size);
        case Kind::Svg: {
            QImage img(size, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, and the drawing need not cover all of them.
            img.fill(Qt::transparent);
            QSvgRenderer renderer(svg_);
            QPainter painter(&img);
            // The drawing fills the whole target, so its proportions follow the size asked for and
            // not its own.
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
            return img;
        }
        case Kind::Wmf: {
            QImage img = RenderWmf(wmf_, size);
            // Drawing can fail at this size though it succeeded on decoding, for instance with a
            // side above 16384. The image kept from then is stretched instead.
            if (img.isNull()) return StretchExactly(image_, size);
            return Normalised(std::move(img));
        }
    }
    return {};
}

}  // namespace qelvo::qt
