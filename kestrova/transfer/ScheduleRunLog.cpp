#include "transfer/ScheduleRunLog.h"

#include <fstream>

#include "support/Cp1254.h"
#include "support/Files.h"
#include "transfer/Schedule.h"

namespace kestrova {
namespace {

constexpr std::string_view kHeader = "=== Aktarım ";
constexpr std::streamoff kTailBytes = 256 * 1024;  // the last blocks, however long the log grows

}  // namespace

std::optional<LastUnattendedRun> lastScheduledRun(const ProgramContext& context) {
    std::ifstream file(toPath(runLogPath(context)), std::ios::binary | std::ios::ate);
    if (!file) return std::nullopt;
    const std::streamoff size = file.tellg();
    const std::streamoff from = size > kTailBytes ? size - kTailBytes : 0;
    std::string bytes(static_cast<std::size_t>(size - from), '\0');
    file.seekg(from);
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
    const std::string tail = cp1254ToUtf8(bytes);

    // The block's first line ends with its starter.
    const std::string marker = std::string(", başlatan: ") + kZamanlayicidan + "\r\n";
    const std::size_t end = tail.rfind(marker);
    if (end == std::string::npos) return std::nullopt;
    const std::size_t start = tail.rfind(std::string(kHeader), end);
    if (start == std::string::npos) return std::nullopt;
    LastUnattendedRun run;
    run.when = tail.substr(start + kHeader.size(), end - start - kHeader.size());
    const std::size_t next = tail.find(std::string(kHeader), end);
    const std::string body =
        tail.substr(end, next == std::string::npos ? std::string::npos : next - end);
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
