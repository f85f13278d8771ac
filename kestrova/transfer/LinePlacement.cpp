#include "transfer/LinePlacement.h"

#include <optional>

#include "support/Error.h"
#include "support/Files.h"
#include "transfer/LineSink.h"

namespace kestrova {
namespace {

// Walks the file's bytes from sizeBefore on against the lines' encodings.
FilePlacement match(std::string_view region, bool breakBefore,
                    const std::vector<std::string_view>& lines, std::size_t& matchedBytes,
                    std::size_t& tornBytes) {
    FilePlacement result;
    std::string encoded;
    std::size_t at = 0;
    std::size_t next = 0;
    for (; next < lines.size(); ++next) {
        encoded.clear();
        appendLineEncoding(encoded, lines[next], breakBefore);
        if (region.substr(at, encoded.size()) != encoded) break;
        at += encoded.size();
    }
    result.alreadyThere = static_cast<std::int64_t>(next);
    matchedBytes = at;
    tornBytes = 0;
    const std::string_view rest = region.substr(at);
    if (!rest.empty() && next < lines.size()) {
        // Only a true prefix of the next line, at the end of the file, is the transfer's own;
        // after the last line, whatever follows is someone else's and stays.
        if (rest.size() < encoded.size() &&
            std::string_view(encoded).substr(0, rest.size()) == rest)
            tornBytes = rest.size();
        else
            result.changedOutside = true;
    }
    if (result.changedOutside)
        result.unplaced.assign(lines.begin() + static_cast<std::ptrdiff_t>(next), lines.end());
    return result;
}

}  // namespace

FilePlacement placeLines(const std::string& path, std::int64_t sizeBefore, bool breakBefore,
                         const std::vector<std::string_view>& lines, long long waitMs) {
    AppendFile file(path);
    file.lockForWriting(waitMs);
    const std::int64_t end = file.size();
    if (end < sizeBefore) {
        // Emptied or shortened since: no line can be placed with certainty.
        FilePlacement result;
        result.changedOutside = true;
        result.unplaced = lines;
        return result;
    }
    const std::string region = file.readAt(sizeBefore, static_cast<std::size_t>(end - sizeBefore));
    if (static_cast<std::int64_t>(region.size()) != end - sizeBefore)
        throw Error("'" + path + "' dosyası okunamıyor: dosya okunurken kısaldı");
    std::size_t matched = 0, torn = 0;
    FilePlacement result = match(region, breakBefore, lines, matched, torn);
    if (result.changedOutside) return result;

    const std::int64_t appendAt = sizeBefore + static_cast<std::int64_t>(matched);
    if (torn > 0) {
        file.truncate(appendAt);
        result.tornLineCut = true;
    }
    std::string bytes;
    for (std::size_t i = static_cast<std::size_t>(result.alreadyThere); i < lines.size(); ++i)
        appendLineEncoding(bytes, lines[i], breakBefore);
    try {
        if (!bytes.empty()) file.write(bytes);
        file.sync();
    } catch (...) {
        // What this call wrote is its own: take it back, so that no torn line stays.
        try {
            file.truncate(appendAt);
            file.sync();
        } catch (...) {
            // The next recovery finds the torn line as its own and cuts it.
        }
        throw;
    }
    result.appended = static_cast<std::int64_t>(lines.size()) - result.alreadyThere;
    return result;
}

FilePlacement linesAlreadyIn(const std::string& path, std::int64_t sizeBefore, bool breakBefore,
                             const std::vector<std::string_view>& lines) {
    FilePlacement result;
    std::string region;
    if (fileExists(path)) {
        const std::string content = readWholeFile(path);
        if (static_cast<std::int64_t>(content.size()) >= sizeBefore)
            region = content.substr(static_cast<std::size_t>(sizeBefore));
    }
    std::size_t matched = 0, torn = 0;
    result = match(region, breakBefore, lines, matched, torn);
    result.unplaced.assign(lines.begin() + static_cast<std::ptrdiff_t>(result.alreadyThere),
                           lines.end());
    return result;
}

}  // namespace kestrova
