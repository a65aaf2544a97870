// Windows ends a program with windows through its session: a logoff or a
// shutdown asks every top-level window first, so a hidden one listens.
#include <windows.h>

#include <QObject>
#include <csignal>

#include "end_request.h"

namespace morvapaint {
namespace {

std::function<void(int)>* end_requested = nullptr;

LRESULT CALLBACK SessionWindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if ((message == WM_QUERYENDSESSION || (message == WM_ENDSESSION && w)) && end_requested)
    (*end_requested)(SIGTERM);
  return DefWindowProcW(window, message, w, l);
}

}  // namespace

void OnEndRequest(QObject* context, std::function<void(int)> asked) {
  static std::function<void(int)> kept;
  kept = std::move(asked);
  end_requested = &kept;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = SessionWindowProcedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"MorvapaintSession";
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, window_class.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                nullptr, window_class.hInstance, nullptr);
  QObject::connect(context, &QObject::destroyed, [window] {
    end_requested = nullptr;
    DestroyWindow(window);
  });
}

}  // namespace morvapaint
