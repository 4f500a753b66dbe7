#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace qelvo::qt {

// A decoded picture file that can be drawn stretched to any size. Bitmaps are
// scaled pixel by pixel (no blending, so colours stay exact); metafiles are drawn
// anew at the size they are shown at.
class Picture {
public:
    // The 2 x 2 black bitmap an empty picture box holds.
    Picture();
    ~Picture();
    Picture(const Picture&);
    Picture& operator=(const Picture&);

    // Reads .bmp .ico .png .jpg .jpeg .gif .wmf .emf, chosen by the extension in any case.
    // Throws ScriptError naming the file when it cannot be decoded.
    static Picture Load(const std::filesystem::path& file);
    // The same from the file's contents, already read; the file names the kind and the error.
    static Picture Decode(const std::filesystem::path& file, const QByteArray& bytes);

    QSize NativeSize() const;
    // The picture stretched to exactly this size, aspect not kept.
    QImage Rendered(QSize size) const;
    // A bitmap (not a metafile, which is drawn anew for each size).
    bool IsBitmap() const { return kind_ == Kind::Raster; }
    // Memory the decoded picture holds.
    std::size_t Bytes() const;
    // Tells decodings apart: copies of one decoding share it; 0 for the empty picture.
    std::uintptr_t Serial() const { return reinterpret_cast<std::uintptr_t>(token_.get()); }

private:
    enum class Kind { Raster, Svg, Wmf };
    Kind kind_ = Kind::Raster;
    QImage image_;    // Raster; for Wmf the rendering at its native size
    QByteArray svg_;  // Svg (enhanced metafiles arrive as SVG), drawn anew at each size
    QByteArray wmf_;  // Wmf: the file, re-played at each new size
    QSize size_;
    std::shared_ptr<const char> token_;  // one per decoding; its address is the serial
};

// An uncompressed 24-bit bitmap file's picture, decoded in one pass; a null image for any
// other file (the general reader takes those).
QImage DecodePlainBitmap(const QByteArray& bytes);

// Reads a whole file through its path's own bytes. Throws ScriptError naming the file.
QByteArray ReadPictureFile(const std::filesystem::path& file);

// Stretches a 32-bit image to exactly this size by repeating or leaving out whole pixels:
// when the size is k times the image's, each pixel covers k x k; otherwise the pixels'
// shares differ by at most one, spread evenly. Colours are kept exactly.
QImage StretchExactly(const QImage& image, QSize size);

// Whether the bytes of a metafile hold together: the sizes and offsets it gives itself stay
// within its records and the file. Empty when they do; else what is wrong. The converters
// trust these fields, and reading past the data or allocating what a field asks for would
// crash or exhaust the machine.
std::string EnhancedMetafileFault(const QByteArray& data);
std::string WindowsMetafileFault(const QByteArray& data);

// Plays a Windows metafile into an image of the given size (0 x 0: its own size at 96 dpi,
// made smaller, in its proportions, to fit kLargestOwnSize when it is larger), and gives
// its own size. Returns a null image when the data is no metafile libwmf can play.
constexpr int kLargestOwnSize = 1024;
QImage RenderWmf(const QByteArray& data, QSize size, QSize* displaySize = nullptr);
// Converts an enhanced metafile to SVG; empty when it cannot be converted.
QByteArray EmfToSvg(const QByteArray& data);

}  // namespace qelvo::qt
