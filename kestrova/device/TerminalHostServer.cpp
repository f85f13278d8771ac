/*
 * Serves one device control over a pair of byte streams, from the hello line until the input ends.
 * After the hello and the outcome of creating the control, a loop reads a request frame, decodes
 * it, calls the control and writes the reply before it reads again, so requests and replies are
 * paired by turn alone. An exception the control throws as a DeviceError or std::exception becomes
 * part of a reply and serving goes on; a malformed request gets no reply and ends the host.
 */
#include "device/TerminalHostServer.h"

#include <cstdio>
#include <string>

#include "device/TerminalHostProtocol.h"

namespace kestrova {
namespace {

using host::BatchEnd;
using host::FrameReader;
using host::FrameWriter;
using host::MalformedFrame;
using host::Op;
using host::Status;

// The program closed the host's input, or went away.
struct InputEnded {};

// Reads exactly n bytes; InputEnded when the input ends before the first, MalformedFrame when it
// ends after it.
void readExactly(const HostStreams& streams, char* buffer, std::size_t n) {
    // A read may bring less than asked for: a 4-byte header that arrives as 1 and then 3 bytes
    // takes two rounds, with done going 0, 1, 4.
    for (std::size_t done = 0; done < n;) {
        const std::size_t got = streams.readSome(buffer + done, n - done);
        if (got == 0) {
            if (done == 0) throw InputEnded{};
            throw MalformedFrame("istek eksik");
        }
        done += got;
    }
}

FrameReader readRequest(const HostStreams& streams) {
    char header[4];
    readExactly(streams, header, sizeof header);
    // frameLength() has already refused zero and anything above kMaxFrame, so a garbled header
    // cannot ask for a huge buffer, and the read below always wants at least one byte.
    std::string payload(host::frameLength(header), '\0');
    readExactly(streams, payload.data(), payload.size());
    return FrameReader(std::move(payload));
}

// Runs `call`; its failure becomes the failure reply in `reply`.
template <typename Call>
void guarded(FrameWriter& reply, Call&& call) {
    // The call writes to a frame of its own, which is dropped if it throws, so a failure reply
    // never follows half-written results. `reply` must come in empty, because failure() appends to
    // it.
    FrameWriter answer;
    try {
        call(answer);
    } catch (const DeviceError& e) {
        // DeviceError is caught ahead of the general handler to keep its own status, by which the
        // other side chooses the exception it throws.
        reply.failure(Status::DeviceFailure, e.what());
        return;
    } catch (const std::exception& e) {
        reply.failure(Status::OtherFailure, e.what());
        return;
    } catch (...) {
        // Something thrown that is not a std::exception would otherwise reach the noexcept
        // serveTerminalHost(), which has no handler for it, and terminate the process.
        reply.failure(Status::OtherFailure, "Cihaz bileşeninde bilinmeyen bir hata oluştu");
        return;
    }
    reply = std::move(answer);
}

// Up to `most` entries of `fetch`, until the first false or failure, which ends the batch.
template <typename Entry, typename Fetch, typename Put>
void batch(FrameWriter& reply, std::int32_t most, Fetch&& fetch, Put&& put) {
    // The check stands outside the try block, so a bad size counts as a malformed request and not
    // as a failed fetch. The upper bound keeps the reply within one frame: 4000 log records of 40
    // bytes are 160000 bytes, against a limit of 1048576.
    if (most < 1 || most > host::kBatchSize)
        throw MalformedFrame("toplu okuma boyu sınırların dışında");
    // Entries are collected before anything is written, because their count goes in front of them.
    std::vector<Entry> entries;
    Entry last{};
    BatchEnd end = BatchEnd::Full;
    Status failure = Status::Ok;
    std::string text;
    try {
        while (static_cast<std::int32_t>(entries.size()) < most) {
            Entry entry{};
            if (!fetch(entry)) {
                end = BatchEnd::False;
                // The entry of the false call is not counted, but its values are outputs of that
                // call and follow the end marker.
                last = entry;
                break;
            }
            entries.push_back(entry);
        }
    } catch (const DeviceError& e) {
        // Entries fetched before the failure stay in the reply, so the other side can hand them
        // out first and raise the failure at the call after them.
        end = BatchEnd::Failure;
        failure = Status::DeviceFailure;
        text = e.what();
    } catch (const std::exception& e) {
        end = BatchEnd::Failure;
        failure = Status::OtherFailure;
        text = e.what();
    }
    // The status is Ok even when a fetch failed. Two entries and then a DeviceError give: Ok, 2,
    // the two entries, Failure, DeviceFailure, the text.
    reply.u8(static_cast<std::uint8_t>(Status::Ok));
    reply.i32(static_cast<std::int32_t>(entries.size()));
    for (const Entry& e : entries) put(reply, e);
    reply.u8(static_cast<std::uint8_t>(end));
    if (end == BatchEnd::False) put(reply, last);
    if (end == BatchEnd::Failure) reply.failure(failure, text);
}

// A false result still has the status Ok: the bytes 0, 0 say that the call ran and answered no,
// while a failure has another status and a text.
void ok(FrameWriter& reply, bool result) {
    reply.u8(static_cast<std::uint8_t>(Status::Ok));
    reply.u8(result ? 1 : 0);
}

// One request's reply.
std::string answer(DeviceControl& control, FrameReader request) {
    // The enum has a fixed underlying type, so casting an unknown byte is well defined; it ends up
    // in the default branch.
    const auto op = static_cast<Op>(request.u8());
    FrameWriter reply;
    switch (op) {
        case Op::ConnectNetwork: {
            // Inputs are read into variables first, since C++ does not fix the order in which
            // function arguments are evaluated. Declarators separated by commas do run from left
            // to right.
            const std::int32_t m = request.i32();
            const std::string ip = request.text();
            const std::int32_t port = request.i32(), password = request.i32();
            // Here and in the other cases end() runs before the control is called, so a request
            // with surplus bytes is refused before it can act on the terminal.
            request.end();
            guarded(reply,
                    [&](FrameWriter& w) { ok(w, control.ConnectNetwork(m, ip, port, password)); });
            break;
        }
        case Op::ConnectSerial: {
            const std::int32_t m = request.i32(), port = request.i32(), baud = request.i32();
            request.end();
            guarded(reply, [&](FrameWriter& w) { ok(w, control.ConnectSerial(m, port, baud)); });
            break;
        }
        case Op::Disconnect:
            request.end();
            guarded(reply, [&](FrameWriter& w) {
                control.Disconnect();
                // Disconnect() returns nothing; true fills the result byte so that the reply has
                // the usual shape.
                ok(w, true);
            });
            break;
        case Op::EnableDevice: {
            const std::int32_t m = request.i32(), enable = request.i32();
            request.end();
            guarded(reply, [&](FrameWriter& w) { ok(w, control.EnableDevice(m, enable)); });
            break;
        }
        case Op::GetDeviceStatus: {
            const std::int32_t m = request.i32(), index = request.i32();
            // Goes in and out: the caller's value is passed to the control, and whatever it holds
            // after the call is sent back, also when the answer is false.
            std::int32_t value = request.i32();
            request.end();
            guarded(reply, [&](FrameWriter& w) {
                ok(w, control.GetDeviceStatus(m, index, value));
                w.i32(value);
            });
            break;
        }
        case Op::LoadLogRecords:
        case Op::ClearLogRecords:
        case Op::LoadUserList:
        case Op::SetDeviceTime: {
            const std::int32_t m = request.i32();
            request.end();
            guarded(reply, [&](FrameWriter& w) {
                // The last branch takes whatever the tests before it do not name, so an operation
                // added to these case labels needs a test of its own or it would set the device's
                // clock.
                ok(w, op == Op::LoadLogRecords    ? control.LoadLogRecords(m)
                      : op == Op::ClearLogRecords ? control.ClearLogRecords(m)
                      : op == Op::LoadUserList    ? control.LoadUserList(m)
                                                  : control.SetDeviceTime(m));
            });
            break;
        }
        case Op::FetchLogRecords: {
            const std::int32_t m = request.i32(), most = request.i32();
            request.end();
            // Not wrapped in guarded(): batch() reports fetch failures itself, and guarded() would
            // turn its MalformedFrame for a bad size into an ordinary failure reply.
            batch<LogRecord>(
                reply, most, [&](LogRecord& r) { return control.FetchLogRecord(m, r); },
                [](FrameWriter& w, const LogRecord& r) { w.record(r); });
            break;
        }
        case Op::FetchUsers: {
            const std::int32_t m = request.i32(), most = request.i32();
            request.end();
            batch<UserEntry>(
                reply, most,
                [&](UserEntry& u) {
                    // Set before the fetch, so the requested machine number stands unless
                    // FetchUser() writes another.
                    u.machineNumber = m;
                    return control.FetchUser(m, u);
                },
                [](FrameWriter& w, const UserEntry& u) { w.user(u); });
            break;
        }
        case Op::SetUserPrivilege: {
            const std::int32_t m = request.i32(), person = request.i32(), number = request.i32(),
                               backup = request.i32(), privilege = request.i32();
            request.end();
            guarded(reply, [&](FrameWriter& w) {
                ok(w, control.SetUserPrivilege(m, person, number, backup, privilege));
            });
            break;
        }
        case Op::GetDeviceTime: {
            const std::int32_t m = request.i32();
            request.end();
            guarded(reply, [&](FrameWriter& w) {
                DeviceTime t;
                ok(w, control.GetDeviceTime(m, t));
                // The seven numbers follow a false answer too, so the layout depends on the status
                // alone.
                for (const std::int32_t v :
                     {t.year, t.month, t.day, t.hour, t.minute, t.second, t.dayOfWeek})
                    w.i32(v);
            });
            break;
        }
        case Op::ReadEnrollment: {
            const std::int32_t m = request.i32(), person = request.i32(), m2 = request.i32(),
                               backup = request.i32();
            // Privilege, template and password are inputs as well as outputs, hence not const; the
            // reply returns all three in request order, whatever the result.
            std::int32_t privilege = request.i32();
            TemplateArray templ = request.templ();
            std::int32_t password = request.i32();
            request.end();
            guarded(reply, [&](FrameWriter& w) {
                ok(w, control.ReadEnrollment(m, person, m2, backup, privilege, templ, password));
                w.i32(privilege);
                w.templ(templ);
                w.i32(password);
            });
            break;
        }
        case Op::WriteEnrollment: {
            const std::int32_t m = request.i32(), person = request.i32(), m2 = request.i32(),
                               backup = request.i32(), privilege = request.i32();
            const TemplateArray templ = request.templ();
            const std::int32_t password = request.i32();
            request.end();
            guarded(reply, [&](FrameWriter& w) {
                ok(w, control.WriteEnrollment(m, person, m2, backup, privilege, templ, password));
            });
            break;
        }
        case Op::SetReadMark: {
            const bool value = request.flag();
            request.end();
            guarded(reply, [&](FrameWriter& w) {
                control.SetReadMark(value);
                // The result is the mark read back from the control, not an echo of the requested
                // value.
                ok(w, control.ReadMark());
            });
            break;
        }
        default:
            throw MalformedFrame("bilinmeyen istek");
    }
    return reply.finish();
}

}  // namespace

// Each way out of the loop is an exception, and the handler that takes it sets the exit status.
int serveTerminalHost(const std::function<std::unique_ptr<DeviceControl>()>& create,
                      const HostStreams& streams) noexcept {
    try {
        // Sent before create() runs, so the other side can recognise the program however long the
        // component takes.
        streams.writeAll(host::kHelloLine);
        std::unique_ptr<DeviceControl> control;
        FrameWriter start;
        guarded(start, [&](FrameWriter& w) {
            control = create();
            ok(w, control->ReadMark());
        });
        // Written before the check below, so the reason for a failed creation gets out ahead of
        // exit status 1.
        streams.writeAll(start.finish());
        if (!control) return 1;
        // Runs from the inside out: wait for a request, answer it, write the reply.
        for (;;) streams.writeAll(answer(*control, readRequest(streams)));
    } catch (const InputEnded&) {
        return 0;
    } catch (const MalformedFrame& e) {
        // Goes to standard error because standard output carries the frames.
        std::fprintf(stderr, "kestrova-cihaz: bozuk istek: %s\n", e.what());
        return 3;
    } catch (const std::exception& e) {
        // The program's end of the pipes is gone, or a reply could not be written: nobody is
        // left to answer.
        std::fprintf(stderr, "kestrova-cihaz: %s\n", e.what());
        return 0;
    }
}

}  // namespace kestrova
