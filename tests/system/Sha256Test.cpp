/*
 * Checks the SHA-256 code through its three ways in: a whole text, a text added in pieces, and a
 * file. The fixed digests pin the one-call form, which then serves as the yardstick for the
 * pieces, so a failure in the first test makes the second one tell little.
 */
#include "system/Sha256.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qelvo {
namespace {

// The published test vectors, and lengths around the padding's edges (55, 56, 64 bytes),
// where a wrong length field or a missed extra block shows.
TEST(Sha256, KnownVectors) {
    struct Case {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The length names the failing case, as an input can be a million characters long.
    for (const Case& c : cases) EXPECT_EQ(Sha256Hex(c.input), c.digest) << c.input.size() << " bytes";
}

// Fed in pieces that straddle the blocks, the digest is the one of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string text;
    // The cast keeps the low byte, so zero bytes and bytes above 127 occur too. The 300 bytes fill
    // four blocks of 64 and leave 44 over.
    for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7);
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
        Sha256 sha;
        // The last piece may be shorter: pieces of 200 give 200 and then 100.
        for (std::size_t at = 0; at < text.size(); at += piece) sha.Add(std::string_view(text).substr(at, piece));
        EXPECT_EQ(sha.HexDigest(), Sha256Hex(text)) << "pieces of " << piece;
    }
}

TEST(Sha256, OfAFileAndOfNone) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "qelvo-sha256-test.lst";
    {
        // The inner scope closes the stream, so the bytes are in the file before it is hashed.
        std::ofstream out(file, std::ios::binary);
        out << "abc";
    }
    EXPECT_EQ(Sha256OfFile(file).value_or(""), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::filesystem::remove(file);
    EXPECT_FALSE(Sha256OfFile(file).has_value());
}

}  // namespace
}  // namespace qelvo
