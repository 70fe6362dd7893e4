/*
 * Runs real dialogs from in-memory templates and checks how the framework routes messages, ends
 * dialogs and ties windows to objects. A test usually scripts a ScriptedDialog through onInit,
 * which queues messages before the dialog handles them; the handlers log what arrives, and the
 * test compares the log after DoModal returns or the pump has run. Each template is declared
 * before its dialog, so that it outlives it. Tests that leave messages in the thread's queue must
 * drain them, because the queue is shared with later tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/application.h"
#include "framework/control.h"
#include "framework/dialog.h"
#include "framework/message_pump.h"
#include "tests/framework/dialog_template.h"

namespace sfx {
namespace {

constexpr WORD kButtonClass = 0x0080;
constexpr WORD kStaticClass = 0x0082;
constexpr int kActionButton = 100;
constexpr int kLabel = 101;
constexpr UINT kAppMessage = WM_APP + 1;

test::DialogTemplate MakeTemplate() {
  // WS_VISIBLE is left out, so a modeless dialog stays hidden until it is shown explicitly.
  test::DialogTemplate t(L"Framework test", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                         160, 60);
  t.AddControl(kButtonClass, kActionButton, L"Action", BS_PUSHBUTTON | WS_TABSTOP, 7, 7, 50, 14);
  t.AddControl(kStaticClass, kLabel, L"Label", SS_LEFT, 7, 30, 100, 10);
  return t;
}

// Logs what reaches its handlers. Each test scripts the dialog through
// `onInit`, which usually posts the messages the dialog will then handle.
class ScriptedDialog : public Dialog {
 public:
  explicit ScriptedDialog(const DLGTEMPLATE* t) : Dialog(t) {}

  std::function<void(ScriptedDialog&)> onInit;
  std::vector<std::wstring> log;
  bool userDataWasThis = false;

 protected:
  bool OnInitDialog() override {
    // Checked during initialisation, since the object must be reachable from its window before any
    // later message is routed.
    userDataWasThis = GetWindowLongPtrW(hwnd(), DWLP_USER) == reinterpret_cast<LONG_PTR>(this);
    log.push_back(L"init");
    if (onInit) onInit(*this);
    return true;
  }
  bool OnCommand(int id, int code, HWND control) override {
    // Other commands go to the base class. Escape depends on this: the dialog manager turns it
    // into a command with IDCANCEL, which ends up in OnCancel.
    if (id != kActionButton) return Dialog::OnCommand(id, code, control);
    bool fromButton = control == Item(kActionButton);
    log.push_back(L"command " + std::to_wstring(code) + (fromButton ? L" from button" : L""));
    return true;
  }
  void OnCancel() override {
    // Logged before the base class ends the dialog, so that "cancel" comes ahead of "destroy".
    log.push_back(L"cancel");
    Dialog::OnCancel();
  }
  void OnDestroy() override { log.push_back(L"destroy"); }
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR* result) override {
    if (message != kAppMessage) return false;
    log.push_back(L"app " + std::to_wstring(wParam));
    // Messages with other numbers are just logged, so a test can queue some before and after the
    // one that ends the dialog.
    if (wParam == 42) EndDialog(42);
    *result = TRUE;
    return true;
  }
};

using Log = std::vector<std::wstring>;

TEST(DialogTest, RoutesMessagesToHandlersAndEndsWithTheResult) {
  auto t = MakeTemplate();
  ScriptedDialog dialog(t.get());
  dialog.onInit = [](ScriptedDialog& d) {
    PostMessageW(d.hwnd(), WM_COMMAND, MAKEWPARAM(kActionButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(d.Item(kActionButton)));
    PostMessageW(d.hwnd(), kAppMessage, 1, 0);
    PostMessageW(d.hwnd(), kAppMessage, 42, 0);
    PostMessageW(d.hwnd(), kAppMessage, 2, 0);  // never handled: the dialog has ended
  };
  EXPECT_EQ(dialog.DoModal(), 42);
  EXPECT_TRUE(dialog.userDataWasThis);
  EXPECT_EQ(dialog.log, (Log{L"init", L"command 0 from button", L"app 1", L"app 42", L"destroy"}));
  EXPECT_EQ(dialog.hwnd(), nullptr);
  MSG leftover;
  // Removes what is still queued on this thread, so that it cannot reach the next test.
  while (PeekMessageW(&leftover, nullptr, 0, 0, PM_REMOVE)) {
  }
}

TEST(DialogTest, EscapeAndCloseCancel) {
  auto t = MakeTemplate();
  const struct {
    const char* what;
    std::function<void(ScriptedDialog&)> act;
  } kCases[] = {
      {"Escape", [](ScriptedDialog& d) {
         // Sent to the button and not the dialog, as a key press goes to the control that has the
         // focus.
         PostMessageW(d.Item(kActionButton), WM_KEYDOWN, VK_ESCAPE, 0);
       }},
      {"close box", [](ScriptedDialog& d) { PostMessageW(d.hwnd(), WM_CLOSE, 0, 0); }},
  };
  for (const auto& c : kCases) {
    ScriptedDialog dialog(t.get());
    dialog.onInit = c.act;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << c.what;
    EXPECT_EQ(dialog.log, (Log{L"init", L"cancel", L"destroy"})) << c.what;
  }
}

TEST(DialogTest, WorkerThreadEndsModalDialog) {
  auto t = MakeTemplate();
  ScriptedDialog dialog(t.get());
  std::thread worker;
  // Started from onInit, when the window already exists. The thread uses the dialog by reference,
  // so it is joined before the dialog goes out of scope.
  dialog.onInit = [&worker](ScriptedDialog& d) {
    worker = std::thread([&d] {
      // Gives the modal loop time to start, so that the request arrives while it is waiting for
      // messages.
      Sleep(50);
      d.PostEndDialog(5);
    });
  };
  EXPECT_EQ(dialog.DoModal(), 5);
  worker.join();
}

TEST(DialogTest, ModelessDialogTakesKeysThroughThePumpAndEnds) {
  auto t = MakeTemplate();
  ScriptedDialog dialog(t.get());
  ASSERT_TRUE(dialog.CreateModeless());
  // Kept separately because hwnd() becomes null once the window is destroyed.
  HWND window = dialog.hwnd();
  EXPECT_FALSE(dialog.IsModal());
  EXPECT_FALSE(IsWindowVisible(window));  // the template has no WS_VISIBLE
  ShowWindow(window, SW_SHOW);
  PostMessageW(dialog.Item(kActionButton), WM_KEYDOWN, VK_ESCAPE, 0);
  // True means that no quit message was met, even though the dialog itself closed during the call.
  EXPECT_TRUE(PumpWaitingMessages(window));
  EXPECT_EQ(dialog.log, (Log{L"init", L"cancel", L"destroy"}));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(dialog.hwnd(), nullptr);

  // One still open goes with its object.
  HWND second;
  {
    // The inner scope ends with the window still open, so it is the destructor that has to destroy
    // it.
    ScriptedDialog open(t.get());
    ASSERT_TRUE(open.CreateModeless());
    second = open.hwnd();
  }
  EXPECT_FALSE(IsWindow(second));
}

TEST(DialogTest, PumpPassesQuitOn) {
  PostQuitMessage(3);
  EXPECT_FALSE(PumpWaitingMessages(nullptr));
  MSG message;
  // The pump must leave the quit message, with its code 3, for an outer loop. Removing it here
  // also keeps it from ending a later test's loop.
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(message.wParam, 3u);
}

// Logs kAppMessage and passes everything else to the static control.
class RecordingControl : public Control {
 public:
  std::vector<WPARAM> seen;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != kAppMessage) return DefaultProc(message, wParam, lParam);
    seen.push_back(wParam);
    // An arbitrary value that must come back from SendMessageW, which proves that the reply passes
    // through the bound object.
    return 7;
  }
};

TEST(DialogTest, IconAndBoundControl) {
  auto t = MakeTemplate();
  HICON icon = LoadIconW(nullptr, IDI_APPLICATION);
  RecordingControl label;
  ScriptedDialog dialog(t.get());
  dialog.SetIcon(icon);
  LRESULT dragIcon = 0, bigIcon = 0, reply = 0;
  wchar_t text[32] = {};
  // The window exists only while DoModal runs, so the values are gathered here and checked
  // afterwards.
  dialog.onInit = [&](ScriptedDialog& d) {
    dragIcon = SendMessageW(d.hwnd(), WM_QUERYDRAGICON, 0, 0);
    bigIcon = SendMessageW(d.hwnd(), WM_GETICON, ICON_BIG, 0);
    ASSERT_TRUE(d.BindItem(kLabel, label));
    EXPECT_FALSE(d.BindItem(kActionButton, label));  // one window per object
    reply = SendMessageW(d.Item(kLabel), kAppMessage, 9, 0);
    d.SetItemText(kLabel, L"changed");
    GetDlgItemTextW(d.hwnd(), kLabel, text, 32);
    d.EndDialog(IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dragIcon, reinterpret_cast<LRESULT>(icon));
  EXPECT_EQ(bigIcon, reinterpret_cast<LRESULT>(icon));
  EXPECT_EQ(reply, 7);
  EXPECT_EQ(label.seen, std::vector<WPARAM>{9});
  EXPECT_STREQ(text, L"changed");
  EXPECT_EQ(label.hwnd(), nullptr);  // let go when the window went
}

class TestApp : public Application {
 public:
  TestApp(bool runLoop, int code) : runLoop_(runLoop), code_(code) {}

 protected:
  bool InitInstance() override {
    // With the loop, the quit message is queued before Run starts waiting, so the loop ends at
    // once with code_. Otherwise returning false skips the loop, and Run returns the code set by
    // SetExitCode.
    if (runLoop_) {
      PostQuitMessage(code_);
      return true;
    }
    SetExitCode(code_);
    return false;
  }

 private:
  bool runLoop_;
  int code_;
};

TEST(ApplicationTest, ExitCodeFromInitInstanceOrTheQuitMessage) {
  EXPECT_EQ(TestApp(false, 3).Run(), 3);
  EXPECT_EQ(TestApp(true, 9).Run(), 9);
}

}  // namespace
}  // namespace sfx
