/*
 * Turns a schedule into a two-line crontab entry, a marker comment and the command line below it,
 * and reads such an entry back. The text functions work on a whole crontab held in a string and
 * touch no file; readUserCrontab and writeUserCrontab exchange that string with the crontab
 * program through runCrontab. A change is therefore read, edit, write back, and the write replaces
 * the user's entire crontab. crontabLine and scheduleOfFields must stay in step, because a field
 * pattern that the reader does not know is reported as not representable.
 */
#include "transfer/ScheduleCrontab.h"

#include <algorithm>
#include <iterator>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/Error.h"
#include "support/Text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kestrova {
namespace {

// Entries are found by comparing whole lines with this prefix plus the folder, so changing it
// would leave installed entries unfound and add second ones beside them.
constexpr std::string_view kMarkerPrefix = "# Kestrova Otomatik Aktarım: ";
constexpr int kNotStarted = 127;  // the shell's status for a program that is not there

// One word for the shell, in single quotes, and for cron, with every % escaped.
std::string cronWord(const std::string& text) {
    if (text.find_first_of("\r\n") != std::string::npos || text.find("\\%") != std::string::npos)
        throw Error("Bu klasör yolu crontab satırına yazılamıyor: '" + text + "'");
    // Within single quotes the shell takes everything literally except the quote itself, which is
    // written as close, escaped quote, reopen: a'b becomes 'a'\''b'. For a%b the word is 'a\%b',
    // and cron drops the backslash before the shell sees it.
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'')
            out += "'\\''";
        else if (c == '%')
            out += "\\%";
        else
            out += c;
    }
    return out + "'";
}

// Marker and command line both pass through here, so /opt/k and /opt/k/ name the same entry; the
// root / stays.
std::string withoutEndSeparator(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    // A line break at the end adds no empty line, while blank lines in between are kept:
    // "a\n\nb\n" gives "a", "" and "b".
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        lines.push_back(
            text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return lines;
}

// The schedule of a line's five time fields, as crontabLine writes them.
std::optional<TransferSchedule> scheduleOfFields(const std::string& line) {
    TransferSchedule s;
    s.enabled = true;
    int a = 0, b = 0, used = 0;
    // %n is stored only when all the text before it matched, so used > 0 proves the three stars.
    // The count of 2 alone would also accept "30 7 1 * *", which runs on one day of the month.
    if (std::sscanf(line.c_str(), "%d %d * * * %n", &a, &b, &used) == 2 && used > 0 && a >= 0 &&
        a < 60 && b >= 0 && b < 24) {
        s.minute = a;
        s.hour = b;
    } else if (std::sscanf(line.c_str(), "*/%d * * * * %n", &a, &used) == 1 && used > 0) {
        s.daily = false;
        s.intervalMinutes = a;
    } else if (line.rfind("0 * * * * ", 0) == 0) {
        s.daily = false;
        s.intervalMinutes = 60;
    } else if (std::sscanf(line.c_str(), "0 */%d * * * %n", &a, &used) == 1 && used > 0) {
        s.daily = false;
        s.intervalMinutes = a * 60;
    } else {
        return std::nullopt;
    }
    // Only the intervals offered: another step (*/7) would be shown as the nearest one.
    if (!s.daily && std::find(std::begin(kScheduleIntervals), std::end(kScheduleIntervals),
                              s.intervalMinutes) == std::end(kScheduleIntervals))
        return std::nullopt;
    return s;
}

#ifndef _WIN32
// The crontab program (KESTROVA_CRONTAB, or crontab from the PATH) with `argument`; its standard
// output and error into the two texts. Gives its exit status.
int runCrontab(const std::string& argument, std::string& out, std::string& err) {
    const char* chosen = std::getenv("KESTROVA_CRONTAB");
    const std::string program = chosen && *chosen ? chosen : "crontab";
    char outName[] = "/tmp/kestrova-crontab-out-XXXXXX";
    char errName[] = "/tmp/kestrova-crontab-err-XXXXXX";
    // Files rather than pipes take the output, so the child cannot block on a full pipe while the
    // parent waits for it to end before reading.
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    if (outFd < 0 || errFd < 0) {
        if (outFd >= 0) close(outFd), unlink(outName);
        if (errFd >= 0) close(errFd), unlink(errName);
        throw Error("crontab çalıştırılamadı: geçici dosya oluşturulamıyor");
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        // With /dev/null as input the program cannot wait for the terminal.
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0) dup2(nothing, 0);
        execlp(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
        // Reached only when execlp fails. _exit ends the child without running the exit handlers
        // or flushing the buffers it copied from the parent.
        _exit(kNotStarted);
    }
    int status = -1;
    if (child > 0) waitpid(child, &status, 0);
    const auto slurp = [](int fd) {
        std::string text;
        char buffer[4096];
        // The child shares this descriptor's offset, which stands after its output, so reading has
        // to go back to the start.
        lseek(fd, 0, SEEK_SET);
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        close(fd);
        return text;
    };
    out = slurp(outFd);
    err = std::string(trimBlanks(slurp(errFd)));
    unlink(outName);
    unlink(errName);
    // Thrown only here, after both temporary files are closed and deleted.
    if (child < 0) throw Error("crontab çalıştırılamadı");
    // A child ended by a signal gives -1, which callers treat as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

}  // namespace

std::string crontabLine(const TransferSchedule& schedule, const std::string& command,
                        const std::string& folder) {
    std::string when;
    if (schedule.daily)
        when = format("%d %d * * *", schedule.minute, schedule.hour);
    else if (schedule.intervalMinutes < 60)
        when = format("*/%d * * * *", schedule.intervalMinutes);
    else if (schedule.intervalMinutes == 60)
        when = "0 * * * *";
    else
        when = format("0 */%d * * *", schedule.intervalMinutes / 60);
    return when + " " + cronWord(command) + " --folder " + cronWord(withoutEndSeparator(folder));
}

std::string crontabMarker(const std::string& folder) {
    return std::string(kMarkerPrefix) + withoutEndSeparator(folder);
}

std::string crontabWithEntry(const std::string& crontab, const std::string& folder,
                             const std::optional<std::string>& line) {
    const std::string marker = crontabMarker(folder);
    const std::vector<std::string> lines = linesOf(crontab);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Every entry with this marker is dropped, duplicates too, and the new one goes to the
        // end.
        if (lines[i] == marker) {
            ++i;  // the entry's line goes with its marker
            continue;
        }
        // A last line without a line break gains one here, so the marker starts on a line of its
        // own.
        out += lines[i] + "\n";
    }
    if (line) out += marker + "\n" + *line + "\n";
    return out;
}

std::optional<CrontabEntry> crontabEntry(const std::string& crontab, const std::string& folder) {
    const std::string marker = crontabMarker(folder);
    const std::vector<std::string> lines = linesOf(crontab);
    // A marker needs a line after it to count as an entry; the first such pair is used.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != marker) continue;
        const auto schedule = scheduleOfFields(lines[i + 1]);
        CrontabEntry entry;
        entry.schedule.enabled = true;
        if (schedule)
            entry.schedule = *schedule;
        else
            entry.representable = false;
        entry.line = lines[i + 1];
        entry.backups = entry.line.find(" --backups") != std::string::npos;
        return entry;
    }
    return std::nullopt;
}

#ifndef _WIN32
std::string readUserCrontab() {
    std::string out, err;
    const int status = runCrontab("-l", out, err);
    if (status == 0) return out;
    // The user has none yet, or there is no cron on this machine: nothing is scheduled.
    if (status == kNotStarted || err.find("no crontab") != std::string::npos) return {};
    // Failing matters here: an empty text instead would make the next write drop the user's other
    // entries.
    throw Error("crontab okunamadı: " +
                (err.empty() ? "çıkış durumu " + std::to_string(status) : err));
}

void writeUserCrontab(const std::string& crontab) {
    char name[] = "/tmp/kestrova-crontab-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw Error("crontab yazılamadı: geçici dosya oluşturulamıyor");
    // After a short write the crontab program is not run, as it would install a truncated crontab;
    // status stays -1 and the error below is thrown.
    const bool written =
        write(fd, crontab.data(), crontab.size()) == static_cast<ssize_t>(crontab.size());
    close(fd);
    std::string out, err;
    const int status = written ? runCrontab(name, out, err) : -1;
    unlink(name);
    if (status == kNotStarted)
        throw Error("crontab programı bulunamadı: zamanlanmış aktarım için cron kurulu olmalı");
    if (status != 0)
        throw Error("crontab yazılamadı: " +
                    (err.empty() ? "çıkış durumu " + std::to_string(status) : err));
}
#else
std::string readUserCrontab() {
    throw Error("crontab yalnızca Linux'ta var");
}
void writeUserCrontab(const std::string&) {
    throw Error("crontab yalnızca Linux'ta var");
}
#endif

}  // namespace kestrova
