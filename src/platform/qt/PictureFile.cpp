/*
 * Loads picture files and draws them at a requested size. Picture::Load picks one of three ways by
 * extension: bitmaps are decoded by Qt, .wmf files are played by libwmf through RenderWmf, and
 * .emf files are turned into SVG by EmfToSvg and given to a QSvgRenderer. Rendered later scales
 * the stored bitmap or draws the metafile again from its kept source. Load reports failure by
 * throwing through Fail, while RenderWmf and EmfToSvg return an empty result and leave the
 * decision to the caller.
 */
#include "platform/qt/PictureFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ScriptError.h"
#include "platform/qt/PngCheck.h"

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>
}

namespace qelvo::qt {

namespace fs = std::filesystem;

namespace {

// Only A to Z are changed, so the locale plays no part: "Plan.BMP" gives ".bmp". A name without an
// extension gives an empty string.
std::string LowerExtension(const fs::path& file) {
    std::string ext = file.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

[[noreturn]] void Fail(const fs::path& file, const std::string& why) {
    throw ScriptError("Cannot show the picture file " + file.string() + ": " + why);
}

// Leaves just two pixel formats for stored bitmaps and drawn .wmf images, whatever depth or
// palette the file had. Alpha is kept only where the source has it.
QImage Normalised(QImage img) {
    return img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// libwmf draws text with its own font files; give it the metric-compatible faces that are installed.
struct WmfFonts {
    // The char pointers in dirs and ps point into these strings. A vector would move its strings
    // as it grows, and the characters of a short string move with it.
    std::deque<std::string> dirStrings, pathStrings;  // deque: the pointers below stay valid
    std::vector<char*> dirs;
    std::vector<wmfMapping> ps;
    bool any = false;

    WmfFonts() {
        static const char* const candidates[] = {"/usr/share/fonts/truetype/liberation2",
                                                 "/usr/share/fonts/truetype/liberation"};
        std::string dir;
        for (const char* c : candidates) {
            std::error_code ec;
            if (fs::is_directory(c, ec)) {
                dir = c;
                break;
            }
        }
        // Without a font folder, any stays false and RenderWmf passes no font tables to libwmf.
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
            // A face that is not installed is left out of the table; any becomes true with the
            // first one found.
            if (!fs::exists(path, ec)) continue;
            pathStrings.push_back(m[0]);
            char* name = pathStrings.back().data();
            pathStrings.push_back(path);
            ps.push_back({name, pathStrings.back().data(), FT_ENCODING_NONE});
            any = true;
        }
        // Both tables are passed to libwmf without a count, so an empty last entry marks their
        // end.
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
        if (file_) std::fclose(file_);
        std::free(data_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    FILE* file() const { return file_; }
    // The stream must be closed first, since data_ and size_ are only certain to be up to date
    // after a flush or close. Clearing file_ keeps the destructor from closing it twice. The
    // returned array is a copy, and the destructor still frees the buffer.
    QByteArray Take() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        return QByteArray(data_, static_cast<qsizetype>(size_));
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    // Declared last, so that data_ and size_ have their initial values before open_memstream
    // receives their addresses.
    FILE* file_;
};

}  // namespace

QImage RenderWmf(const QByteArray& data, QSize size, QSize* displaySize) {
    // Must outlive the API object, because options holds bare pointers into it.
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
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api) wmf_api_destroy(api);
        return {};
    }
    QImage result;
    MemoryStream png;
    // libwmf reads but does not write the buffer; it wants a mutable pointer.
    QByteArray copy = data;
    wmfD_Rect bbox{};
    unsigned width = 0, height = 0;
    bool ok = png.file() && wmf_mem_open(api, reinterpret_cast<unsigned char*>(copy.data()), copy.size()) == wmf_E_None;
    if (ok) ok = wmf_scan(api, 0, &bbox) == wmf_E_None;
    if (ok) ok = wmf_display_size(api, &width, &height, 96, 96) == wmf_E_None;
    const auto side = [](unsigned v) { return static_cast<int>(std::min<unsigned>(v, INT_MAX)); };
    // Given before any reduction below, so the caller learns the metafile's own size even when the
    // image is smaller or cannot be drawn.
    if (ok && displaySize) *displaySize = QSize(side(width), side(height));
    if (ok && size.isValid() && !size.isEmpty()) {
        width = static_cast<unsigned>(size.width());
        height = static_cast<unsigned>(size.height());
    } else if (ok && width > 0 && height > 0 && (width > kLargestOwnSize || height > kLargestOwnSize)) {
        // A metafile may give itself any size; drawn at that size it could take seconds and
        // gigabytes, though it is drawn anew at the size of its box anyway.
        const QSize fit = QSize(side(width), side(height)).scaled(kLargestOwnSize, kLargestOwnSize, Qt::KeepAspectRatio);
        // A metafile of 4000 x 1000 becomes 1024 x 256. The lower limit of 1 keeps a very thin
        // one, such as 5000 x 1, from losing its height to rounding.
        width = static_cast<unsigned>(std::max(1, fit.width()));
        height = static_cast<unsigned>(std::max(1, fit.height()));
    }
    // A size the caller asks for is not reduced: over 16384 on either side the result is a null
    // image, and Picture::Rendered then scales its stored one.
    ok = ok && width > 0 && height > 0 && width <= 16384 && height <= 16384;
    if (ok) {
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
    // Take closes the stream, so it has to come after wmf_api_destroy has written the PNG into it.
    const QByteArray bytes = png.Take();
    result = QImage::fromData(bytes, "PNG");
    if (!result.isNull() && (result.width() != static_cast<int>(width) || result.height() != static_cast<int>(height)))
        return {};
    return result;
}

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
    if (ok == 1 && out) svg = QByteArray(out, static_cast<qsizetype>(length));
    // Freed whether or not the conversion succeeded; the SVG was already copied into the byte
    // array.
    std::free(out);
    return svg;
}

Picture::Picture() : image_(2, 2, QImage::Format_RGB32), size_(2, 2) { image_.fill(Qt::black); }
Picture::~Picture() = default;
// Copies share one QSvgRenderer through svg_.
Picture::Picture(const Picture&) = default;
Picture& Picture::operator=(const Picture&) = default;

Picture Picture::Load(const fs::path& file) {
    const std::string ext = LowerExtension(file);
    // Read through the path's own bytes: a name written on Windows need not be UTF-8,
    // and a QString made from it would name another file.
    QByteArray bytes;
    {
        std::ifstream in(file, std::ios::binary);
        if (!in) Fail(file, "the file cannot be opened");
        std::ostringstream all;
        all << in.rdbuf();
        // An empty file is no error at this point; it goes on as an empty byte array.
        if (in.bad()) Fail(file, "the file cannot be read");
        bytes = QByteArray::fromStdString(all.str());
    }
    Picture p;
    if (ext == ".wmf") {
        p.kind_ = Kind::Wmf;
        p.wmf_ = bytes;
        // QSize() is not valid, so RenderWmf uses the metafile's own size. size_ receives that
        // size unreduced, while image_ may be smaller.
        p.image_ = RenderWmf(p.wmf_, QSize(), &p.size_);
        if (p.image_.isNull()) Fail(file, "not a metafile that can be drawn");
        p.image_ = Normalised(p.image_);
        return p;
    }
    if (ext == ".emf") {
        const QByteArray svg = EmfToSvg(bytes);
        auto renderer = std::make_shared<QSvgRenderer>(svg);
        // A renderer with an empty default size is refused too, as NativeSize would have nothing
        // to report.
        if (svg.isEmpty() || !renderer->isValid() || renderer->defaultSize().isEmpty())
            Fail(file, "not an enhanced metafile that can be drawn");
        p.kind_ = Kind::Svg;
        p.svg_ = std::move(renderer);
        p.size_ = p.svg_->defaultSize();
        return p;
    }
    static const char* const rasterFormats[][2] = {
        {".bmp", "bmp"}, {".ico", "ico"}, {".png", "png"}, {".jpg", "jpeg"}, {".jpeg", "jpeg"}, {".gif", "gif"},
    };
    const char* format = nullptr;
    for (const auto& r : rasterFormats)
        if (ext == r[0]) format = r[1];
    if (!format) Fail(file, "the picture type " + (ext.empty() ? std::string("(none)") : ext) + " is not supported");
    // Runs for each raster extension, not just .png, because the content decides the decoder below
    // and a .bmp may hold a PNG.
    if (const std::string damage = PngDamage(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))); !damage.empty()) Fail(file, damage);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The extension names the kind, but a file saved in another bitmap format still shows.
    reader.setDecideFormatFromContent(true);
    // Reads a single image, so an animated GIF shows its first frame.
    QImage img = reader.read();
    if (img.isNull()) Fail(file, reader.errorString().toStdString());
    p.image_ = Normalised(std::move(img));
    p.size_ = p.image_.size();
    return p;
}

QSize Picture::NativeSize() const { return size_; }

QImage Picture::Rendered(QSize size) const {
    if (size.isEmpty()) return {};
    switch (kind_) {
        case Kind::Raster:
            if (image_.size() == size) return image_;
            return image_.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        case Kind::Svg: {
            QImage img(size, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, so it is cleared before the SVG is painted over
            // it.
            img.fill(Qt::transparent);
            QPainter painter(&img);
            svg_->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
            return img;
        }
        case Kind::Wmf: {
            // Plays the metafile again on each call, nothing being cached. If that fails, the
            // image made by Load is stretched instead.
            QImage img = RenderWmf(wmf_, size);
            if (img.isNull()) return image_.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            return Normalised(std::move(img));
        }
    }
    return {};
}

}  // namespace qelvo::qt
