#include "data/TableFile.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "data/TableFileLines.h"
#include "support/Cp1254.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/Text.h"

namespace kestrova {
namespace {

// Calls onPiece(index, piece) for every piece of a line: the text up to each TAB; a TAB at the
// very end of the line ends the walk without a further piece, and an empty line has none.
// (Pieces are short: a plain loop beats a memchr call per piece.)
template <typename OnPiece>
void walkPieces(std::string_view line, OnPiece&& onPiece) {
    const char* data = line.data();
    const std::size_t size = line.size();
    std::size_t start = 0;
    int index = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != '\t') continue;
        onPiece(index++, std::string_view(data + start, i - start));
        start = i + 1;
    }
    if (start < size) onPiece(index, std::string_view(data + start, size - start));
}

// Splits at CR LF, lone CR or lone LF; the break after the last line adds no empty line.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// A number piece: plain digits (the form every save writes) are read on the spot, anything else
// by the general rule (blanks, sign).
inline bool parsePiece(std::string_view piece, std::int32_t& value) {
    if (piece.size() <= 9) {
        std::int32_t digits = 0;
        bool plain = true;
        for (const char c : piece) {
            if (c < '0' || c > '9') {
                plain = false;
                break;
            }
            digits = digits * 10 + (c - '0');
        }
        if (plain) {
            value = digits;
            return true;
        }
    }
    const auto parsed = parseInteger(piece);
    if (parsed) value = *parsed;
    return parsed.has_value();
}

// A bad value as an error text quotes it: at most 40 characters of it, so that a huge field
// makes no huge message.
std::string quotePiece(const std::string& utf8) {
    constexpr std::size_t kShown = 40;
    const std::string_view shown = utf8Prefix(utf8, kShown);
    return shown.size() < utf8.size() ? std::string(shown) + "..." : utf8;
}

// Fills a cell of a stored row from a non-empty piece; throws Error with the reason.
void setCellFromPiece(MemTable& table, int row, int columnIndex, std::string_view piece) {
    const ColumnDef& column = table.column(columnIndex);
    if (column.kind == ColumnKind::Text) {
        table.setStoredText(row, columnIndex,
                            cp1254ToUtf8(piece.substr(0, static_cast<std::size_t>(column.width))));
        return;
    }
    std::int32_t number;
    const bool parsed = parsePiece(piece, number);
    if (!parsed && column.kind == ColumnKind::Unsigned32) {
        // Above 2147483647 up to 4294967295, plain digits; a number of 32 bits (a negative one
        // of an earlier version too) is taken as its bits below.
        std::uint32_t value = 0;
        bool ok = piece.size() <= 10;
        for (const char c : piece) {
            if (!ok || c < '0' || c > '9') {
                ok = false;
                break;
            }
            const std::uint64_t next = std::uint64_t{value} * 10 + static_cast<unsigned>(c - '0');
            ok = next <= 0xFFFFFFFFu;
            value = static_cast<std::uint32_t>(next);
        }
        if (!ok)
            throw Error("'" + quotePiece(cp1254ToUtf8(piece)) +
                        "' 0 ile 4294967295 arasında bir tamsayı değil ('" + column.name +
                        "' sütunu)");
        table.setStoredNumber(row, columnIndex, static_cast<std::int32_t>(value));
        return;
    }
    if (!parsed)
        throw Error("'" + quotePiece(cp1254ToUtf8(piece)) + "' geçerli bir tamsayı değil ('" +
                    column.name + "' sütunu)");
    if (column.kind == ColumnKind::SmallInteger && (number < -32768 || number > 32767))
        throw Error(std::to_string(number) + " değeri '" + column.name +
                    "' sütunu için aralık dışında (-32768 ile 32767 arasında olmalı)");
    table.setStoredNumber(row, columnIndex, number);
}

// Keeps the bytes of a file beside it under `path` + `suffix` (a number added when that name
// holds other bytes), so that no later save can lose what the table does not hold. Reuses an
// identical copy. Returns the copy's path, or an empty text
// when no copy could be written.
std::string keepCopy(const std::string& path, std::string_view bytes, const std::string& suffix) {
    for (int n = 1; n < 100; ++n) {
        const std::string candidate = path + suffix + (n == 1 ? "" : "-" + std::to_string(n));
        if (!fileExists(candidate)) {
            try {
                writeFileAtomically(candidate, bytes);
                return candidate;
            } catch (const Error&) {
                return {};
            }
        }
        try {
            if (readWholeFile(candidate) == bytes) return candidate;
        } catch (const Error&) {
        }
    }
    return {};
}

// Ends a load: the first row is current and the views redraw once.
struct LoadScope {
    MemTable& table;
    explicit LoadScope(MemTable& t) : table(t) { table.disableControls(); }
    ~LoadScope() {
        table.resetCursor();
        table.enableControls();
    }
};

}  // namespace

std::string TableFileText(MemTable& table) {
    std::string text;
    TableFileLines lines(table);
    for (std::string_view piece = lines.next(); !piece.empty(); piece = lines.next()) text += piece;
    return text;
}

std::string SaveTableFile(MemTable& table, const std::string& path) {
    if (!table.isOpen()) return {};
    if (!table.incompleteSource().empty() && samePath(table.incompleteSource(), path))
        throw Error("Değişiklik kaydedilemedi: '" + path +
                    "' program başlarken tam okunamadığından listede eksik satırlar var; "
                    "üzerine yazılırsa dosyadaki kayıtlar kaybolur. Dosyanın okunmasını "
                    "engelleyen sorunu giderip programı yeniden başlatın");
    std::string kept;
    if (!table.extraColumns().empty() && samePath(table.extraColumnsSource(), path)) {
        // The file has columns that this save drops: its original is kept aside first, once.
        kept = keepCopy(path, readWholeFile(path), ".ozgun");
        if (kept.empty())
            throw Error("Değişiklik kaydedilemedi: '" + path + "' dosyasındaki " +
                        table.extraColumns() +
                        " sütununun değerleri kaydedilince kaybolacak ve dosyanın bir kopyası "
                        "saklanamadı");
        table.setExtraColumns({});
    }
    TableFileLines lines(table);
    writeFileAtomically(path, [&lines] { return lines.next(); });
    table.markSaved();
    return kept;
}

std::string extraColumnsKeptMessage(const std::string& path, const std::string& columns,
                                    const std::string& copy) {
    return "'" + path + "' dosyasındaki " + columns +
           " sütunu programda yok; değerleri dosyaya artık yazılmıyor. Dosyanın özgün hali '" +
           copy + "' olarak saklandı.";
}

void LoadTableText(MemTable& table, std::string_view bytes) {
    const auto lines = splitLines(bytes);
    if (lines.empty()) return;

    LoadScope scope(table);
    table.close();
    table.open();

    table.reserveRows(static_cast<int>(lines.size() - 1));
    // Line numbers count from 1; a failure names its line and keeps the rows before it.
    const auto failAt = [](std::size_t lineIndex, const std::string& reason) {
        return Error(std::to_string(lineIndex + 1) + ". satırı okunamadı: " + reason +
                     ". Bu satır ve sonrası yüklenmedi.");
    };
    const auto checkBytes = [&](std::size_t lineIndex) {
        if (lines[lineIndex].find('\0') != std::string_view::npos)
            throw failAt(lineIndex, "satırda NUL (0) baytı var; dosya bozulmuş olabilir");
    };

    // The header: columns of the table, each at most once, in any order and letter case; RecId
    // and names that are no column of the table are read over (the names of those that hold
    // values are kept, for the save that would drop them). A column the file lacks stays empty.
    checkBytes(0);
    if (lines[0].substr(0, 3) == "\xEF\xBB\xBF")
        throw failAt(0,
                     "dosya UTF-8 bayt sırası işaretiyle (BOM) başlıyor; tablo dosyaları "
                     "Windows-1254 olmalı");
    std::vector<int> columnOfPosition;    // header position -> column, -1 for none
    std::vector<std::string> extraNames;  // header position -> a name that is no column, or ""
    std::vector<char> extraHeld;          // header position -> that column held a value
    std::vector<char> seen(static_cast<std::size_t>(table.columnCount()), 0);
    walkPieces(lines[0], [&](int, std::string_view name) {
        const std::string utf8 = cp1254ToUtf8(name);
        const int column = table.findField(utf8);
        extraNames.push_back(column < 0 && column != MemTable::kRecIdColumn ? utf8 : "");
        extraHeld.push_back(0);
        if (column < 0) {
            columnOfPosition.push_back(-1);
            return;
        }
        if (seen[static_cast<std::size_t>(column)])
            throw failAt(0, "'" + table.column(column).name + "' sütunu iki kez var");
        seen[static_cast<std::size_t>(column)] = 1;
        columnOfPosition.push_back(column);
    });

    for (std::size_t lineIndex = 1; lineIndex < lines.size(); ++lineIndex) {
        checkBytes(lineIndex);
        const int row = table.appendStoredRow();
        try {
            walkPieces(lines[lineIndex], [&](int position, std::string_view piece) {
                if (position >= static_cast<int>(columnOfPosition.size()))
                    throw Error("satırda başlıktaki " + std::to_string(columnOfPosition.size()) +
                                " sütundan fazla alan var");
                const int column = columnOfPosition[static_cast<std::size_t>(position)];
                if (piece.empty()) return;
                if (column >= 0)
                    setCellFromPiece(table, row, column, piece);
                else
                    extraHeld[static_cast<std::size_t>(position)] = 1;
            });
        } catch (const Error& e) {
            table.dropLastStoredRow();
            throw failAt(lineIndex, e.what());
        }
    }
    std::string extra;
    for (std::size_t p = 0; p < extraNames.size(); ++p)
        if (extraHeld[p]) extra += (extra.empty() ? "'" : ", '") + quotePiece(extraNames[p]) + "'";
    table.setExtraColumns(extra);
}

void LoadTableFile(MemTable& table, const std::string& path) {
    std::string bytes;
    try {
        bytes = readWholeFile(path);
    } catch (const Error&) {
        // The rows of a file that exists but cannot be read are unknown: never save over it.
        if (fileExists(path)) table.setIncompleteSource(path);
        throw;
    }
    table.setIncompleteSource({});
    table.setExtraColumns({});
    try {
        LoadTableText(table, bytes);
        if (!table.extraColumns().empty()) table.setExtraColumns(table.extraColumns(), path);
        table.markSaved();
    } catch (const Error& e) {
        // The rows after the bad line are not in the table: no save replaces the file until
        // the operator chose to (the original is kept beside it when it can be).
        const std::string copy = keepCopy(path, bytes, ".hatali");
        table.setIncompleteSource(path, copy);
        throw Error("'" + path + "' dosyasının " + e.what() +
                    (copy.empty() ? " Dosyanın bir kopyası saklanamadı; tabloyu kaydetmeden önce "
                                    "dosyayı elle yedekleyin."
                                  : " Dosyanın özgün hali '" + copy + "' olarak saklandı."));
    }
}

}  // namespace kestrova
