/*
 * Builds each metafile in memory and returns its bytes as a string. Both builders first append
 * their drawing records to one buffer while a small lambda keeps the running totals, and only then
 * write the header, because it states sizes and counts known only at the end. The header is put in
 * front of the records on return. Later rectangles are painted over earlier ones.
 */
#pragma once
// Writes small Windows metafiles record by record: a solid rectangle of one colour,
// optionally a second one, so a test can check the colours that come out.
#include <cstdint>
#include <string>
#include <vector>

namespace qelvo::test {

// Components must stay within 0 to 255: they are shifted into place without a mask, so a larger
// one would spill into its neighbour.
struct Rgb {
    unsigned r, g, b;
};

// Appends numbers with the low byte first, as both formats need, whatever the byte order of the
// machine.
class Bytes {
public:
    // Keeps the low 16 bits only, so a negative coordinate cast to unsigned comes out in two's
    // complement: -1 gives FF FF.
    void U16(unsigned v) {
        data.push_back(static_cast<char>(v & 0xFF));
        data.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    std::string data;
};

struct FilledRect {
    int left, top, right, bottom;
    Rgb colour;
};

// A placeable metafile of width x height logical units at 96 per inch.
inline std::string MakeWmf(int width, int height, const std::vector<FilledRect>& rects) {
    Bytes records;
    std::uint32_t maxRecord = 0;
    // Sizes count 16-bit words and include the 3 words of size and function, so SETWINDOWORG with
    // two parameters has size 5.
    auto record = [&](unsigned function, const std::vector<unsigned>& params) {
        const auto size = static_cast<std::uint32_t>(3 + params.size());
        records.U32(size);
        records.U16(function);
        for (unsigned p : params) records.U16(p);
        maxRecord = std::max(maxRecord, size);
    };
    record(0x020B, {0, 0});                                                        // SETWINDOWORG y, x
    record(0x020C, {static_cast<unsigned>(height), static_cast<unsigned>(width)});  // SETWINDOWEXT y, x
    record(0x02FA, {5, 0, 0, 0, 0});                                               // CREATEPENINDIRECT PS_NULL
    record(0x012D, {0});                                                           // SELECTOBJECT pen
    // The pen took slot 0. Each brush is deleted before the next is created, so every one lands in
    // slot 1 again.
    unsigned objects = 1;
    for (const FilledRect& r : rects) {
        // The colour is split over two words: red 255, green 128, blue 0 gives 0x80FF and then 0.
        record(0x02FC, {0, r.colour.r | (r.colour.g << 8), r.colour.b, 0});  // CREATEBRUSHINDIRECT solid
        record(0x012D, {objects});                                          // SELECTOBJECT brush
        record(0x041B, {static_cast<unsigned>(r.bottom), static_cast<unsigned>(r.right),
                        static_cast<unsigned>(r.top), static_cast<unsigned>(r.left)});  // RECTANGLE
        record(0x01F0, {objects});                                                      // DELETEOBJECT
    }
    // An upper bound for the header: only the pen and one brush exist at the same time.
    objects = static_cast<unsigned>(2 + rects.size());
    record(0x0000, {});  // EOF

    Bytes file;
    file.U32(0x9AC6CDD7);
    file.U16(0);
    file.U16(0);
    file.U16(0);
    file.U16(static_cast<unsigned>(width));
    file.U16(static_cast<unsigned>(height));
    file.U16(96);
    file.U32(0);
    // XOR of the ten 16-bit words written so far, 20 bytes. The casts to unsigned char keep bytes
    // above 127 from being sign-extended where char is signed.
    unsigned checksum = 0;
    for (int i = 0; i < 20; i += 2)
        checksum ^= static_cast<unsigned char>(file.data[static_cast<std::size_t>(i)]) |
                    (static_cast<unsigned char>(file.data[static_cast<std::size_t>(i + 1)]) << 8);
    file.U16(checksum);
    file.U16(1);
    file.U16(9);
    file.U16(0x0300);
    // Counted in words from this 9-word header on, without the 22-byte placeable header before it.
    file.U32(static_cast<std::uint32_t>(9 + records.data.size() / 2));
    file.U16(objects);
    file.U32(maxRecord);
    file.U16(0);
    return file.data + records.data;
}

// An enhanced metafile on a width x height pixel device.
inline std::string MakeEmf(int width, int height, const std::vector<FilledRect>& rects) {
    Bytes records;
    std::uint32_t count = 1;  // the header
    // Unlike the other format, sizes here are in bytes: 8 for type and size plus 4 for each
    // parameter.
    auto record = [&](std::uint32_t type, const std::vector<std::uint32_t>& params) {
        records.U32(type);
        records.U32(static_cast<std::uint32_t>(8 + 4 * params.size()));
        for (std::uint32_t p : params) records.U32(p);
        ++count;
    };
    record(37, {0x80000008});  // SELECTOBJECT NULL_PEN
    for (const FilledRect& r : rects) {
        // Handle 0 is reserved for the metafile itself, so the brush uses 1, and the header below
        // announces two handles.
        record(39, {1, 0, r.colour.r | (r.colour.g << 8) | (r.colour.b << 16), 0});  // CREATEBRUSHINDIRECT
        record(37, {1});                                                               // SELECTOBJECT
        record(43, {static_cast<std::uint32_t>(r.left), static_cast<std::uint32_t>(r.top),
                    static_cast<std::uint32_t>(r.right), static_cast<std::uint32_t>(r.bottom)});  // RECTANGLE
        record(40, {1});                                                                          // DELETEOBJECT
    }
    // The last value repeats the record's own length, 8 + 3 * 4 = 20.
    record(14, {0, 16, 20});  // EOF

    Bytes header;
    header.U32(1);
    header.U32(88);
    // Width and height must be at least 1, since the last pixel is one less than the size.
    for (std::uint32_t v : {0u, 0u, static_cast<std::uint32_t>(width - 1), static_cast<std::uint32_t>(height - 1)})
        header.U32(v);  // bounds, inclusive
    // 26.45 units per pixel match 96 pixels per inch: 100 pixels give 2645, or 26.45 mm. The
    // integer division drops any fraction.
    for (std::uint32_t v : {0u, 0u, static_cast<std::uint32_t>(width * 2645 / 100), static_cast<std::uint32_t>(height * 2645 / 100)})
        header.U32(v);  // frame, 0.01 mm
    header.U32(0x464D4520);
    header.U32(0x10000);
    // The whole file in bytes; 88 is the length of this header, as stated in its own size field.
    header.U32(static_cast<std::uint32_t>(88 + records.data.size()));
    header.U32(count);
    header.U16(2);
    header.U16(0);
    header.U32(0);
    header.U32(0);
    header.U32(0);
    header.U32(1024);
    header.U32(768);
    header.U32(270);
    header.U32(203);
    return header.data + records.data;
}

}  // namespace qelvo::test
