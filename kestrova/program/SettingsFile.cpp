/*
 * Reads and changes single values of INI text while keeping the other lines and their line breaks.
 * The text is split into lines, find locates the section and key among them, and profileString or
 * withProfileString takes or replaces the value. SettingsFile puts the file around this: it
 * converts to UTF-8 on the way in and back on the way out, and reads the file afresh at each call,
 * so no content is cached.
 */
#include "program/SettingsFile.h"

#include <optional>
#include <vector>

#include "support/Cp1254.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/Text.h"

namespace kestrova {
namespace {

std::string_view trimProfile(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// One line of the file without its line break, and the break as it was.
struct Line {
    std::string text;
    std::string end;
};

// Joining text and end of all lines gives the input back, which withProfileString relies on.
// "a\r\nb" becomes {"a", "\r\n"} and {"b", ""}; only the last line can have an empty end.
std::vector<Line> splitKeepingEnds(const std::string& text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        std::size_t endLength =
            (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        lines.push_back({text.substr(start, i - start), text.substr(i, endLength)});
        // Skips the "\n" of a "\r\n" pair, which would otherwise count as an extra empty line.
        i += endLength - 1;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back({text.substr(start), ""});
    return lines;
}

// The section name of a "[name]" line.
std::optional<std::string_view> sectionName(std::string_view line) {
    line = trimProfile(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    const auto close = line.find(']');
    // Text after the "]" is ignored and a missing "]" is tolerated: "[ Pencere ] x" and "[Pencere"
    // both give "Pencere".
    return trimProfile(close == std::string_view::npos ? line : line.substr(0, close));
}

// The key name of a "name=value" line (the whole trimmed line when it has no "=").
std::string_view keyName(std::string_view line) {
    const auto eq = line.find('=');
    return trimProfile(eq == std::string_view::npos ? line : line.substr(0, eq));
}

// Where a key stands in the file: the section's line, the key's line, the section's last
// non-blank line. -1 where there is none.
struct Place {
    int section = -1;
    int key = -1;
    int lastOfSection = -1;
};

// Only the first section of that name is searched, and the first matching key in it wins; a later
// section with the same name is not reached.
Place find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Place place;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const auto name = sectionName(lines[static_cast<std::size_t>(i)].text);
        if (place.section < 0) {
            if (name && equalsIgnoringCase(*name, section)) {
                place.section = i;
                place.lastOfSection = i;
            }
            continue;
        }
        if (name) break;
        const std::string& text = lines[static_cast<std::size_t>(i)].text;
        if (trimProfile(text).empty()) continue;
        place.lastOfSection = i;
        if (place.key < 0 && equalsIgnoringCase(keyName(text), key)) place.key = i;
    }
    return place;
}

}  // namespace

std::string profileString(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view defaultValue) {
    const auto lines = splitKeepingEnds(std::string(text));
    const Place place = find(lines, trimProfile(section), trimProfile(key));
    if (place.key < 0) return std::string(defaultValue);
    const std::string& line = lines[static_cast<std::size_t>(place.key)].text;
    const auto eq = line.find('=');
    // A key line without "=" counts as present and empty, so the default is not used.
    if (eq == std::string::npos) return {};
    std::string_view value = trimProfile(std::string_view(line).substr(eq + 1));
    // The trim came first, so blanks inside the quotes survive; the size check keeps a lone quote
    // from matching itself as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

std::string withProfileString(std::string_view text, std::string_view section, std::string_view key,
                              std::string_view value) {
    const std::string_view sectionTrimmed = trimProfile(section);
    const std::string_view keyTrimmed = trimProfile(key);
    const auto valueStart = value.find_first_not_of(" \t\r\n\f\v");
    // Only leading blanks are cut here; blanks at the end are written, and profileString drops
    // them when reading.
    value = valueStart == std::string_view::npos ? std::string_view{} : value.substr(valueStart);

    std::vector<Line> lines = splitKeepingEnds(std::string(text));
    const Place place = find(lines, sectionTrimmed, keyTrimmed);
    if (place.key >= 0) {
        Line& line = lines[static_cast<std::size_t>(place.key)];
        // The key keeps the spelling it has in the file: writing 0 under "Sil" to the line "sil =
        // 1" gives "sil=0". keyName returns a view into line.text, so the new string is built in
        // full before the assignment.
        line.text = std::string(keyName(line.text)) + "=" + std::string(value);
    } else {
        Line entry{std::string(keyTrimmed) + "=" + std::string(value), "\r\n"};
        if (place.section >= 0) {
            Line& last = lines[static_cast<std::size_t>(place.lastOfSection)];
            // Without this break the new entry would run on into the last line, as in "a=1b=2".
            if (last.end.empty()) last.end = "\r\n";
            // With the lines "[A]", "x=1", a blank one and "[B]", lastOfSection is 1, so a new key
            // of A goes in at index 2, ahead of the blank line.
            lines.insert(lines.begin() + place.lastOfSection + 1, std::move(entry));
        } else {
            if (!lines.empty() && lines.back().end.empty()) lines.back().end = "\r\n";
            lines.push_back({"[" + std::string(sectionTrimmed) + "]", "\r\n"});
            lines.push_back(std::move(entry));
        }
    }
    std::string out;
    for (const Line& line : lines) out += line.text + line.end;
    return out;
}

std::string SettingsFile::readString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
    if (!fileExists(path_)) return std::string(defaultValue);
    return profileString(cp1254ToUtf8(readWholeFile(path_)), section, key, defaultValue);
}

void SettingsFile::writeString(std::string_view section, std::string_view key,
                               std::string_view value) const {
    try {
        // A file that exists but cannot be read throws here, before the write, so it is not
        // replaced by one holding just the new key.
        const std::string text = fileExists(path_) ? cp1254ToUtf8(readWholeFile(path_)) : "";
        writeFileAtomically(path_, utf8ToCp1254(withProfileString(text, section, key, value)));
    } catch (const Error& e) {
        throw Error("Ayarlar dosyasına yazılamıyor: '" + path_ + "' (" + e.what() + ")");
    }
}

}  // namespace kestrova
