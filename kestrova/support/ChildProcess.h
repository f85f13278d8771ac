#pragma once
// A program of ours started as a child process, its standard input and output connected to this
// process by pipes and its standard error shared with ours. The program is given by its full
// path and started without a shell; only the two pipe ends (and standard error) reach it. Its
// arguments travel as they are. The platform's code is in PosixChildProcess.cpp and
// WindowsChildProcess.cpp, each stating what it guarantees.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

class ChildProcess {
  public:
    // Starts `program` (a full path) with `arguments` after its name. Throws Error naming the
    // program when it cannot be started.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
    // Ends the child as finish() does; never throws.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    enum class Outcome { Done, Ended, TimedOut };

    // Writes every byte to the child's standard input within `limit`. Ended: the child has
    // closed it (or died); TimedOut: it stopped reading. Throws Error on any other failure.
    Outcome write(std::string_view bytes, std::chrono::milliseconds limit);
    // Reads what the child's standard output has, 1 to `size` bytes, into `buffer` within
    // `limit`; `got` tells how many. Ended: the child closed it (or died). Throws Error on any
    // other failure.
    Outcome read(char* buffer, std::size_t size, std::size_t& got, std::chrono::milliseconds limit);

    // Closes the child's standard input: a host ends at that. Never throws; idempotent.
    void closeInput() noexcept;
    // Closes the child's standard input, waits for it to end for at most
    // `grace`, then kills it; in every case the process is reaped. Never throws; idempotent.
    void finish(std::chrono::milliseconds grace) noexcept;
    // Kills the child at once and reaps it. Never throws; idempotent.
    void kill() noexcept;

    // How the child ended, for the operator ("çıkış kodu 3", "sinyal 9"); empty while it runs
    // or when that is not known.
    std::string exitDescription() const { return exitDescription_; }
    // The child's process id.
    long id() const { return id_; }

  private:
    void reap(bool block) noexcept;

    long id_ = 0;
    bool reaped_ = false;
    std::string exitDescription_;
#ifdef _WIN32
    void* process_ = nullptr;  // HANDLE of the child
    void* input_ = nullptr;    // our end of its standard input (overlapped)
    void* output_ = nullptr;   // our end of its standard output (overlapped)
    void* event_ = nullptr;    // for the overlapped calls
#else
    int input_ = -1;   // our end of its standard input (non-blocking)
    int output_ = -1;  // our end of its standard output (non-blocking)
#endif
};

}  // namespace kestrova
