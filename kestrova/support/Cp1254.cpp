/*
 * Converts texts between Windows-1254 bytes and UTF-8, and counts and cuts UTF-8 texts by
 * characters. One table of the upper 128 bytes drives both directions: reading indexes it by byte,
 * writing goes through two reverse lookups that are built from it on first use. Writing decodes a
 * code point, finds its byte and throws when there is none; fitsCp1254 makes the same two steps
 * but answers false instead.
 */
#include "support/Cp1254.h"

#include <array>
#include <cstdint>
#include <unordered_map>

#include "support/Error.h"

namespace kestrova {
namespace {

// Code points of bytes 0x80 to 0xFF; the rest of the page is ASCII.
constexpr std::array<char32_t, 128> kHighHalf = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x011E, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0130, 0x015E, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x011F, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0131, 0x015F, 0x00FF,  // F8
};

const std::unordered_map<char32_t, char>& reverseTable() {
    // Built once, on the first call, and never freed, so the reference stays valid until the
    // process ends, also in destructors of static objects.
    static const auto* table = [] {
        auto* map = new std::unordered_map<char32_t, char>();
        for (std::size_t i = 0; i < kHighHalf.size(); ++i)
            (*map)[kHighHalf[i]] = static_cast<char>(0x80 + i);
        return map;
    }();
    return *table;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // Five bits go into the lead byte and six into the next: U+011E becomes C4 9E.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one code point at `pos`; returns false on malformed UTF-8.
bool nextCodePoint(std::string_view s, std::size_t& pos, char32_t& cp) {
    // The caller makes sure that pos is inside the text; no check is made here.
    const auto lead = static_cast<unsigned char>(s[pos]);
    int extra;
    if (lead < 0x80) {
        cp = lead;
        extra = 0;
    } else if ((lead & 0xE0) == 0xC0) {
        cp = lead & 0x1F;
        extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
        cp = lead & 0x0F;
        extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
        cp = lead & 0x07;
        extra = 3;
    } else {
        return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (pos + extra >= s.size()) return false;
    for (int i = 1; i <= extra; ++i) {
        const auto c = static_cast<unsigned char>(s[pos + i]);
        if ((c & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Only a success moves pos, so after a failure it still stands at the lead byte.
    pos += extra + 1;
    return true;
}

// Windows-1254 byte of a code point, or -1. Turkish and Latin-1 letters are looked up in an
// array, as the save of a table converts every name.
int byteOf(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    // The bound takes in U+011E to U+015F, where the Turkish letters beyond Latin-1 lie; higher
    // characters, such as the euro sign U+20AC, go through the map.
    constexpr char32_t kDirect = 0x180;
    static const auto* direct = [] {
        auto* bytes = new std::array<std::uint8_t, kDirect>();  // 0: none (ASCII is not here)
        for (std::size_t i = 0; i < kHighHalf.size(); ++i)
            if (kHighHalf[i] < kDirect)
                (*bytes)[kHighHalf[i]] = static_cast<std::uint8_t>(0x80 + i);
        return bytes;
    }();
    // U+011E gives 0xD0, while U+00D0 gives -1, because the page uses that byte for U+011E.
    if (cp < kDirect) return (*direct)[cp] != 0 ? (*direct)[cp] : -1;
    const auto& table = reverseTable();
    const auto it = table.find(cp);
    // Without the cast a byte from 0x80 up could come out negative where char is signed, and would
    // read as no byte found.
    return it == table.end() ? -1 : static_cast<unsigned char>(it->second);
}

}  // namespace

std::string cp1254ToUtf8(std::string_view bytes) {
    std::string out;
    // A guess, not a bound: a byte of the upper half takes two or three bytes in UTF-8, and the
    // string grows when there are many.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else
            appendUtf8(out, kHighHalf[b - 0x80]);
    }
    return out;
}

char* writeCp1254(std::string_view utf8, char* out) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[pos]);
        // ASCII is the same in both encodings and skips the decoder.
        if (b < 0x80) {
            *out++ = static_cast<char>(b);
            ++pos;
            continue;
        }
        char32_t cp;
        // This call also moves pos past the character. Each character takes at least one byte of
        // input and gives one of output, which is why the output cannot outgrow the input.
        if (!nextCodePoint(utf8, pos, cp)) throw Error("Metin geçerli UTF-8 değil");
        const int byte = byteOf(cp);
        if (byte < 0) {
            std::string shown;
            appendUtf8(shown, cp);
            throw Error("'" + shown + "' karakteri Türkçe Windows kod sayfasında (1254) yok");
        }
        *out++ = static_cast<char>(byte);
    }
    return out;
}

std::string utf8ToCp1254(std::string_view utf8) {
    std::string out(utf8.size(), '\0');
    // The buffer is sized for pure ASCII, the longest case, then cut to the bytes written.
    out.resize(static_cast<std::size_t>(writeCp1254(utf8, out.data()) - out.data()));
    return out;
}

bool fitsCp1254(std::string_view utf8) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp;
        if (!nextCodePoint(utf8, pos, cp) || byteOf(cp) < 0) return false;
    }
    return true;
}

std::size_t utf8Length(std::string_view utf8) {
    std::size_t n = 0;
    // Continuation bytes (10xxxxxx) are skipped, so a letter of two bytes counts once. The text is
    // not validated.
    for (const char ch : utf8)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
    return n;
}

std::string_view utf8Prefix(std::string_view utf8, std::size_t chars) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            // The cut falls where the next character starts, so none is split: two characters of
            // "Işık" are its first three bytes. The result is a view into the caller's text.
            if (seen == chars) return utf8.substr(0, i);
            ++seen;
        }
    }
    return utf8;
}

}  // namespace kestrova
