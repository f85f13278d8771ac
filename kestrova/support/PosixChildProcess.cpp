// The child process on POSIX systems. What it guarantees:
// - The program starts by posix_spawn from its full path (never searched on PATH, no shell),
//   with the environment of this process.
// - Its descriptor 0 and 1 are the pipes, 2 is ours; every other descriptor is closed in the
//   child (the pipes are made close-on-exec at once, and the spawn closes everything from 3 on,
//   so a descriptor another thread opened without close-on-exec does not leak either).
// - Our ends are non-blocking and every wait is bounded by poll; a write to a child that is gone
//   gives Ended, never a SIGPIPE that would end this process (the signal is blocked in this
//   thread for the write and taken back if it was ours).
// - The child is always reaped: finish() and kill() wait for it, so no zombie stays.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "support/ChildProcess.h"
#include "support/Error.h"
#include "support/Text.h"

extern char** environ;

namespace kestrova {
namespace {

void closeQuietly(int& fd) noexcept {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Milliseconds for poll: what is left of `limit`, at least 0.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// Waits until `fd` is ready for `events`; false when the deadline passed first.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, remainingMs(deadline));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) throw Error(format("Alt süreç beklenemedi: %s", std::strerror(errno)));
    }
}

// Blocks SIGPIPE in this thread while it lives; a SIGPIPE that a write raised meanwhile is taken
// back before the old mask returns.
class SigpipeBlocked {
  public:
    SigpipeBlocked() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
    }
    ~SigpipeBlocked() {
        if (raised_ && !wasPending_) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec none{0, 0};
            while (sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;
    void raised() { raised_ = true; }

  private:
    sigset_t old_;
    bool wasPending_ = false;
    bool raised_ = false;
};

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        const int error = errno;
        for (int* fd : {&in[0], &in[1], &out[0], &out[1]}) closeQuietly(*fd);
        throw Error(format("%s başlatılamadı: %s", program.c_str(), systemReason(error).c_str()));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);  // dup2 clears close-on-exec
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The child starts with the default signal handling (a SIGPIPE ignored here stays ignored
    // otherwise).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeQuietly(in[0]);
    closeQuietly(out[1]);
    if (error != 0) {
        closeQuietly(in[1]);
        closeQuietly(out[0]);
        throw Error(format("%s başlatılamadı: %s", program.c_str(), systemReason(error).c_str()));
    }
    id_ = pid;
    input_ = in[1];
    output_ = out[0];
    ::fcntl(input_, F_SETFL, ::fcntl(input_, F_GETFL) | O_NONBLOCK);
    ::fcntl(output_, F_SETFL, ::fcntl(output_, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    finish(std::chrono::milliseconds(2000));
}

ChildProcess::Outcome ChildProcess::write(std::string_view bytes, std::chrono::milliseconds limit) {
    if (input_ < 0) return Outcome::Ended;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    SigpipeBlocked blocked;
    while (!bytes.empty()) {
        const ssize_t n = ::write(input_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE) {
            blocked.raised();
            return Outcome::Ended;
        }
        if (n < 0 && errno != EAGAIN)
            throw Error(format("Alt sürece yazılamadı: %s", systemReason(errno).c_str()));
        if (!waitFor(input_, POLLOUT, deadline)) return Outcome::TimedOut;
    }
    return Outcome::Done;
}

ChildProcess::Outcome ChildProcess::read(char* buffer, std::size_t size, std::size_t& got,
                                         std::chrono::milliseconds limit) {
    got = 0;
    if (output_ < 0) return Outcome::Ended;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const ssize_t n = ::read(output_, buffer, size);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return Outcome::Done;
        }
        if (n == 0) return Outcome::Ended;
        if (errno == EINTR) continue;
        if (errno != EAGAIN)
            throw Error(format("Alt süreçten okunamadı: %s", systemReason(errno).c_str()));
        if (!waitFor(output_, POLLIN, deadline)) return Outcome::TimedOut;
    }
}

void ChildProcess::reap(bool block) noexcept {
    if (reaped_ || id_ <= 0) return;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(static_cast<pid_t>(id_), &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return;
    reaped_ = true;
    if (done < 0) return;  // not ours any more: nothing to tell
    if (WIFEXITED(status))
        exitDescription_ = format("çıkış kodu %d", WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        exitDescription_ = format("sinyal %d", WTERMSIG(status));
}

void ChildProcess::closeInput() noexcept {
    closeQuietly(input_);
}

void ChildProcess::finish(std::chrono::milliseconds grace) noexcept {
    closeInput();
    const auto deadline = std::chrono::steady_clock::now() + grace;
    reap(false);
    while (!reaped_ && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        reap(false);
    }
    kill();
}

void ChildProcess::kill() noexcept {
    closeQuietly(input_);
    closeQuietly(output_);
    if (!reaped_ && id_ > 0) {
        ::kill(static_cast<pid_t>(id_), SIGKILL);
        reap(true);
    }
}

}  // namespace kestrova
