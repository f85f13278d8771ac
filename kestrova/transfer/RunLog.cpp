/*
 * Writes the log's blocks and finds earlier runs in it again by searching for the same fixed
 * texts. Writers build their text in UTF-8 and pass it to appendToLog, which converts, appends and
 * flushes it. Readers take the end of the file through logTail, convert it back to UTF-8 and
 * search backwards for the newest match. The fixed texts therefore serve as a file format:
 * changing one makes runs already logged under the old text impossible to find.
 */
#include "transfer/RunLog.h"

#include <algorithm>

#include "support/Cp1254.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/Text.h"

namespace kestrova {
namespace {

// Also the beginning of kStartHeader, so a search for this text alone matches start lines as well
// as block headers; lastRunStartedBy tells them apart by how the line ends.
constexpr std::string_view kHeader = "=== Aktarım ";
constexpr std::string_view kStartHeader = "=== Aktarım başladı ";
constexpr std::string_view kRunId = ", çalışma: ";
constexpr std::string_view kBlockRunId = "  Çalışma: ";
constexpr std::string_view kStartedBy = ", başlatan: ";
// A log of 300,000 bytes is read from byte 37,856 on. The cut may fall inside a line, but not
// inside a character, since Windows-1254 uses one byte for each.
constexpr std::size_t kTailBytes = 256 * 1024;  // the last blocks, however long the log grows

std::string stamp(const LocalDateTime& t) {
    return format("%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute,
                  t.second);
}

// A text on one line of the log.
std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

std::string runLogPath(const ProgramContext& context) {
    return context.path("Aktarim.log");
}

std::string runLogText(const RunLogBlock& block) {
    std::string text = std::string(kHeader) + stamp(block.start) + " - " + stamp(block.end) +
                       std::string(kStartedBy) + block.startedBy + "\r\n";
    // A refused run has no id and gets no such line, so its block cannot be taken for the end of
    // another run.
    if (!block.id.empty()) text += std::string(kBlockRunId) + block.id + "\r\n";
    // Each line of the report, set in by two spaces; a line's own breaks join it.
    std::size_t from = 0;
    while (from < block.report.size()) {
        std::size_t end = block.report.find('\n', from);
        if (end == std::string::npos) end = block.report.size();
        // The indent is part of the format: it keeps report text from starting a line with "=== ",
        // which marks the next block, and lastRunStartedBy looks for its result keys with these
        // two spaces.
        text += "  " + oneLine(block.report.substr(from, end - from)) + "\r\n";
        from = end + 1;
    }
    if (!block.error.empty()) text += "  Hata: " + oneLine(block.error) + "\r\n";
    return text;
}

namespace {

// Appends whole lines and flushes them.
void appendToLog(const ProgramContext& context, const std::string& utf8) {
    AppendFile file(runLogPath(context));
    std::string bytes = utf8ToCp1254(utf8);
    // A log whose last line a crash cut keeps it apart from the new block.
    if (file.initialLastByte() >= 0 && file.initialLastByte() != '\n') bytes.insert(0, "\r\n");
    file.write(bytes);
    file.sync();
}

// The last bytes of the log, as UTF-8; empty when there is none.
std::string logTail(const ProgramContext& context) {
    const std::string path = runLogPath(context);
    if (!fileExists(path)) return {};
    AppendFile file(path);
    const std::int64_t from =
        std::max<std::int64_t>(0, file.size() - static_cast<std::int64_t>(kTailBytes));
    return cp1254ToUtf8(file.readAt(from, static_cast<std::size_t>(file.size() - from)));
}

}  // namespace

void appendRunLog(const ProgramContext& context, const RunLogBlock& block) {
    appendToLog(context, runLogText(block));
}

void appendCommandLog(const ProgramContext& context, const std::string& title,
                      const std::vector<std::string>& lines) {
    std::string text = "=== " + oneLine(title) + " " + stamp(localNow()) + "\r\n";
    for (const std::string& line : lines) text += "  " + oneLine(line) + "\r\n";
    appendToLog(context, text);
}

// Joins the local time to the second, the process id and a counter, as in
// "20261215-112005-4321-1". The counter separates ids made by one process within the same second.
std::string newRunId() {
    static unsigned counter = 0;
    const LocalDateTime t = localNow();
    return format("%04d%02d%02d-%02d%02d%02d-%d-%u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, currentProcessId(), ++counter);
}

void appendRunStart(const ProgramContext& context, const RunLogBlock& block) {
    appendToLog(context, std::string(kStartHeader) + stamp(block.start) + std::string(kStartedBy) +
                             block.startedBy + std::string(kRunId) + block.id + "\r\n");
}

// Looks at the newest start line in the tail and no further back, which is why the new run's own
// line must not be there yet. A log that cannot be read counts as having no unended run.
std::optional<std::string> lastUnendedRun(const ProgramContext& context) {
    std::string tail;
    try {
        tail = logTail(context);
    } catch (const Error&) {
        return std::nullopt;
    }
    const std::size_t start = tail.rfind(std::string(kStartHeader));
    if (start == std::string::npos) return std::nullopt;
    const std::size_t idAt = tail.find(std::string(kRunId), start);
    const std::size_t lineEnd = tail.find("\r\n", start);
    // The id must stand on the start line itself. When a crash cut that line short, the next id
    // found would belong to a later line, and the run is passed over.
    if (idAt == std::string::npos || lineEnd == std::string::npos || idAt > lineEnd)
        return std::nullopt;
    const std::string id = tail.substr(idAt + kRunId.size(), lineEnd - idAt - kRunId.size());
    // The line break belongs to the search text: without it, an id ending in "-1" would be found
    // in the block of one ending in "-12".
    if (tail.find(std::string(kBlockRunId) + id + "\r\n", lineEnd) != std::string::npos)
        return std::nullopt;
    const std::size_t when = start + kStartHeader.size();
    return tail.substr(when, tail.find(std::string(kStartedBy), when) - when);
}

std::optional<LastUnattendedRun> lastUnattendedRun(const ProgramContext& context) {
    return lastRunStartedBy(context, kKomutSatirindan);
}

// Leaves the id and the report empty, so the block holds its header line and the error.
void appendFailedStart(const ProgramContext& context, const std::string& startedBy,
                       const LocalDateTime& start, const std::string& error) noexcept {
    try {
        RunLogBlock block;
        block.start = start;
        block.end = localNow();
        block.startedBy = startedBy;
        block.error = error;
        appendRunLog(context, block);
    } catch (...) {
        // said by the caller's message and exit status
    }
}

std::optional<LastUnattendedRun> lastRunStartedBy(const ProgramContext& context,
                                                  const std::string& startedBy) {
    std::string tail;
    try {
        tail = logTail(context);
    } catch (const Error&) {
        return std::nullopt;
    }
    // A block header ends right after the starter's name, while a start line goes on with the run
    // id. The line break in the marker thus leaves start lines out.
    const std::string marker = std::string(kStartedBy) + startedBy + "\r\n";
    const std::size_t end = tail.rfind(marker);
    if (end == std::string::npos) return std::nullopt;
    const std::size_t start = tail.rfind(std::string(kHeader), end);
    if (start == std::string::npos) return std::nullopt;
    LastUnattendedRun run;
    run.when = tail.substr(start + kHeader.size(), end - start - kHeader.size());
    // The body stops at the next line starting with "=== ", whatever wrote it, so the result of a
    // later block or command is not taken for this run's.
    const std::size_t next = tail.find("\r\n=== ", end);
    const std::string body =
        tail.substr(end, next == std::string::npos ? std::string::npos : next - end);
    // The error is looked for first because a failed run's report holds both lines, and the reason
    // says more than the summary. With neither present the result stays empty.
    for (const char* key : {"  Hata: ", "  Sonuç: "}) {
        const std::size_t at = body.find(key);
        if (at == std::string::npos) continue;
        const std::size_t lineEnd = body.find("\r\n", at);
        run.result = body.substr(
            at + 2, lineEnd == std::string::npos ? std::string::npos : lineEnd - at - 2);
        break;
    }
    return run;
}

}  // namespace kestrova
