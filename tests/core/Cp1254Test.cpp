/*
 * Checks the conversion between UTF-8 and Windows code page 1254, and the helpers that count and
 * cut UTF-8 text by characters.
 */
#include <gtest/gtest.h>

#include "support/Cp1254.h"
#include "support/Error.h"

namespace kestrova {

// Includes the bytes that the code page leaves undefined, such as 0x81.
TEST(Cp1254, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(utf8ToCp1254(cp1254ToUtf8(all)), all);
}

TEST(Cp1254, TurkishLettersMapToTheirBytes) {
    EXPECT_EQ(utf8ToCp1254("ğĞıİşŞçÇöÖüÜ"), "\xF0\xD0\xFD\xDD\xFE\xDE\xE7\xC7\xF6\xD6\xFC\xDC");
    EXPECT_EQ(cp1254ToUtf8("Giri\xFE Kap\xFDs\xFD"), "Giriş Kapısı");
    EXPECT_EQ(cp1254ToUtf8("\x80"), "€");
}

TEST(Cp1254, RefusesWhatTheCodePageCannotHold) {
    EXPECT_THROW(utf8ToCp1254("日本"), Error);
    EXPECT_THROW(utf8ToCp1254("\xC3"), Error);  // cut UTF-8
    EXPECT_FALSE(fitsCp1254("ā"));
    EXPECT_TRUE(fitsCp1254("Çıkış €"));
}

TEST(Cp1254, CountsAndCutsCharactersNotBytes) {
    // Five characters in nine bytes: each letter but the k takes two.
    EXPECT_EQ(utf8Length("Çıkış"), 5u);
    EXPECT_EQ(utf8Prefix("Çıkış Kapısı", 5), "Çıkış");
    EXPECT_EQ(utf8Prefix("ab", 7), "ab");
}

}  // namespace kestrova
