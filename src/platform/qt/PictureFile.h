#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <filesystem>
#include <memory>

class QSvgRenderer;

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

    QSize NativeSize() const;
    // The picture stretched to exactly this size, aspect not kept.
    QImage Rendered(QSize size) const;

private:
    enum class Kind { Raster, Svg, Wmf };
    Kind kind_ = Kind::Raster;
    QImage image_;                          // Raster; for Wmf the rendering at its native size
    std::shared_ptr<QSvgRenderer> svg_;     // Svg (enhanced metafiles arrive as SVG)
    QByteArray wmf_;                        // Wmf: the file, re-played at each new size
    QSize size_;
};

// Plays a Windows metafile into an image of the given size (0 x 0: its own size at 96 dpi,
// made smaller, in its proportions, to fit kLargestOwnSize when it is larger), and gives
// its own size. Returns a null image when the data is no metafile libwmf can play.
constexpr int kLargestOwnSize = 1024;
QImage RenderWmf(const QByteArray& data, QSize size, QSize* displaySize = nullptr);
// Converts an enhanced metafile to SVG; empty when it cannot be converted.
QByteArray EmfToSvg(const QByteArray& data);

}  // namespace qelvo::qt
