#pragma once

#include <cstddef>
#include <string_view>

// File names on Linux are bytes, and a folder copied from an older system holds names that are
// not UTF-8 (Latin-1 "caf\xe9.flac"). The player still keeps names as UTF-16 text: what is
// valid UTF-8 is decoded as such, and every other byte (0x80 to 0xFF) stands as the lone low
// surrogate U+DC80 to U+DCFF, which decoded text never holds. Both directions are exact, so a
// name read from a folder opens again byte for byte. Plain C++, for the audio library too.
namespace FileNameBytes {

constexpr char16_t EscapeBase = 0xDC00;

constexpr bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
// A byte that was not UTF-8, when it does not follow a high surrogate.
constexpr bool IsEscape(char16_t c) {
    return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF;
}

// Writes the text of bytes to out, which has room for bytes.size() units; returns the units
// written.
inline size_t Decode(std::string_view bytes, char16_t* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0, o = 0;
    while (i < n) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            out[o++] = lead;
            ++i;
            continue;
        }
        // The well-formed sequences of Unicode's table 3-7: no overlong forms, no surrogates,
        // nothing above U+10FFFF.
        size_t length = 0;
        char32_t c = 0;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        bool valid = length != 0 && n - i >= length;
        for (size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = p[i + k];
            valid = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            out[o++] = char16_t(EscapeBase + lead);
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out[o++] = char16_t(0xD800 + (c >> 10));
            out[o++] = char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out[o++] = char16_t(c);
        }
        i += length;
    }
    return o;
}

// Writes the bytes of a name to out, which has room for 3 * text.size() bytes; returns the bytes
// written. A lone surrogate that stands for no byte becomes U+FFFD.
inline size_t Encode(std::u16string_view text, char* out) {
    size_t o = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (IsHighSurrogate(char16_t(c)) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (IsEscape(char16_t(c))) {
            out[o++] = char(c - EscapeBase);
            continue;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out[o++] = char(c);
        } else if (c < 0x800) {
            out[o++] = char(0xC0 | (c >> 6));
            out[o++] = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[o++] = char(0xE0 | (c >> 12));
            out[o++] = char(0x80 | ((c >> 6) & 0x3F));
            out[o++] = char(0x80 | (c & 0x3F));
        } else {
            out[o++] = char(0xF0 | (c >> 18));
            out[o++] = char(0x80 | ((c >> 12) & 0x3F));
            out[o++] = char(0x80 | ((c >> 6) & 0x3F));
            out[o++] = char(0x80 | (c & 0x3F));
        }
    }
    return o;
}

} // namespace FileNameBytes
