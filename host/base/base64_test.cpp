/*
 * Checks that encoding and decoding round-trip, and that each kind of malformed input yields the
 * decoder's exact error text.
 */
#include "host/base/base64.h"

#include <gtest/gtest.h>

namespace qmr {
namespace {

TEST(Base64, RoundTripsEveryTailLength) {
    // Lengths 0 to 6 cover every remainder mod 3, so the unpadded case and both padded tails are
    // each exercised at least twice.
    for (std::string text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        auto encoded = encodeBase64(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
        auto decoded = decodeBase64(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), text);
    }
    EXPECT_EQ(encodeBase64(reinterpret_cast<const std::uint8_t *>("foobar"), 6), "Zm9vYmFy");
}

TEST(Base64, RejectsMalformedTextWithTheDecodersMessage) {
    struct Case {
        const char *input;
        const char *message;
    } cases[] = {
        {"Zm9v!mFy", "Invalid symbol 33, offset 4."},
        {"Zm9v-w==", "Invalid symbol 45, offset 4."},
        {"Zm=vYmFy", "Invalid symbol 61, offset 2."},
        {"Zm9vY", "Invalid input length: 5"},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
        {"Zm9", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zm9v====", "Invalid symbol 61, offset 4."},
    };
    for (const auto &c : cases) {
        auto result = decodeBase64(c.input);
        ASSERT_FALSE(result) << c.input;
        EXPECT_EQ(result.error(), c.message) << c.input;
    }
}

} // namespace
} // namespace qmr
