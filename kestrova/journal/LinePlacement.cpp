#include "journal/LinePlacement.h"

#include <unordered_map>

#include "support/Error.h"
#include "support/Files.h"

namespace kestrova {
namespace {

// The lines of `text` (split at CR LF; a last piece without one counts too), each with how often
// it is there.
std::unordered_map<std::string_view, std::int64_t> countLines(std::string_view text) {
    std::unordered_map<std::string_view, std::int64_t> counts;
    while (!text.empty()) {
        const std::size_t at = text.find("\r\n");
        ++counts[text.substr(0, at)];
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 2);
    }
    return counts;
}

// The lines from `from` on that `text` does not hold, each as often as it is missing.
std::vector<std::string_view> missingFrom(std::string_view text,
                                          std::span<const std::string_view> lines,
                                          std::size_t from) {
    auto counts = countLines(text);
    std::vector<std::string_view> missing;
    for (std::size_t i = from; i < lines.size(); ++i) {
        const auto it = counts.find(lines[i]);
        if (it != counts.end() && it->second > 0)
            --it->second;
        else
            missing.push_back(lines[i]);
    }
    return missing;
}

// A torn write of the transfer's own: part of the next line it was writing (`next`, its
// encoding; empty after the last line), then NUL bytes where a power cut lost its bytes.
bool ownTornTail(std::string_view rest, std::string_view next) {
    const std::size_t nuls = rest.size() - (rest.find_last_not_of('\0') + 1);
    const std::string_view part = rest.substr(0, rest.size() - nuls);
    if (nuls == rest.size()) return true;
    return part.size() < next.size() && next.substr(0, part.size()) == part;
}

// Where whole lines that another writer appended begin in `rest`, as a writer that takes the
// file's lock appends them: each on a line of its own, no NUL byte among them; right after the
// transfer's own lines, or after a torn write of its own (then on a line of their own, after a
// CR LF). npos when `rest` is not so.
std::size_t othersStart(std::string_view rest, bool breakBefore, std::string_view next) {
    const auto wholeLines = [](std::string_view text, bool startsWithBreak) {
        return text.find('\0') == std::string_view::npos &&
               (!startsWithBreak || text.substr(0, 2) == "\r\n");
    };
    if (wholeLines(rest, breakBefore)) return 0;
    const std::size_t at = rest.find("\r\n");
    if (at == std::string_view::npos || at == 0) return std::string_view::npos;
    if (ownTornTail(rest.substr(0, at), next) && wholeLines(rest.substr(at), true)) return at;
    return std::string_view::npos;
}

// How many of `lines` from the first on lie one after another in memory, each followed by its
// CR LF, in at most `most` bytes: what a spool's text holds, which can be written as it lies.
std::size_t followingLines(std::span<const std::string_view> lines, std::size_t most) {
    std::size_t n = 0, bytes = 0;
    for (; n < lines.size(); ++n) {
        const std::string_view line = lines[n];
        // Its CR LF lies between it and the next line, which starts right after it: the last
        // line is never counted, its CR LF is not known to be there.
        const bool next =
            n + 1 < lines.size() && lines[n + 1].data() == line.data() + line.size() + 2;
        if (!next) break;
        if (line.data()[line.size()] != '\r' || line.data()[line.size() + 1] != '\n') break;
        bytes += line.size() + 2;
        if (bytes > most) break;
    }
    return n;
}

}  // namespace

FilePlacement placeLines(AppendTarget& file, std::int64_t sizeBefore, bool breakBefore,
                         std::span<const std::string_view> lines, const MovedOn& movedOn,
                         bool flush) {
    file.measure();
    FilePlacement result;
    const auto changed = [&](std::size_t from) {
        result.changedOutside = true;
        result.unplaced = missingFrom(file.readFrom(0), lines, from);
        result.alreadyThere = static_cast<std::int64_t>(lines.size() - result.unplaced.size());
        return result;
    };
    if (file.size() < sizeBefore) return changed(0);  // emptied or shortened since
    // The byte before the device's lines is what the run found there: a line break, or none
    // (then its lines went after a CR LF). Anything else is another file now.
    std::string region = file.readFrom(sizeBefore > 0 ? sizeBefore - 1 : 0);
    if (sizeBefore > 0) {
        const bool lineBreak = region[0] == '\r' || region[0] == '\n';
        if (lineBreak == breakBefore) return changed(0);
        region.erase(0, 1);
    }
    std::string encoded;
    std::size_t at = 0, next = 0;
    for (; next < lines.size(); ++next) {
        encoded.clear();
        appendLineEncoding(encoded, lines[next], breakBefore);
        if (region.compare(at, encoded.size(), encoded) != 0) break;
        at += encoded.size();
    }
    if (next == lines.size()) encoded.clear();
    result.alreadyThere = static_cast<std::int64_t>(next);
    const std::string_view rest = std::string_view(region).substr(at);
    const std::span<const std::string_view> missing = lines.subspan(next);
    if (rest.empty()) {
        // nothing after the own lines
    } else if (ownTornTail(rest, encoded)) {
        file.cutTail(sizeBefore + static_cast<std::int64_t>(at));
        result.tornLineCut = true;
    } else if (const std::size_t others = othersStart(rest, breakBefore, encoded);
               others != std::string_view::npos) {
        // Another program folder's run went on after this one died: its lines stay where they
        // are, and the missing ones follow them. A torn write of this transfer's before them
        // stays too: cutting it would move their bytes. Their lines are never taken for these
        // (two folders' terminals can give the same line): where they go is recorded first.
        result.tornLeft = others > 0;
        for (const auto& [line, count] : countLines(rest.substr(others + 2 * breakBefore)))
            result.othersAfter += count;
        movedOn(file.size(), file.breakBefore(), static_cast<std::int64_t>(next));
    } else {
        return changed(next);
    }
    if (missing.empty()) return result;

    // In pieces of whole lines: no copy of them all is held. Lines that lie one after another
    // with their CR LF (a spool's) go as they lie.
    constexpr std::size_t kPiece = 1 << 20;
    std::string bytes;
    bytes.reserve(kPiece + 256);
    try {
        std::size_t i = 0;
        while (i < missing.size()) {
            const std::size_t run = followingLines(missing.subspan(i), kPiece);
            if (run > 0) {
                if (!bytes.empty()) {
                    file.addLines(bytes);
                    bytes.clear();
                }
                const char* start = missing[i].data();
                const std::string_view last = missing[i + run - 1];
                file.addLines(std::string_view(
                    start, static_cast<std::size_t>(last.data() + last.size() + 2 - start)));
                i += run;
                continue;
            }
            appendLineEncoding(bytes, missing[i++], false);
            if (bytes.size() >= kPiece) {
                file.addLines(bytes);
                bytes.clear();
            }
        }
        file.addLines(bytes);
        if (flush)
            file.flush();
        else
            file.writeCollected();
    } catch (...) {
        file.cutToWholeLines();  // what this call wrote is its own: no torn line stays
        throw;
    }
    result.appended = static_cast<std::int64_t>(missing.size());
    return result;
}

FilePlacement linesNotIn(const std::string& path, std::span<const std::string_view> lines) {
    FilePlacement result;
    const std::string content = fileExists(path) ? readWholeFile(path) : std::string();
    result.unplaced = missingFrom(content, lines, 0);
    result.alreadyThere = static_cast<std::int64_t>(lines.size() - result.unplaced.size());
    return result;
}

}  // namespace kestrova
