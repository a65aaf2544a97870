/*
 * Talks to the X server over Qt's own connection, to read where a window and its frame are and to
 * set properties the window manager looks at. Each public function starts from Connection() and,
 * without one, returns an empty result or does nothing. Reads wait for the server's reply;
 * property changes are only queued, so they end with a flush. The watch passes on no value: a
 * callback that wants the new frame has to call FrameExtents.
 */
#include "window_manager.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace morvapaint {
namespace {

// Waits for a round trip to the server. Passing false creates a name the server does not know yet;
// a failed request gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, false, std::strlen(name), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  // The caller owns xcb replies, and free accepts the null of a failed request.
  std::free(reply);
  return atom;
}

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  // The offscreen platform answers as X11 but has no connection.
  return x11 ? x11->connection() : nullptr;
}

// The X events that tell a new frame, passed on; it lives as a child of
// whoever watches.
class FrameExtentsWatch : public QObject, public QAbstractNativeEventFilter {
 public:
  FrameExtentsWatch(QObject* owner, xcb_atom_t atom, std::function<void()> changed)
      : QObject(owner), atom_(atom), changed_(std::move(changed)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  // Runs when the owner deletes its children; the application object must still exist then.
  ~FrameExtentsWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    // The cast below holds only for xcb events.
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client, so it is masked off: 0x9c and 0x1c both
    // count as 28, a property change. The window is not compared.
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
        reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == atom_)
      changed_();
    // False lets Qt handle the event too.
    return false;
  }

 private:
  xcb_atom_t atom_;
  std::function<void()> changed_;
};

}  // namespace

std::optional<QRect> ScreenGeometry(const QWidget* window) {
  xcb_connection_t* connection = Connection();
  if (!connection) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window->winId());
  // The geometry's own position is relative to the parent, which may be the window manager's
  // frame, so only its size and root are used. Translating the client's corner (0, 0) to the root
  // gives the place on screen: a client at (4, 24) in a borderless frame at (100, 50) yields (104,
  // 74).
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
  std::optional<QRect> found;
  if (geometry) {
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr);
    if (at) found = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
    std::free(at);
  }
  std::free(geometry);
  return found;
}

void WatchFrameExtents(QObject* owner, std::function<void()> changed) {
  xcb_connection_t* connection = Connection();
  if (!connection) return;
  new FrameExtentsWatch(owner, Atom(connection, "_NET_FRAME_EXTENTS"), std::move(changed));
}

std::optional<QMargins> FrameExtents(const QWidget* window) {
  xcb_connection_t* connection = Connection();
  if (!connection) return std::nullopt;
  // The length 4 counts 32-bit units, hence the 16 bytes checked below.
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, false, static_cast<xcb_window_t>(window->winId()),
                       Atom(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  std::optional<QMargins> extents;
  // A property not set has format 0 and leaves the result empty. Values 1, 2, 30, 4 become left 1,
  // top 30, right 2, bottom 4, as QMargins takes them in another order.
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    // Left, right, top, bottom.
    extents = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
  }
  std::free(reply);
  return extents;
}

void KeepOffTaskBar(QWidget* window) {
  xcb_connection_t* connection = Connection();
  if (!connection) return;
  const xcb_atom_t states[] = {Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                               Atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
  // On a window not yet mapped the client sets the property itself; Qt
  // merges its own states into it when it maps the window.
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window->winId()),
                      Atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, states);
  // Without this the request could stay in xcb's output buffer.
  xcb_flush(connection);
}

void AskForNoButtons(QWidget* window) {
  xcb_connection_t* connection = Connection();
  if (!connection) return;
  // The Motif hints: which functions and decorations the window manager
  // offers. Moving it, a border and a title; no resizing, no minimising or
  // maximising, no close.
  enum : std::uint32_t { kFunctions = 1, kDecorations = 2 };
  enum : std::uint32_t { kFunctionMove = 4 };
  enum : std::uint32_t { kDecorationBorder = 2, kDecorationTitle = 8 };
  // The first word, 1 | 2 = 3, says that the next two count: functions 4 and decorations 2 | 8 =
  // 10. The last two fields are not flagged and stay zero.
  const std::uint32_t hints[5] = {kFunctions | kDecorations, kFunctionMove,
                                  kDecorationBorder | kDecorationTitle, 0, 0};
  // This property's type is the same atom as its name.
  const xcb_atom_t motif = Atom(connection, "_MOTIF_WM_HINTS");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                      motif, motif, 32, 5, hints);
  xcb_flush(connection);
}

}  // namespace morvapaint
