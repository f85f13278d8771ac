#include "transfer/Recovery.h"

#include <algorithm>
#include <optional>

#include "support/Cp1254.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/Text.h"
#include "transfer/AttendanceTransfer.h"
#include "transfer/LineSink.h"

namespace kestrova {
namespace {

constexpr std::size_t kChunk = 1 << 20;

// One file of the dead run: the lines it should have received are offered in order; those it
// holds already (from the journal's size on) are passed over, and from the first one it lacks,
// every line is appended. What it holds beyond them is a torn line and is cut.
class FileReconciler {
  public:
    FileReconciler(const std::string& path, std::int64_t journalSize) : path_(path) {
        file_.emplace(path);
        start_ = offset_ = journalSize;
        end_ = file_->size();
        if (end_ < journalSize) {
            // Shorter than before the dead run: changed by someone else; append every line.
            changedOutside_ = true;
            switchToAppending(end_);
            return;
        }
        if (journalSize > 0) {
            const std::string last = file_->readAt(journalSize - 1, 1);
            breakBefore_ = last.size() == 1 && last[0] != '\r' && last[0] != '\n';
        }
    }

    void offer(std::string_view line) {
        if (sink_) {
            sink_->add(line);
            ++appended_;
            return;
        }
        encoded_.clear();
        appendLineEncoding(encoded_, line, breakBefore_);
        if (holds(encoded_)) {
            offset_ += static_cast<std::int64_t>(encoded_.size());
            ++present_;
            return;
        }
        switchToAppending(offset_);
        sink_->add(line);
        ++appended_;
    }

    // Cuts what follows the last line offered and makes the file durable.
    void finish() {
        if (sink_) {
            sink_->flush();
            return;
        }
        if (offset_ < end_) {
            cut_ = end_ - offset_;
            file_->truncate(offset_);
        }
        file_->sync();
    }

    // The torn tail only, for a dead run whose records the terminal no longer holds: the whole
    // lines it appended stay.
    void cutTornTail() {
        const std::string region = file_->readAt(start_, static_cast<std::size_t>(end_ - start_));
        std::size_t keep = 0;
        if (!breakBefore_) {
            const std::size_t at = region.rfind("\r\n");
            keep = at == std::string::npos ? 0 : at + 2;
        } else {
            // "\r\nL1\r\nL2": the last line has no end mark; it stays when it has a line's
            // whole shape up to its verification code.
            const std::size_t at = region.rfind("\r\n");
            keep = at == std::string::npos ? 0 : at;
            if (at != std::string::npos && looksWhole(std::string_view(region).substr(at + 2)))
                keep = region.size();
        }
        present_ = countLines(std::string_view(region).substr(0, keep));
        if (static_cast<std::int64_t>(keep) < end_ - start_) {
            cut_ = end_ - start_ - static_cast<std::int64_t>(keep);
            file_->truncate(start_ + static_cast<std::int64_t>(keep));
        }
        file_->sync();
    }

    std::int64_t present() const { return present_; }
    std::int64_t appended() const { return appended_; }
    std::int64_t cutBytes() const { return cut_; }
    bool changedOutside() const { return changedOutside_; }
    const std::string& path() const { return path_; }

  private:
    // True when the file holds `bytes` at offset_.
    bool holds(const std::string& bytes) {
        if (offset_ + static_cast<std::int64_t>(bytes.size()) > end_) return false;
        if (offset_ < chunkStart_ || offset_ + static_cast<std::int64_t>(bytes.size()) >
                                         chunkStart_ + static_cast<std::int64_t>(chunk_.size())) {
            chunkStart_ = offset_;
            chunk_ = file_->readAt(offset_, kChunk);
        }
        return std::string_view(chunk_).substr(static_cast<std::size_t>(offset_ - chunkStart_),
                                               bytes.size()) == bytes;
    }

    void switchToAppending(std::int64_t at) {
        if (file_->size() > at) {
            cut_ = file_->size() - at;
            file_->truncate(at);
        }
        file_.reset();
        sink_.emplace(path_);
    }

    static bool looksWhole(std::string_view line) {
        // ...,YYYY/MM/DD,HH:MM:00,<code>
        const std::size_t at = line.rfind(":00,");
        return at != std::string_view::npos && at + 4 < line.size() && at >= 16 &&
               line[at - 3] == ':' && line[at - 6] == ',' && line[at - 9] == '/' &&
               line[at - 12] == '/';
    }

    // Each line, in either form, carries one CR LF.
    static std::int64_t countLines(std::string_view region) {
        std::int64_t lines = 0;
        for (std::size_t at = region.find("\r\n"); at != std::string_view::npos;
             at = region.find("\r\n", at + 2))
            ++lines;
        return lines;
    }

    std::string path_;
    std::optional<AppendFile> file_;
    std::optional<LineSink> sink_;
    bool breakBefore_ = false;
    bool changedOutside_ = false;
    std::int64_t start_ = 0, offset_ = 0, end_ = 0;
    std::string chunk_;
    std::int64_t chunkStart_ = -1;
    std::string encoded_;
    std::int64_t present_ = 0, appended_ = 0, cut_ = 0;
};

std::string fileReport(const FileReconciler& f, const char* name) {
    std::string text = std::string(name) + ": " + withThousands(f.appended()) + " satır eklendi";
    if (f.present() > 0) text += ", " + withThousands(f.present()) + " satır zaten vardı";
    if (f.cutBytes() > 0) text += ", yarım kalmış son satır silindi";
    if (f.changedOutside()) text += " (dosya bu arada kısalmış)";
    return text;
}

}  // namespace

std::string recoverDeadRun(DeviceControl& cc, const RunJournal& j) {
    const DeviceTransferItem& item = j.device;
    const std::string device = "'" + item.CihazAdi + "' (" + std::to_string(item.CihazNo) + ")";

    FileReconciler output(j.outputPath, j.outputSize);
    std::optional<FileReconciler> backup;
    if (!j.backupPath.empty()) backup.emplace(j.backupPath, j.backupSize);

    try {
        cc.Disconnect();
    } catch (...) {
        // a stale connection does not keep the recovery from starting
    }
    if (!connectTransferItem(cc, item))
        throw Error("Yarım kalan aktarım tamamlanamadı: " + device +
                    " cihazına bağlantı kurulamadı. Bu cihazdan okunup dosyalara yazılmamış "
                    "kayıtlar cihazda duruyor; cihaza ulaşılabildiğinde aktarımı yeniden başlatın");

    // Where the terminal's read mark stands now tells what the dead run took: it may have died
    // before loading (nothing taken), or a record may have come in between its count and its
    // load (one more taken).
    std::int32_t unreadNow = 0, count = 0;
    cc.SetReadMark(true);
    const bool unreadKnown = !j.wholeLog && cc.GetDeviceStatus(item.MakineNo, 6, unreadNow);
    cc.SetReadMark(false);
    const bool counted = cc.GetDeviceStatus(item.MakineNo, 8, count);
    const std::int64_t first =
        j.wholeLog ? 0 : (j.unreadCount >= 0 ? j.logCount - j.unreadCount : -1);
    std::int64_t end = j.logCount;
    if (unreadKnown && counted && count >= j.logCount)
        end = std::max<std::int64_t>(first, count - std::int64_t{unreadNow});
    const std::int64_t taken = j.wholeLog ? j.logCount : j.unreadCount;

    if (!counted || count < j.logCount || first < 0) {
        // The terminal no longer holds the records (its log was cleared) or cannot say.
        cc.Disconnect();
        output.cutTornTail();
        if (backup) backup->cutTornTail();
        std::string text = "Yarım kalan aktarım: " + device +
                           " cihazının kayıtları cihazda artık bulunamadı (kayıtlar silinmiş ya "
                           "da cihaz sayısını bildirmedi). ";
        text +=
            taken >= 0
                ? "Ölen aktarımın cihazdan aldığı " + withThousands(taken) +
                      " kayıttan çıktı dosyasında " + withThousands(output.present()) + " satır var"
                : "Çıktı dosyasında bu cihazdan " + withThousands(output.present()) + " satır var";
        text += "; eksik kayıtlar kurtarılamadı. Yedek dosyasına bakın: '" +
                (j.backupPath.empty() ? std::string("(yedek dosyası yok)") : j.backupPath) + "'";
        return text;
    }

    LineRules rules{item.CihazNo, item.GCTip, utf8ToCp1254(j.EntryText), utf8ToCp1254(j.ExitText),
                    j.bounds};
    cc.LoadLogRecords(item.MakineNo);
    std::int64_t index = 0;
    LogRecord record;
    std::string line;
    while (index < end && cc.FetchLogRecord(item.MakineNo, record)) {
        if (index >= first && makeRecordLine(rules, record, line)) {
            output.offer(line);
            if (backup) backup->offer(line);
        }
        ++index;
    }
    cc.Disconnect();
    output.finish();
    if (backup) backup->finish();

    if (end == first && output.appended() == 0 && output.cutBytes() == 0)
        return "Yarım kalan aktarım: " + device +
               " cihazından kayıt alınmadan durmuştu; kayıtlar cihazda duruyor ve bu aktarımda "
               "okunacak";
    std::string text = "Yarım kalan aktarım tamamlandı: " + device + " cihazının " +
                       withThousands(end - first) + " kaydı cihazdan yeniden okundu. " +
                       fileReport(output, "Çıktı dosyası");
    if (backup) text += "; " + fileReport(*backup, "yedek dosyası");
    if (index < end)
        text += ". Cihaz " + withThousands(end - index) +
                " kaydı vermedi; eksik kayıtlar için yedek dosyasına bakın";
    return text;
}

}  // namespace kestrova
