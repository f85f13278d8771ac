/*
 * Reads the JSON description of simulated terminals into a SimulatorState, computes their
 * synthetic log records and writes changed state back. readSimulatorText() keeps the parsed
 * document and builds a SimTerminal from each array element through small typed accessors. A wrong
 * value makes an accessor throw a Fault with its key path, which readSimulatorText() turns into an
 * Error naming the file. Writing goes by index: a terminal's changing fields overwrite the element
 * it came from in the kept document, so both lists must stay in the same order.
 */
#include "device/SimulatorFile.h"

#include <charconv>
#include <climits>
#include <limits>

#include "device/DeviceControl.h"
#include "support/Clock.h"
#include "support/Error.h"
#include "support/Files.h"

namespace kestrova {
namespace {

using Json = nlohmann::ordered_json;

// A fault in the file's content: where it is and what is wrong.
struct Fault {
    // Key path from the root, such as terminals[0].users[2].person. The accessors build it from
    // the path of the enclosing value plus their own key.
    std::string where;
    std::string what;
};

// Both limits are inclusive. A value written as 5.0 is floating point to the parser and is refused
// like any other non-integer. The unsigned comparison casts max, so callers must pass a max of
// zero or more.
std::int64_t integerAt(const Json& value, const std::string& where, std::int64_t min,
                       std::int64_t max) {
    if (!value.is_number_integer()) throw Fault{where, "bir tamsayı olmalı"};
    // Has to come before the signed conversion: the parser stores non-negative numbers as
    // unsigned, and 18446744073709551615 would turn into -1 as int64 and pass a minimum of -1.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(max))
        throw Fault{where,
                    std::to_string(min) + " ile " + std::to_string(max) + " arasında olmalı"};
    const auto number = value.get<std::int64_t>();
    if (number < min || number > max)
        throw Fault{where,
                    std::to_string(min) + " ile " + std::to_string(max) + " arasında olmalı"};
    return number;
}

std::int32_t int32At(const Json& object, const char* key, const std::string& where,
                     std::int32_t fallback) {
    // The fallback stands in only for a missing key; a key present with null goes on to
    // integerAt() and is a fault. The test comes first because the const operator[] needs an
    // existing key.
    if (!object.contains(key)) return fallback;
    return static_cast<std::int32_t>(integerAt(object[key], where + "." + key,
                                               std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
}

bool boolAt(const Json& object, const char* key, const std::string& where, bool fallback) {
    if (!object.contains(key)) return fallback;
    if (!object[key].is_boolean()) throw Fault{where + "." + key, "true ya da false olmalı"};
    return object[key].get<bool>();
}

std::string textAt(const Json& object, const char* key, const std::string& where) {
    // A missing key gives an empty string, so callers cannot tell it from an empty text in the
    // file.
    if (!object.contains(key)) return {};
    if (!object[key].is_string()) throw Fault{where + "." + key, "bir metin olmalı"};
    return object[key].get<std::string>();
}

const Json& objectAt(const Json& object, const char* key, const std::string& where) {
    // Static because a reference is returned: a local object would be gone before the caller used
    // it. When the key exists, the reference points into the caller's document and lasts only as
    // long as that does.
    static const Json kEmpty = Json::object();
    if (!object.contains(key)) return kEmpty;
    if (!object[key].is_object()) throw Fault{where + "." + key, "bir nesne olmalı"};
    return object[key];
}

const Json& arrayAt(const Json& object, const char* key, const std::string& where) {
    static const Json kEmpty = Json::array();
    // An absent list reads as an empty one, so the loops in readTerminal() need no test for it.
    if (!object.contains(key)) return kEmpty;
    if (!object[key].is_array()) throw Fault{where + "." + key, "bir dizi olmalı"};
    return object[key];
}

std::int64_t dayOfText(const std::string& text, const std::string& where) {
    int y = 0, m = 0, d = 0;
    // The length test comes first, so the fixed positions exist. Each from_chars must stop exactly
    // at the end of its field: 2024-1a-05 fails because the month stops after one digit. The month
    // is checked before daysInMonth() sees it.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
        std::from_chars(text.data(), text.data() + 4, y).ptr != text.data() + 4 ||
        std::from_chars(text.data() + 5, text.data() + 7, m).ptr != text.data() + 7 ||
        std::from_chars(text.data() + 8, text.data() + 10, d).ptr != text.data() + 10 || m < 1 ||
        m > 12 || d < 1 || d > daysInMonth(y, m))
        throw Fault{where, "YYYY-AA-GG biçiminde bir tarih olmalı"};
    return dayNumber(y, m, d);
}

// The order matters at one point: log and generateLog come before readPointer, whose limit depends
// on both. Keys not asked for here raise no fault and live on only in the kept document.
SimTerminal readTerminal(const Json& json, const std::string& where) {
    if (!json.is_object()) throw Fault{where, "bir nesne olmalı"};
    SimTerminal t;
    t.name = textAt(json, "name", where);
    t.machineNumber = int32At(json, "machineNumber", where, 1);
    // The key's presence alone turns Ethernet on: an empty object gives port 5005 and password 0,
    // while without the key the port keeps the struct's 0.
    if (json.contains("ethernet")) {
        const Json& eth = objectAt(json, "ethernet", where);
        const std::string at = where + ".ethernet";
        t.hasEthernet = true;
        t.ip = textAt(eth, "ip", at);
        t.port = int32At(eth, "port", at, 5005);
        t.password = int32At(eth, "password", at, 0);
    }
    t.serialPort = int32At(json, "serialPort", where, 0);
    t.usb = boolAt(json, "usb", where, false);
    t.reachable = boolAt(json, "reachable", where, true);
    t.locked = boolAt(json, "locked", where, false);
    // Not read with int32At(), as the range is wider than 32 bits: four thousand million seconds
    // is nearly 127 years either way.
    if (json.contains("clockOffsetSeconds"))
        t.clockOffsetSeconds = integerAt(json["clockOffsetSeconds"], where + ".clockOffsetSeconds",
                                         -4'000'000'000LL, 4'000'000'000LL);
    const Json& log = arrayAt(json, "log", where);
    t.log.reserve(log.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        const std::string at = where + ".log[" + std::to_string(i) + "]";
        // Exactly eight numbers, as SimLogRecord is a fixed array. Beyond that only the integer
        // type and the 32-bit range are checked, so a month of 13 is kept.
        if (!log[i].is_array() || log[i].size() != 8)
            throw Fault{at,
                        "8 sayılık bir dizi olmalı: [kişi, doğrulama, yıl, ay, gün, saat, "
                        "dakika, saniye]"};
        SimLogRecord record{};
        for (std::size_t k = 0; k < 8; ++k)
            record[k] =
                static_cast<std::int32_t>(integerAt(log[i][k], at + "[" + std::to_string(k) + "]",
                                                    std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max()));
        t.log.push_back(record);
    }
    const Json& generate = objectAt(json, "generateLog", where);
    // An empty generateLog counts as absent. Otherwise each key may be left out: count then stays
    // 0, seed stays 1 and the first day is 2024-01-01.
    if (!generate.empty()) {
        const std::string at = where + ".generateLog";
        // The ceiling bounds the arithmetic in record(): the last of 1,000,000,000 records lies
        // about 3,000,000,000 minutes after the start, which needs 64 bits but is far from filling
        // them.
        if (generate.contains("count"))
            t.generateCount = integerAt(generate["count"], at + ".count", 0, 1'000'000'000LL);
        if (generate.contains("seed"))
            t.generateSeed = static_cast<std::uint64_t>(integerAt(
                generate["seed"], at + ".seed", 0, std::numeric_limits<std::int64_t>::max()));
        t.generateFromDay = dayOfText(
            generate.contains("from") ? textAt(generate, "from", at) : "2024-01-01", at + ".from");
    }
    // May equal the record count, meaning that everything has been read. With two entries in log
    // and a generated count of 10, the valid range is 0 to 12.
    if (json.contains("readPointer"))
        t.readPointer = integerAt(json["readPointer"], where + ".readPointer", 0, t.recordCount());
    const Json& users = arrayAt(json, "users", where);
    for (std::size_t i = 0; i < users.size(); ++i) {
        const std::string at = where + ".users[" + std::to_string(i) + "]";
        if (!users[i].is_object()) throw Fault{at, "bir nesne olmalı"};
        SimUser u;
        u.person = int32At(users[i], "person", at, 0);
        u.backup = int32At(users[i], "backup", at, 0);
        u.privilege = int32At(users[i], "privilege", at, 0);
        u.enabled = int32At(users[i], "enabled", at, 1);
        u.password = int32At(users[i], "password", at, 0);
        const Json& templ = arrayAt(users[i], "template", at);
        // Longer templates are refused and shorter ones are filled up with zeros below, so a user
        // read here has exactly kTemplateLength values.
        if (templ.size() > kTemplateLength) throw Fault{at + ".template", "en çok 354 sayı olmalı"};
        for (std::size_t k = 0; k < templ.size(); ++k)
            u.templ.push_back(static_cast<std::int32_t>(
                integerAt(templ[k], at + ".template[" + std::to_string(k) + "]",
                          std::numeric_limits<std::int32_t>::min(),
                          std::numeric_limits<std::int32_t>::max())));
        u.templ.resize(kTemplateLength, 0);
        t.users.push_back(std::move(u));
    }
    const Json& faults = objectAt(json, "faults", where);
    if (!faults.empty()) {
        const std::string at = where + ".faults";
        if (faults.contains("errorAfterFetches"))
            t.errorAfterFetches = integerAt(faults["errorAfterFetches"], at + ".errorAfterFetches",
                                            -1, std::numeric_limits<std::int64_t>::max());
        t.errorText = textAt(faults, "errorText", at);
        t.callDelayMs = int32At(faults, "callDelayMs", at, 0);
        t.loadDelayMs = int32At(faults, "loadDelayMs", at, 0);
        const Json& calls = arrayAt(faults, "calls", at);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const std::string c = at + ".calls[" + std::to_string(i) + "]";
            if (!calls[i].is_object()) throw Fault{c, "bir nesne olmalı"};
            SimCallFault fault;
            fault.operation = textAt(calls[i], "operation", c);
            // Catches a missing operation as well as an empty one, since textAt() returns the same
            // for both.
            if (fault.operation.empty()) throw Fault{c + ".operation", "bir işlem adı olmalı"};
            if (calls[i].contains("call"))
                fault.call = integerAt(calls[i]["call"], c + ".call", 0,
                                       std::numeric_limits<std::int64_t>::max());
            if (calls[i].contains("after"))
                fault.after = integerAt(calls[i]["after"], c + ".after", -1,
                                        std::numeric_limits<std::int64_t>::max());
            fault.errorText = textAt(calls[i], "errorText", c);
            fault.answerFalse = boolAt(calls[i], "answerFalse", c, false);
            t.callFaults.push_back(std::move(fault));
        }
        const Json& refused = arrayAt(faults, "refuseEnrollments", at);
        for (std::size_t i = 0; i < refused.size(); ++i) {
            const std::string r = at + ".refuseEnrollments[" + std::to_string(i) + "]";
            if (!refused[i].is_array() || refused[i].size() != 2)
                throw Fault{r, "[kişi, parmak] biçiminde olmalı"};
            t.refusedEnrolments.push_back({static_cast<std::int32_t>(integerAt(
                                               refused[i][0], r + "[0]", INT32_MIN, INT32_MAX)),
                                           static_cast<std::int32_t>(integerAt(
                                               refused[i][1], r + "[1]", INT32_MIN, INT32_MAX))});
        }
    }
    return t;
}

// Line and column (from 1) of a byte offset.
std::string placeOf(const std::string& text, std::size_t byte) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::to_string(line) + ". satır, " + std::to_string(column) + ". sütun";
}

// Unsigned 64-bit arithmetic wraps by definition, so the same input gives the same output on every
// platform. record() relies on this to recompute a record instead of storing it; changing a
// constant changes the synthetic logs.
std::uint64_t mix(std::uint64_t x) {  // splitmix64
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Appends value without indenting its first line, since the caller has already written the key or
// the padding. indent is the level of the closing bracket; members go one level deeper.
void writeText(std::string& out, const Json& value, int indent) {
    const auto scalarsOnly = [](const Json& array) {
        for (const auto& element : array)
            if (element.is_structured()) return false;
        return true;
    };
    const std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
    const std::string inner(static_cast<std::size_t>(indent + 1) * 2, ' ');
    if (value.is_object() && !value.empty()) {
        out += "{\n";
        bool first = true;
        for (const auto& [key, element] : value.items()) {
            if (!first) out += ",\n";
            first = false;
            // The key is dumped as a JSON string so that quotes and backslashes in it are escaped.
            out += inner + Json(key).dump() + ": ";
            writeText(out, element, indent + 1);
        }
        out += "\n" + pad + "}";
    } else if (value.is_array() && !value.empty() && !scalarsOnly(value)) {
        // One element per line, so a terminal's log shows one record per line, each record itself
        // being a plain array.
        out += "[\n";
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += ",\n";
            first = false;
            out += inner;
            writeText(out, element, indent + 1);
        }
        out += "\n" + pad + "]";
    } else if (value.is_array()) {
        // Also takes the empty array, giving []. The elements are scalars here, so dump() adds no
        // line breaks.
        out += "[";
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += ", ";
            first = false;
            out += element.dump();
        }
        out += "]";
    } else {
        // Scalars and the empty object, which comes out as {}.
        out += value.dump();
    }
}

}  // namespace

// Needs an index from 0 to recordCount() - 1, which is not checked here. Indexes below log.size()
// are stored entries; the rest are computed from the seed and their distance past the stored ones.
// Although const, it updates the cached date, so threads sharing a terminal need a lock.
SimLogRecord SimTerminal::record(std::int64_t index) const {
    if (index < static_cast<std::int64_t>(log.size())) return log[static_cast<std::size_t>(index)];
    const std::int64_t i = index - static_cast<std::int64_t>(log.size());
    // Multiplying the seed keeps the sequences of nearby seeds apart. If it were simply added,
    // seed 2 would give the hashes of seed 1 shifted by one record.
    const std::uint64_t h = mix(generateSeed * 0x100000001B3ULL + static_cast<std::uint64_t>(i));
    // One record every three minutes from 07:00 of the first day, give or take a minute.
    const std::int64_t minutes = 7 * 60 + i * 3 + static_cast<std::int64_t>(h % 3);
    // minutes counts from midnight of generateFromDay. For i = 339 it is 420 + 1017 = 1437 plus 0
    // to 2, still the first day; i = 340 starts at 1440 and opens the second. Adding at most 2 to
    // steps of 3 keeps the minutes strictly rising.
    const std::int64_t day = generateFromDay + minutes / 1440;
    // A full day holds 480 generated records, so reading in order calls dateOfDay() about once in
    // 480 records. The cache is keyed by the day alone and remains right when indexes jump about.
    if (day != lastDay_) {
        dateOfDay(day, lastYear_, lastMonth_, lastDayOfMonth_);
        lastDay_ = day;
    }
    const int y = lastYear_, m = lastMonth_, d = lastDayOfMonth_;
    const auto minuteOfDay = static_cast<std::int32_t>(minutes % 1440);
    // Different bit ranges of the one hash choose the person (1 to 250), the direction and the
    // second.
    const std::int32_t person = 1 + static_cast<std::int32_t>((h >> 8) % 250);
    const std::int32_t code = ((h >> 20) & 1) ? 0x0501 : 0x0001;  // exit or entry, by fingerprint
    return {person,
            code,
            y,
            m,
            d,
            minuteOfDay / 60,
            minuteOfDay % 60,
            static_cast<std::int32_t>((h >> 32) % 60)};
}

SimulatorState readSimulatorFile(const std::string& path) {
    std::string text;
    try {
        text = readWholeFile(path);
    } catch (const Error& e) {
        // The cause given by readWholeFile() is kept after a prefix that tells the user which kind
        // of file could not be read.
        throw Error(std::string("Sanal cihaz dosyası okunamıyor: ") + e.what());
    }
    return readSimulatorText(text, path);
}

SimulatorState readSimulatorText(const std::string& text, const std::string& path) {
    SimulatorState state;
    try {
        state.document = Json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        // parse_error is caught before its base class; in the other order the base handler would
        // take it and the place would be lost.
        throw Error("Sanal cihaz dosyası '" + path + "' bozuk: " + placeOf(text, e.byte) +
                    ": JSON sözdizimi hatası");
    } catch (const nlohmann::json::exception&) {
        // A number too large for any type (1e400): the parser names no place; nor do we quote
        // the number, which may be of any length.
        throw Error("Sanal cihaz dosyası '" + path +
                    "' bozuk: bir sayı çok büyük (hiçbir sayı türüne sığmıyor)");
    }
    try {
        if (!state.document.is_object()) throw Fault{"(kök)", "bir nesne olmalı"};
        // The path of the root is empty, so a fault here is reported at .terminals, and the
        // handler below cuts off the leading dot. A missing key means no terminals.
        const Json& terminals = arrayAt(state.document, "terminals", "");
        for (std::size_t i = 0; i < terminals.size(); ++i)
            state.terminals.push_back(
                readTerminal(terminals[i], "terminals[" + std::to_string(i) + "]"));
    } catch (const Fault& fault) {
        std::string where = fault.where;
        if (!where.empty() && where.front() == '.') where.erase(0, 1);
        throw Error("Sanal cihaz dosyası '" + path + "' hatalı: '" + where + "' " + fault.what);
    } catch (const nlohmann::json::exception&) {
        // Type errors from the JSON library that the accessors did not foresee also become Error,
        // so no library exception of this kind reaches the caller.
        throw Error("Sanal cihaz dosyası '" + path + "' hatalı: beklenmeyen bir değer türü");
    }
    return state;
}

void writeSimulatorFile(const std::string& path, SimulatorState& state) {
    // Edits the kept document in place. Element i gets the state of terminal i, so terminals must
    // not be added, removed or reordered between reading and writing. ordered_json leaves existing
    // keys where they were and appends new ones.
    Json& terminals = state.document["terminals"];
    for (std::size_t i = 0; i < state.terminals.size(); ++i) {
        const SimTerminal& t = state.terminals[i];
        Json& json = terminals[i];
        // Name, connection settings and faults are not written, so changes made to them in memory
        // do not reach the file.
        json["locked"] = t.locked;
        json["clockOffsetSeconds"] = t.clockOffsetSeconds;
        json["readPointer"] = t.readPointer;
        Json log = Json::array();
        for (const SimLogRecord& r : t.log) log.push_back(r);
        json["log"] = std::move(log);
        // Tested first because operator[] would otherwise create generateLog for terminals that
        // have none.
        if (json.contains("generateLog")) json["generateLog"]["count"] = t.generateCount;
        Json users = Json::array();
        for (const SimUser& u : t.users) {
            // Built anew, not merged, so a new SimUser field has to be added here as well as in
            // readTerminal(), or it vanishes on the first write. The template goes out at full
            // length, padding zeros included.
            Json user = Json::object();
            user["person"] = u.person;
            user["backup"] = u.backup;
            user["privilege"] = u.privilege;
            user["enabled"] = u.enabled;
            user["password"] = u.password;
            user["template"] = u.templ;
            users.push_back(std::move(user));
        }
        json["users"] = std::move(users);
    }
    // The whole text is built before the file is touched, so an exception while building it leaves
    // the old file as it was.
    writeFileAtomically(path, simulatorJsonText(state.document) + "\n");
}

std::string simulatorJsonText(const nlohmann::ordered_json& value) {
    std::string out;
    writeText(out, value, 0);
    return out;
}

}  // namespace kestrova
