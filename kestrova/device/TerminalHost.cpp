/*
 * Carries out device calls in a child process, exchanging length-prefixed frames with it. A method
 * builds a request, send() writes it and waits for its single reply, and call() decodes that into
 * results; bytes that arrive early wait in pending_. A host that ends, stays silent or answers
 * unintelligibly goes through fail(), which kills it and sets broken_, so later calls throw at
 * once. A failure the host merely reports leaves it usable. Log records and users are fetched in
 * batches and handed out singly, so connecting, disconnecting and loading first drop what is
 * buffered.
 */
#include "device/TerminalHost.h"

#include <cstring>

#include "device/TerminalHostProtocol.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/Text.h"

namespace kestrova {

// The name is joined straight to the folder, so executableFolder() has to return a path that ends
// in a separator.
std::string hostProgram() {
#ifdef _WIN32
    return executableFolder() + kTerminalHostName + ".exe";
#else
    return executableFolder() + kTerminalHostName;
#endif
}

namespace {

using host::BatchEnd;
using host::FrameReader;
using host::FrameWriter;
using host::Op;
using host::Status;

using Clock = std::chrono::steady_clock;

// Given to finish() in the destructor; hostEnded() uses a shorter wait of its own.
constexpr std::chrono::milliseconds kEndGrace{2000};

// The operation byte opens the frame. The methods below append their arguments in the order the
// host reads them, so a change of order must be made on both sides.
FrameWriter request(Op op) {
    FrameWriter w;
    w.u8(static_cast<std::uint8_t>(op));
    return w;
}

// A failure that the host carried: DeviceError for the call layer's, Error for any other.
[[noreturn]] void throwCarried(Status status, const std::string& text) {
    if (status == Status::DeviceFailure) throw DeviceError(text);
    throw Error(text);
}

}  // namespace

std::unique_ptr<DeviceControl> startTerminalHost(const std::string& programFolder) {
    return std::make_unique<TerminalHostControl>(programFolder);
}

// A host that fails its start comes out as Error, not DeviceError: even a device failure reported
// in the first frame is converted below. The destructor does not run for a constructor that
// throws, so the handlers kill the child themselves.
TerminalHostControl::TerminalHostControl(const std::string& programFolder,
                                         const TerminalHostOptions& options)
    : limit_(options.callLimit) {
    const std::string program = options.program.empty() ? hostProgram() : options.program;
    child_ = std::make_unique<ChildProcess>(program,
                                            std::vector<std::string>{"--folder", programFolder});
    // One deadline covers both the greeting and the first frame, so the two together get limit_,
    // not twice that.
    const auto deadline = Clock::now() + limit_;
    try {
        // The greeting is compared as raw bytes before any frame is read; otherwise the output of
        // a different program would be taken for a frame length. The DeviceError from fail() is
        // converted by the last handler.
        std::string hello(host::kHelloLine.size(), '\0');
        readBytes(hello.data(), hello.size(), deadline);
        if (hello != host::kHelloLine)
            fail(
                format("Terminal bağlantı süreci (%s) bu programın sürümünden değil; Kestrova'yı "
                       "yeniden kurun",
                       program.c_str()));
        FrameReader start(readFrame(deadline));
        const Status status = start.status();
        if (status != Status::Ok) throwCarried(status, start.text());
        // The first frame carries the host's read mark, so the copy kept here starts out right
        // without a separate call.
        readMark_ = start.flag();
        start.end();
    } catch (const host::MalformedFrame&) {
        child_->kill();
        throw Error(
            format("Terminal bağlantı süreci (%s) anlaşılmayan bir yanıt verdi", program.c_str()));
    } catch (const DeviceError& e) {
        // A host that ended or never answered: the program cannot work with it at all.
        child_->kill();
        throw Error(e.what());
    }
}

// Also runs after fail() has killed the child, as child_ stays set, so finish() has to cope with a
// process that is already gone.
TerminalHostControl::~TerminalHostControl() {
    child_->finish(kEndGrace);
}

long TerminalHostControl::hostProcessId() const {
    return child_->id();
}

// Ends the connection for good: nothing here clears broken_ again. After a timeout or a bad frame
// the place in the stream is unknown, and a late reply could be taken for the answer to the next
// request, so the host is killed, not reused. text must not be empty, as an empty broken_ means a
// working host.
void TerminalHostControl::fail(const std::string& text) {
    child_->kill();
    broken_ = text;
    throw DeviceError(text);
}

void TerminalHostControl::hostEnded() {
    // Comes before exitDescription(), so that the process has been given time to end when its exit
    // is described.
    child_->finish(std::chrono::milliseconds(500));
    const std::string how = child_->exitDescription();
    // The last three arguments put the description in parentheses, or print nothing when there is
    // none.
    fail(format("Terminalin bağlantı süreci (%s) beklenmedik biçimde sona erdi%s%s%s",
                kTerminalHostName, how.empty() ? "" : " (", how.c_str(), how.empty() ? "" : ")"));
}

void TerminalHostControl::hostSilent() {
    const long long ms = static_cast<long long>(limit_.count());
    // Names the configured limit, not the time that really passed. A limit of 30000 is shown as 30
    // seconds, but 1500 stays in milliseconds, as whole-number division would show it as 1 second.
    fail(ms % 1000 == 0
             ? format("Terminalin bağlantı süreci (%s) %lld saniye içinde yanıt vermedi; "
                      "süreç sonlandırıldı",
                      kTerminalHostName, ms / 1000)
             : format("Terminalin bağlantı süreci (%s) %lld milisaniye içinde yanıt vermedi; "
                      "süreç sonlandırıldı",
                      kTerminalHostName, ms));
}

// Delivers exactly n bytes or throws. Reads need not match frame borders: if the read for a 4-byte
// header brings 20 bytes, the other 16 stay in pending_ for the next call. The deadline is a point
// in time, so a host sending byte by byte cannot stretch the wait.
void TerminalHostControl::readBytes(char* out, std::size_t n, Clock::time_point deadline) {
    while (pending_.size() < n) {
        char buffer[64 * 1024];
        std::size_t got = 0;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        ChildProcess::Outcome outcome;
        try {
            // The remaining time is negative once the deadline has passed; it is raised to 0
            // before it is handed on.
            outcome = child_->read(buffer, sizeof buffer, got,
                                   std::max(left, std::chrono::milliseconds(0)));
        } catch (const Error& e) {
            fail(format("Terminalin bağlantı sürecinden okunamadı: %s", e.what()));
        }
        // Neither call returns, since both end in fail(), so the append below is not reached after
        // them.
        if (outcome == ChildProcess::Outcome::Ended) hostEnded();
        if (outcome == ChildProcess::Outcome::TimedOut) hostSilent();
        pending_.append(buffer, got);
    }
    std::memcpy(out, pending_.data(), n);
    pending_.erase(0, n);
}

std::string TerminalHostControl::readFrame(Clock::time_point deadline) {
    char header[4];
    readBytes(header, sizeof header, deadline);
    // The payload's length is known only from the header. Both reads share the deadline, so the
    // frame as a whole must arrive in time.
    std::string payload(host::frameLength(header), '\0');
    readBytes(payload.data(), payload.size(), deadline);
    return payload;
}

void TerminalHostControl::malformed() {
    fail(format("Terminalin bağlantı sürecinden (%s) bozuk bir yanıt geldi; süreç sonlandırıldı",
                kTerminalHostName));
}

FrameReader TerminalHostControl::send(FrameWriter& request) {
    // Nothing is written once the host is lost; the text of the first failure is repeated.
    if (!broken_.empty()) throw DeviceError(broken_);
    // Taken before the write, so time spent writing shortens the wait for the reply: with a limit
    // of 30 seconds and 10 spent writing, 20 remain.
    const auto deadline = Clock::now() + limit_;
    ChildProcess::Outcome outcome;
    try {
        outcome = child_->write(request.finish(), limit_);
    } catch (const Error& e) {
        fail(format("Terminalin bağlantı sürecine yazılamadı: %s", e.what()));
    }
    if (outcome == ChildProcess::Outcome::Ended) hostEnded();
    if (outcome == ChildProcess::Outcome::TimedOut) hostSilent();
    try {
        FrameReader reply(readFrame(deadline));
        const Status status = reply.status();
        if (status != Status::Ok) {
            // A failure reported in a proper frame leaves the stream in step, so broken_ stays
            // empty and the next call can go through.
            const std::string text = reply.text();
            reply.end();
            throwCarried(status, text);
        }
        return reply;
    } catch (const host::MalformedFrame&) {
        malformed();
    }
}

template <typename Decode>
auto TerminalHostControl::call(FrameWriter& request, Decode&& decode) {
    // Outside the try, as send() deals with malformed frames itself. The try guards the method's
    // own decoding: a reply that does not fit what decode expects means the two sides no longer
    // agree, and the host is given up.
    FrameReader reply = send(request);
    try {
        auto result = decode(reply);
        reply.end();
        return result;
    } catch (const host::MalformedFrame&) {
        malformed();
    }
}

// For replies that carry just a flag. A false is an ordinary answer; failures come as exceptions
// out of send().
bool TerminalHostControl::boolResult(FrameWriter& request) {
    return call(request, [](FrameReader& reply) { return reply.flag(); });
}

bool TerminalHostControl::ConnectNetwork(std::int32_t m, const std::string& ip, std::int32_t port,
                                         std::int32_t password) {
    // Buffered entries belong to the previous connection. They are dropped before the request, so
    // they are gone even when connecting fails.
    logs_.clear();
    users_.clear();
    FrameWriter w = request(Op::ConnectNetwork);
    w.i32(m);
    w.text(ip);
    w.i32(port);
    w.i32(password);
    return boolResult(w);
}

bool TerminalHostControl::ConnectSerial(std::int32_t m, std::int32_t port, std::int32_t baudRate) {
    logs_.clear();
    users_.clear();
    FrameWriter w = request(Op::ConnectSerial);
    w.i32(m);
    w.i32(port);
    w.i32(baudRate);
    return boolResult(w);
}

void TerminalHostControl::Disconnect() {
    logs_.clear();
    users_.clear();
    FrameWriter w = request(Op::Disconnect);
    // The flag is ignored, but the reply still has to be read, or it would be taken for the answer
    // to the next request.
    boolResult(w);
}

bool TerminalHostControl::EnableDevice(std::int32_t m, std::int32_t enable) {
    FrameWriter w = request(Op::EnableDevice);
    w.i32(m);
    w.i32(enable);
    return boolResult(w);
}

bool TerminalHostControl::GetDeviceStatus(std::int32_t m, std::int32_t index, std::int32_t& value) {
    FrameWriter w = request(Op::GetDeviceStatus);
    w.i32(m);
    w.i32(index);
    // value goes both ways: its present content is sent, and the host's answer replaces it even
    // when the flag is false.
    w.i32(value);
    return call(w, [&](FrameReader& reply) {
        const bool result = reply.flag();
        value = reply.i32();
        return result;
    });
}

bool TerminalHostControl::LoadLogRecords(std::int32_t m) {
    // Records left from an earlier load must not be handed out after this one. The user batch is
    // independent and stays.
    logs_.clear();
    FrameWriter w = request(Op::LoadLogRecords);
    w.i32(m);
    return boolResult(w);
}

bool TerminalHostControl::ClearLogRecords(std::int32_t m) {
    logs_.clear();
    FrameWriter w = request(Op::ClearLogRecords);
    w.i32(m);
    return boolResult(w);
}

bool TerminalHostControl::LoadUserList(std::int32_t m) {
    users_.clear();
    FrameWriter w = request(Op::LoadUserList);
    w.i32(m);
    return boolResult(w);
}

namespace {

// Lets next() serve both entry types. The general template has no body, so a further entry type
// needs its own specialization.
template <typename Entry>
Entry readEntry(FrameReader& reply);
template <>
LogRecord readEntry<LogRecord>(FrameReader& reply) {
    return reply.record();
}
template <>
UserEntry readEntry<UserEntry>(FrameReader& reply) {
    return reply.user();
}

}  // namespace

template <typename Entry>
bool TerminalHostControl::next(Batch<Entry>& batch, std::int32_t m, Entry& out) {
    // Entries fetched for another machine number must not be handed out for this one.
    if (batch.machine != m) batch.clear();
    // Filled only from a whole reply, so that a broken one leaves nothing to hand out.
    if (batch.entries.empty() && !batch.hasEnd) {
        FrameWriter w =
            request(std::is_same_v<Entry, LogRecord> ? Op::FetchLogRecords : Op::FetchUsers);
        w.i32(m);
        w.i32(host::kBatchSize);
        batch = call(w, [&](FrameReader& reply) {
            Batch<Entry> fresh;
            const std::int32_t count = reply.i32();
            // Checked before the loop, so that a wrong count cannot drive it.
            if (count < 0 || count > host::kBatchSize)
                throw host::MalformedFrame("toplu okumadaki kayıt sayısı sınırların dışında");
            fresh.machine = m;
            for (std::int32_t i = 0; i < count; ++i)
                fresh.entries.push_back(readEntry<Entry>(reply));
            const std::uint8_t end = reply.u8();
            if (end == static_cast<std::uint8_t>(BatchEnd::False)) {
                fresh.hasEnd = fresh.endFalse = true;
                fresh.endEntry = readEntry<Entry>(reply);
            } else if (end == static_cast<std::uint8_t>(BatchEnd::Failure)) {
                // The failure is stored, not thrown, so that the entries read before it still
                // reach the caller; it is thrown once they are used up.
                fresh.hasEnd = true;
                const Status status = reply.status();
                if (status == Status::Ok)
                    throw host::MalformedFrame("hata durum kodu olmadan bildirildi");
                fresh.deviceFailure = status == Status::DeviceFailure;
                fresh.failure = reply.text();
            } else if (end != static_cast<std::uint8_t>(BatchEnd::Full) || count == 0) {
                // Besides unknown codes this refuses a full batch of no entries, which would leave
                // neither an entry nor an end to hand out.
                throw host::MalformedFrame("toplu okumanın sonu anlaşılmadı");
            }
            return fresh;
        });
    }
    if (!batch.entries.empty()) {
        out = batch.entries.front();
        batch.entries.pop_front();
        return true;
    }
    // The batch's end, given once: the next call asks the component again.
    Batch<Entry> ended = std::move(batch);
    batch.clear();
    if (ended.endFalse) {
        // out is written on false as well, with the entry the host sent along with the end.
        out = ended.endEntry;
        return false;
    }
    // Reached only for a stored failure. throwCarried() does not return, so no return statement
    // follows.
    throwCarried(ended.deviceFailure ? Status::DeviceFailure : Status::OtherFailure, ended.failure);
}

bool TerminalHostControl::FetchLogRecord(std::int32_t m, LogRecord& record) {
    return next(logs_, m, record);
}

bool TerminalHostControl::FetchUser(std::int32_t m, UserEntry& user) {
    return next(users_, m, user);
}

bool TerminalHostControl::SetUserPrivilege(std::int32_t m, std::int32_t person,
                                           std::int32_t machineNumber, std::int32_t backup,
                                           std::int32_t privilege) {
    FrameWriter w = request(Op::SetUserPrivilege);
    for (const std::int32_t v : {m, person, machineNumber, backup, privilege}) w.i32(v);
    return boolResult(w);
}

bool TerminalHostControl::GetDeviceTime(std::int32_t m, DeviceTime& time) {
    FrameWriter w = request(Op::GetDeviceTime);
    w.i32(m);
    return call(w, [&](FrameReader& reply) {
        const bool result = reply.flag();
        // The list sets the order in which the numbers are taken from the reply, dayOfWeek last.
        // The fields are overwritten even when the flag is false.
        for (std::int32_t* v : {&time.year, &time.month, &time.day, &time.hour, &time.minute,
                                &time.second, &time.dayOfWeek})
            *v = reply.i32();
        return result;
    });
}

bool TerminalHostControl::SetDeviceTime(std::int32_t m) {
    FrameWriter w = request(Op::SetDeviceTime);
    w.i32(m);
    return boolResult(w);
}

bool TerminalHostControl::ReadEnrollment(std::int32_t m, std::int32_t person, std::int32_t m2,
                                         std::int32_t backup, std::int32_t& privilege,
                                         TemplateArray& templ, std::int32_t& password) {
    FrameWriter w = request(Op::ReadEnrollment);
    // privilege, templ and password are sent with their present content and come back in that same
    // order. The lambda holds them by reference, which is sound because call() runs it before
    // returning.
    for (const std::int32_t v : {m, person, m2, backup, privilege}) w.i32(v);
    w.templ(templ);
    w.i32(password);
    return call(w, [&](FrameReader& reply) {
        const bool result = reply.flag();
        privilege = reply.i32();
        templ = reply.templ();
        password = reply.i32();
        return result;
    });
}

bool TerminalHostControl::WriteEnrollment(std::int32_t m, std::int32_t person, std::int32_t m2,
                                          std::int32_t backup, std::int32_t privilege,
                                          const TemplateArray& templ, std::int32_t password) {
    FrameWriter w = request(Op::WriteEnrollment);
    for (const std::int32_t v : {m, person, m2, backup, privilege}) w.i32(v);
    // Laid out as in ReadEnrollment(), but the values go one way and just a flag comes back.
    w.templ(templ);
    w.i32(password);
    return boolResult(w);
}

void TerminalHostControl::SetReadMark(bool value) {
    FrameWriter w = request(Op::SetReadMark);
    w.u8(value ? 1 : 0);
    // Takes what the host answers, not value, so the copy here follows the host even if it answers
    // differently. If the call throws, the old mark stays.
    readMark_ = boolResult(w);
}

}  // namespace kestrova
