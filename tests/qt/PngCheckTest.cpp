/*
 * Checks that a PNG whose chunks claim more bytes than the file has is reported as damage, and
 * that loading such a picture ends in a ScriptError. The bad files are made in memory by altering
 * a good fixture. PngDamage judges those bytes directly, while Picture::Load reads them from a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fakes/Fakes.h"
#include "platform/ScriptError.h"
#include "adapters/qt/PictureFile.h"
#include "adapters/qt/PngCheck.h"
#include "qt/QtTestSupport.h"

namespace qelvo::qt {
namespace {

std::string ReadFixture(const std::string& name) {
    std::ifstream in(test::PictureFixture(name), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// red.png with one more chunk after its header (signature 8 bytes, IHDR 25).
std::string WithChunkAfterHeader(std::uint32_t declaredLength, const std::string& body) {
    const std::string png = ReadFixture("red.png");
    std::string chunk;
    // Big-endian, as PNG stores it: 0x7FFFFFFF becomes 7F FF FF FF. The length is not taken from
    // body, so the two can disagree.
    for (int shift : {24, 16, 8, 0}) chunk += static_cast<char>((declaredLength >> shift) & 0xFF);
    chunk += "tEXt" + body + std::string(4, '\0');
    return png.substr(0, 33) + chunk + png.substr(33);
}

std::string LastChunkOneByteLonger() {
    std::string png = ReadFixture("red.png");
    // IEND closes the file with 12 bytes (length, type, CRC), so size - 9 is the low byte of its
    // length.
    png[png.size() - 9] = 1;  // IEND's length, 0 in a whole file
    return png;
}

TEST(PngCheck, ChunksThatDeclareMoreThanTheFileHoldsAreDamage) {
    const struct {
        const char* name;
        std::string data;
        bool damaged;
    } cases[] = {
        {"a whole PNG", ReadFixture("red.png"), false},
        {"no PNG at all", "BM\x3e\0\0\0", false},
        {"a chunk whose length fits", WithChunkAfterHeader(5, std::string("a\0bcd", 5)), false},
        {"a chunk of 2 GB in a small file", WithChunkAfterHeader(0x7FFFFFFF, "abc"), true},
        {"the last chunk declaring one byte more than is left", LastChunkOneByteLonger(), true},
        {"a file cut inside a chunk header: the decoder's to refuse", ReadFixture("truncated.png"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(!PngDamage(c.data).empty(), c.damaged) << c.name;
}

TEST(PngCheck, ADamagedPngIsRefusedWithThePictureErrorBeforeDecoding) {
    test::TempFolder folder;
    folder.Write("big.png", WithChunkAfterHeader(0x7FFFFFFF, "abc"));
    try {
        Picture::Load(folder.path() / "big.png");
        ADD_FAILURE() << "a PNG declaring a 2 GB chunk was accepted";
    } catch (const ScriptError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("big.png"), std::string::npos) << what;
        // Ties the refusal to the declared length: a ScriptError raised for another reason fails
        // here.
        EXPECT_NE(what.find("more than the file holds"), std::string::npos) << what;
    }
}

}  // namespace
}  // namespace qelvo::qt
