#include "widgets/ScreenFit.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace kestrova {
namespace {

class FitOnShow : public QObject {
  public:
    explicit FitOnShow(QWidget* window) : QObject(window), window_(window) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        // A dialog not placed yet is placed over its parent by its own show, which keeps it on
        // the screen: only its size is fitted here.
        const bool placedBySelf =
            qobject_cast<QDialog*>(window_) && !window_->testAttribute(Qt::WA_Moved);
        fitToScreen(window_, !placedBySelf);
        return false;
    }

  private:
    QWidget* window_;
};

// The frame around a window not yet shown is not known: a title bar and borders of a usual
// size (in device pixels) are assumed.
QMargins frameOf(const QWidget* window) {
    const QRect frame = window->frameGeometry(), inner = window->geometry();
    const QMargins known(inner.left() - frame.left(), inner.top() - frame.top(),
                         frame.right() - inner.right(), frame.bottom() - inner.bottom());
    const int ratio = std::max(1, static_cast<int>(window->devicePixelRatioF()));
    const QMargins usual(8 / ratio, 32 / ratio, 8 / ratio, 8 / ratio);
    return QMargins(std::max(known.left(), usual.left()), std::max(known.top(), usual.top()),
                    std::max(known.right(), usual.right()),
                    std::max(known.bottom(), usual.bottom()));
}

}  // namespace

QRect fittedFrame(QRect frame, QSize minimum, QRect available) {
    frame.setWidth(std::max(std::min(frame.width(), available.width()), minimum.width()));
    frame.setHeight(std::max(std::min(frame.height(), available.height()), minimum.height()));
    const int x = std::clamp(frame.left(), available.left(),
                             std::max(available.left(), available.right() + 1 - frame.width()));
    const int y = std::clamp(frame.top(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - frame.height()));
    frame.moveTo(x, y);
    return frame;
}

void fitToScreen(QWidget* window, bool move) {
    if (window->isMaximized() || window->isFullScreen()) return;
    const QScreen* screen = window->screen();
    if (const QScreen* at = QGuiApplication::screenAt(window->geometry().center())) screen = at;
    if (!screen) return;
    const QMargins margins = frameOf(window);
    const QRect frame = window->geometry().marginsAdded(margins);
    const QSize minimum =
        window->minimumSizeHint().expandedTo(window->minimumSize()).grownBy(margins);
    const QRect fitted = fittedFrame(frame, minimum, screen->availableGeometry());
    if (fitted == frame) return;
    // The window's own rectangle inside the fitted frame. move() is not used: before the
    // window manager has framed a window, X takes its position as the window's own, so the
    // title bar went above the screen's top.
    const QRect inner = fitted.marginsRemoved(margins);
    if (move)
        window->setGeometry(inner);
    else
        window->resize(inner.size());
}

void placeWindow(QWidget* window, const std::optional<WindowPlace>& saved) {
    const QMargins margins = frameOf(window);
    if (saved) {
        const QRect inner(saved->left, saved->top, saved->width, saved->height);
        for (const QScreen* screen : QGuiApplication::screens()) {
            if (!screen->availableGeometry().contains(inner.marginsAdded(margins))) continue;
            window->setGeometry(inner);
            if (saved->maximized)
                window->setWindowState(window->windowState() | Qt::WindowMaximized);
            return;
        }
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QSize size = window->size();
    if (saved && area.size().boundedTo(QSize(saved->width, saved->height)) ==
                     QSize(saved->width, saved->height))
        size = QSize(saved->width, saved->height);
    const QRect frame = fittedFrame(QRect(QPoint(), size.grownBy(margins)),
                                    window->minimumSizeHint().grownBy(margins), area);
    size = frame.marginsRemoved(margins).size();
    window->resize(size);
    // The window itself in the middle; its title bar, when it has one, above that.
    window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

WindowPlace placeOf(const QWidget* window) {
    const QRect normal = window->isMaximized() && window->normalGeometry().isValid()
                             ? window->normalGeometry()
                             : window->geometry();
    return {normal.left(), normal.top(), normal.width(), normal.height(), window->isMaximized()};
}

void keepOnScreen(QWidget* window) {
    window->installEventFilter(new FitOnShow(window));
}

}  // namespace kestrova
