#pragma once
// Watching a window program from outside, as a person sees it: a private X server (Xvfb) of the
// benchmark's own, the program's window found by its process id, its pixels read back, and a
// click given through xdotool. Nothing inside the program is asked or changed.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kestrova::bench {

// An Xvfb of the benchmark's own on a free display number (1280×800, black background), ended
// with the object. Throws std::runtime_error when Xvfb cannot be started.
class PrivateXServer {
  public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N"
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// A connection to an X server that finds a process's window and reads its pixels.
class XWindowWatch {
  public:
    // Throws std::runtime_error when the display cannot be opened.
    explicit XWindowWatch(const std::string& display);
    ~XWindowWatch();
    XWindowWatch(const XWindowWatch&) = delete;
    XWindowWatch& operator=(const XWindowWatch&) = delete;

    // The shown top-level window of the process (its _NET_WM_PID); 0 while there is none.
    unsigned long shownWindowOf(pid_t pid) const;
    // The window's width in pixels (0 when it is gone).
    int width(unsigned long window) const;
    // The window's pixels (empty when it is gone).
    std::vector<std::uint32_t> pixels(unsigned long window) const;

  private:
    struct Connection;
    std::unique_ptr<Connection> x_;
};

// True when the pixels show a drawn window: more than a handful of colours, not the bare
// background that an unpainted window shows.
bool looksPainted(const std::vector<std::uint32_t>& pixels);

// Clicks with the left button at (x, y) of the window, through xdotool on that display (a real
// input event, as a person's click is). Throws std::runtime_error when xdotool fails.
void clickAt(const std::string& display, unsigned long window, int x, int y);

}  // namespace kestrova::bench
