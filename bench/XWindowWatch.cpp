/*
 * Runs a throwaway Xvfb server and observes programs on it from outside, over a separate Xlib
 * connection. PrivateXServer starts the server, learns its display name through a pipe and ends it
 * in its destructor. That name opens an XWindowWatch, which finds a process's visible window by
 * pid and reads its width and pixels; looksPainted then judges those pixels. clickAt needs no
 * connection, as it hands the display name to an xdotool process. The server must outlive the
 * watches opened on it.
 */
#include "XWindowWatch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <unordered_set>

extern char** environ;

namespace kestrova::bench {
namespace {

// The environment of this process with DISPLAY set to `display`.
std::vector<std::string> environmentWithDisplay(const std::string& display) {
    // The inherited DISPLAY is dropped rather than followed by a second one, because a lookup
    // usually returns the first match.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
    env.push_back("DISPLAY=" + display);
    return env;
}

// The pointers lead into the strings' own buffers, so `texts` must stay alive and unchanged while
// they are used. The closing null ends the list, as argv and envp require.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A window that is gone between two calls is no error of the benchmark.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

PrivateXServer::PrivateXServer() {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 3 in the child is the pipe's write end, matching "-displayfd 3" below.
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"Xvfb",        "-displayfd", "3",         "-screen", "0",
                                     "1280x800x24", "-br",        "-nolisten", "tcp"};
    const int failed =
        posix_spawnp(&pid_, "Xvfb", &actions, nullptr, pointersTo(args).data(), environ);
    // The parent then closes its write end, so if Xvfb dies the poll ends at once with an empty
    // read instead of lasting the full 20 s.
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (failed != 0) {
        ::close(ready[0]);
        throw std::runtime_error("Xvfb başlatılamadı (xvfb paketi kurulu mu?)");
    }
    // Xvfb writes its display number once it accepts connections.
    pollfd wait{ready[0], POLLIN, 0};
    // At most 15 bytes are read into the zeroed buffer, so it stays terminated: "99\n" becomes
    // ":99".
    char number[16] = {};
    if (::poll(&wait, 1, 20000) == 1 && ::read(ready[0], number, sizeof number - 1) > 0)
        display_ = ":" + std::string(number, std::strcspn(number, "\n"));
    ::close(ready[0]);
    // A usable name has a colon and at least one digit. The destructor does not run when a
    // constructor throws, so the child is ended and reaped here.
    if (display_.size() < 2) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("Xvfb ekran numarasını vermedi");
    }
}

PrivateXServer::~PrivateXServer() {
    // kill() with 0 or a negative pid would signal a whole process group.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

struct XWindowWatch::Connection {
    Display* display = nullptr;
    Atom pidAtom = None;
};

XWindowWatch::XWindowWatch(const std::string& display) : x_(std::make_unique<Connection>()) {
    x_->display = XOpenDisplay(display.c_str());
    if (x_->display == nullptr) throw std::runtime_error("X ekranı açılamadı: " + display);
    // The handler is process-wide; Xlib's default one would exit the benchmark when a window
    // vanishes.
    XSetErrorHandler(ignoreXErrors);
    x_->pidAtom = XInternAtom(x_->display, "_NET_WM_PID", False);
}

XWindowWatch::~XWindowWatch() {
    if (x_->display != nullptr) XCloseDisplay(x_->display);
}

// Returns the first viewable match, or 0. Only direct children of the root are searched, so a
// window manager that puts windows inside frames would hide them from it.
unsigned long XWindowWatch::shownWindowOf(pid_t pid) const {
    Display* d = x_->display;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* value = nullptr;
        // Xlib returns format-32 items as longs, even where a long has 64 bits, hence the cast
        // below.
        if (XGetWindowProperty(d, children[i], x_->pidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &value) == Success &&
            value != nullptr && items == 1 && format == 32 &&
            static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value)) == pid)
            found = children[i];
        if (value != nullptr) XFree(value);
    }
    if (children != nullptr) XFree(children);
    return found;
}

int XWindowWatch::width(unsigned long window) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(x_->display, window, &attributes) ? attributes.width : 0;
}

// Gives the pixels row by row from the top, or an empty vector if the window is gone or cannot be
// read.
std::vector<std::uint32_t> XWindowWatch::pixels(unsigned long window) const {
    Display* d = x_->display;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, window, &attributes)) return {};
    XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<std::uint32_t> out;
    out.reserve(static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height));
    for (int y = 0; y < image->height; ++y) {
        if (image->bits_per_pixel == 32) {  // the depth Xvfb is started with: rows as they are
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line);
            out.insert(out.end(), row, row + image->width);
            continue;
        }
        for (int x = 0; x < image->width; ++x)
            out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)));
    }
    XDestroyImage(image);
    return out;
}

// Samples every seventh pixel and stops at the ninth distinct colour: eight colours or an empty
// image give false.
bool looksPainted(const std::vector<std::uint32_t>& pixels) {
    std::unordered_set<std::uint32_t> colours;
    for (std::size_t i = 0; i < pixels.size() && colours.size() <= 8; i += 7)
        colours.insert(pixels[i]);
    return colours.size() > 8;
}

// `x` and `y` count from the window's top left corner. Blocks until xdotool has ended.
void clickAt(const std::string& display, unsigned long window, int x, int y) {
    std::vector<std::string> args = {
        "xdotool",         "mousemove",       "--window", std::to_string(window),
        std::to_string(x), std::to_string(y), "click",    "1"};
    std::vector<std::string> env = environmentWithDisplay(display);
    pid_t pid;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, pointersTo(args).data(),
                     pointersTo(env).data()) != 0)
        throw std::runtime_error("xdotool başlatılamadı (xdotool paketi kurulu mu?)");
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("xdotool tıklayamadı");
}

}  // namespace kestrova::bench
