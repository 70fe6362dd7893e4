// The progress dialog run in this process with the stub's own dialog 135 and
// string table. A hook on this (the window's) thread sees the worker's sent
// progress messages and steps in at exact points of the run: the worker waits
// for the hook's answer, so nothing depends on timing.
#include "stub/extract_progress_dialog.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/strings.h"
#include "stub/resource.h"
#include "tests/stub/extraction_test_support.h"
#include "tests/support/run_once_values.h"

namespace sfx {
namespace {

using test::RawEntry;
using test::RegistryTestRoot;
using test::TempFolder;

// --- Seeing the worker's messages ------------------------------------------

std::function<void(const CWPSTRUCT&)> g_onWorkerMessage;

LRESULT CALLBACK CallWindowHook(int code, WPARAM wParam, LPARAM lParam) {
  // InSendMessage is true while this thread handles a message sent from another thread, which
  // picks out the worker's messages from those the window's thread sends itself in its own course.
  if (code == HC_ACTION && InSendMessage() && g_onWorkerMessage)
    g_onWorkerMessage(*reinterpret_cast<const CWPSTRUCT*>(lParam));
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A hook procedure gets no context of its own, so the callback sits in a global and one ThreadHook
// may exist at a time. It must be created on the thread that runs the dialog, because the hook is
// set for the current thread. The destructor removes the hook before it clears the callback.
class ThreadHook {
 public:
  explicit ThreadHook(std::function<void(const CWPSTRUCT&)> onWorkerMessage) {
    g_onWorkerMessage = std::move(onWorkerMessage);
    hook_ = SetWindowsHookExW(WH_CALLWNDPROC, CallWindowHook, nullptr, GetCurrentThreadId());
  }
  ~ThreadHook() {
    UnhookWindowsHookEx(hook_);
    g_onWorkerMessage = nullptr;
  }

 private:
  HHOOK hook_;
};

// --- The start of the setup program ----------------------------------------

struct LaunchSeen {
  // The starting values are ones a good run does not give: position -1 and maximum -2 differ, so a
  // test comparing them fails if the launch never happened.
  int calls = 0;
  std::wstring program;
  bool windowAlive = false;
  bool windowVisible = true;
  int barPosition = -1;
  int barMaximum = -2;
};
LaunchSeen g_launch;
HWND g_dialog = nullptr;

// Takes the place of the real program start: it runs nothing, notes how the dialog looks at that
// moment and returns TRUE for a successful start. It relies on g_dialog, which IsFirstMove sets
// earlier in the run.
BOOL FakeLaunch(const wchar_t* program, CommandLineBuffer&, STARTUPINFOW&, bool, DWORD*) {
  ++g_launch.calls;
  g_launch.program = program;
  g_launch.windowAlive = IsWindow(g_dialog) != FALSE;
  g_launch.windowVisible = IsWindowVisible(g_dialog) != FALSE;
  HWND bar = GetDlgItem(g_dialog, IDC_PROGRESS_BAR);
  g_launch.barPosition = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
  // With FALSE, PBM_GETRANGE returns the upper limit of the bar.
  g_launch.barMaximum = static_cast<int>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
  return TRUE;
}
DWORD Ticks() { return GetTickCount(); }
void Pause(DWORD milliseconds) { Sleep(milliseconds); }

// Answers the stub's message box on this thread from a second thread.
class QuestionAnswerer {
 public:
  QuestionAnswerer(DWORD uiThread, HWND dialog, int answer)
      : thread_([=] { Answer(uiThread, dialog, answer); }) {}
  ~QuestionAnswerer() { thread_.join(); }
  std::wstring caption;
  std::wstring text;

 private:
  struct Search {
    HWND dialog;
    HWND found = nullptr;
  };
  static BOOL CALLBACK Visit(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    // The progress dialog has the class #32770 too, so it is excluded by handle, and the Yes and
    // No buttons identify the question.
    if (window != search->dialog && std::wstring(className) == L"#32770" &&
        GetDlgItem(window, IDYES) && GetDlgItem(window, IDNO)) {
      search->found = window;
      return FALSE;
    }
    return TRUE;
  }
  void Answer(DWORD uiThread, HWND dialog, int answer) {
    Search search{dialog};
    // 500 tries with 10 ms between them give the box about 5 s to appear; after that the thread
    // ends and both strings stay empty.
    for (int tries = 0; tries < 500 && !search.found; ++tries) {
      EnumThreadWindows(uiThread, Visit, reinterpret_cast<LPARAM>(&search));
      if (!search.found) Sleep(10);
    }
    if (!search.found) return;
    wchar_t buffer[512] = {};
    GetWindowTextW(search.found, buffer, 512);
    caption = buffer;
    GetDlgItemTextW(search.found, 0xFFFF, buffer, 512);
    text = buffer;
    // The strings are filled before the answer is posted, so they are complete by the time the box
    // closes. Posting does not wait for the dialog's thread.
    PostMessageW(search.found, WM_COMMAND, answer, 0);
  }
  // Declared last so that caption and text are constructed before the thread starts writing to
  // them.
  std::thread thread_;
};

class ExtractionDialogTest : public testing::Test {
 protected:
  // Also called by a test to begin its second case afresh, so it resets the globals as well as the
  // package.
  void SetUp() override {
    g_launch = LaunchSeen();
    g_dialog = nullptr;
    // The empty entry carries the application name in its own name: "Widget1.00" less its last
    // four characters gives the "Widget" that the title shows.
    std::vector<RawEntry> entries = {{u"setup.exe", "setup"}, {u"Widget1.00.AppNameFile", ""}};
    for (uint32_t k = 0; k < 3; ++k)
      entries.push_back({u"data\\part" + std::u16string(1, u'0' + k) + u".bin", test::MakeData(60000, k, false)});
    archive_ = std::make_unique<PackageArchive>(test::WritePackage(temp_.path(), L"package.exe", entries));
  }
  std::wstring Target() const { return temp_ / L"unpack\\Widget"; }
  // The RunOnce value goes below the test's own registry root, and the start goes to FakeLaunch.
  HandOffEnvironment FakeEnvironment() const {
    return {FakeLaunch, {runOnce_.get(), {Ticks, Pause}, L"test"}};
  }
  bool UnpackedValueExists() const {
    return !test::RunOnceValuesOf(runOnce_.get(), kUnpackedValuePrefix).empty();
  }

  // Members are destroyed in reverse order, so archive_ goes before the folder that holds its
  // package file.
  TempFolder temp_;
  RegistryTestRoot runOnce_;
  StubState state_;
  std::unique_ptr<PackageArchive> archive_;
};

// True for every move to a position other than 0, not just the first, so callers keep a flag of
// their own. It is also where the tests learn the dialog's window, as the parent of the bar.
bool IsFirstMove(const CWPSTRUCT& message) {
  if (message.message != PBM_SETPOS || message.wParam == 0) return false;
  g_dialog = GetParent(message.hwnd);
  return true;
}

TEST_F(ExtractionDialogTest, IgnoresEnterAndHidesWithAFullBarBeforeTheStart) {
  std::wstring caption, label;
  bool entered = false;
  INT_PTR result;
  HandOffResult handOff;
  {
    ExtractProgressDialog dialog(state_, *archive_, UnpackFolder{Target(), {}, {}, {}}, true, FakeEnvironment());
    ThreadHook hook([&](const CWPSTRUCT& message) {
      if (!IsFirstMove(message) || entered) return;
      entered = true;
      wchar_t buffer[512];
      GetWindowTextW(g_dialog, buffer, 512);
      caption = buffer;
      GetDlgItemTextW(g_dialog, IDC_PROGRESS_TEXT, buffer, 512);
      label = buffer;
      // Sent while the worker waits for the hook, so the extraction is still under way. If Enter
      // closed the dialog, the checks on the result and on the single launch below would fail.
      SendMessageW(g_dialog, WM_COMMAND, IDOK, 0);  // the Enter key
    });
    result = dialog.DoModal(nullptr);
    handOff = dialog.handOffResult();
  }
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(handOff, HandOffResult::kFilesRemoved);
  // The display name is the application name less its last four characters.
  EXPECT_EQ(state_.appTitle, LoadFormattedString(IDS_APP_TITLE, L"Widget"));
  // Guards the comparison above, which would also hold if both sides came out without the name.
  EXPECT_NE(state_.appTitle.find(L"Widget"), std::wstring::npos);
  EXPECT_EQ(caption, state_.appTitle);
  EXPECT_EQ(label, LoadFormattedString(IDS_PROGRESS_TEXT, L"Widget"));
  EXPECT_EQ(g_launch.calls, 1);
  EXPECT_EQ(g_launch.program, Target() + L"\\setup.exe");
  // At the start of the setup program the window must be hidden but not yet destroyed.
  EXPECT_TRUE(g_launch.windowAlive);
  EXPECT_FALSE(g_launch.windowVisible);
  EXPECT_EQ(g_launch.barPosition, static_cast<int>(archive_->GetPackedSize()));
  EXPECT_EQ(g_launch.barMaximum, g_launch.barPosition);
  // The parent folder "unpack" was created for the run too, so it must go along with "Widget"
  // inside it.
  EXPECT_FALSE(test::Exists(temp_ / L"unpack"));
  EXPECT_FALSE(UnpackedValueExists());
}

TEST_F(ExtractionDialogTest, CancelBeforeExtractionEndsAtOnceAndLeavesNoFolder) {
  INT_PTR result;
  {
    ExtractProgressDialog dialog(state_, *archive_, UnpackFolder{Target(), {}, {}, {}}, true, FakeEnvironment());
    bool cancelled = false;
    ThreadHook hook([&](const CWPSTRUCT& message) {
      // The worker's first message: it has not begun extracting.
      if (message.message != PBM_SETRANGE32 || cancelled) return;
      cancelled = true;
      // Nothing here answers a question, so this cancel has to end the dialog without asking.
      SendMessageW(GetParent(message.hwnd), WM_COMMAND, IDCANCEL, 0);
    });
    result = dialog.DoModal(nullptr);
  }  // waits for the worker
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(g_launch.calls, 0);
  EXPECT_FALSE(test::Exists(temp_ / L"unpack"));
  EXPECT_FALSE(UnpackedValueExists());
}

TEST_F(ExtractionDialogTest, AsksBeforeCancellingARunningExtraction) {
  struct Case {
    int answer;
    bool visibleAfter;
    int launches;
    HandOffResult result;
  };
  // After No the extraction goes on to a normal launch; after Yes the window is hidden and nothing
  // is launched.
  for (const Case& c : {Case{IDNO, true, 1, HandOffResult::kFilesRemoved},
                        Case{IDYES, false, 0, HandOffResult::kCancelled}}) {
    SetUp();
    std::unique_ptr<QuestionAnswerer> answerer;
    // Starts as the opposite of the expected value, so the check fails if the hook never gets this
    // far.
    bool visibleAfter = !c.visibleAfter;
    INT_PTR result;
    HandOffResult handOff;
    {
      ExtractProgressDialog dialog(state_, *archive_, UnpackFolder{Target(), {}, {}, {}}, true, FakeEnvironment());
      ThreadHook hook([&](const CWPSTRUCT& message) {
        if (!IsFirstMove(message) || answerer) return;
        // The last entry is being extracted (entries go last first).
        answerer = std::make_unique<QuestionAnswerer>(GetCurrentThreadId(), g_dialog, c.answer);
        // A user presses Escape on a window they see; on a loaded machine the
        // modal loop may not have shown it yet at the first move of the bar.
        ShowWindow(g_dialog, SW_SHOWNA);
        // Returns once the question has been answered, so the visibility read next shows the
        // effect of that answer.
        SendMessageW(g_dialog, WM_COMMAND, IDCANCEL, 0);  // Escape or the close box
        visibleAfter = IsWindowVisible(g_dialog) != FALSE;
      });
      result = dialog.DoModal(nullptr);
      handOff = dialog.handOffResult();
    }
    ASSERT_TRUE(answerer);
    const std::wstring caption = answerer->caption;
    const std::wstring text = answerer->text;
    // Joins the thread and destroys its strings, which is why they were copied first.
    answerer.reset();
    EXPECT_EQ(caption, state_.appTitle) << c.answer;
    EXPECT_EQ(text, LoadStringResource(IDS_CONFIRM_CANCEL)) << c.answer;
    // DoModal gives IDOK even after Yes; the hand-off result is what tells a cancelled run from a
    // finished one.
    EXPECT_EQ(result, IDOK) << c.answer;
    EXPECT_EQ(handOff, c.result) << c.answer;
    EXPECT_EQ(visibleAfter, c.visibleAfter) << c.answer;
    EXPECT_EQ(g_launch.calls, c.launches) << c.answer;
    if (c.launches) {
      EXPECT_EQ(g_launch.barPosition, static_cast<int>(archive_->GetPackedSize()));
    }
    EXPECT_FALSE(test::Exists(temp_ / L"unpack")) << c.answer;
    EXPECT_FALSE(UnpackedValueExists()) << c.answer;
  }
}

TEST_F(ExtractionDialogTest, StartsTheSetupProgramFromTheTargetFolderAndWaitsForIt) {
  // Replaces the package from SetUp with one whose setup.exe is the recorder, a real program that
  // can be started.
  std::vector<RawEntry> entries = {{u"setup.exe", test::ReadBytes(test::RecorderPath())},
                                   {u"data\\more.bin", test::MakeData(5000, 7, true)}};
  archive_ = std::make_unique<PackageArchive>(test::WritePackage(temp_.path(), L"real.exe", entries));
  const std::wstring record = temp_ / L"setup.record.txt";
  test::EnvironmentOverride recordFile(L"SFX_RECORD_FILE", record.c_str());
  test::EnvironmentOverride recordWait(L"SFX_RECORD_WAIT_MS", L"300");
  // The real start and clean-up are used here; the RunOnce root alone is redirected, to keep the
  // value out of the machine's key.
  HandOffEnvironment environment = SystemHandOffEnvironment();
  environment.cleanUp.runOnceRoot = runOnce_.get();
  const std::wstring before = test::CurrentFolder();
  INT_PTR result;
  {
    ExtractProgressDialog dialog(state_, *archive_, UnpackFolder{Target(), {}, {}, {}}, true, environment);
    result = dialog.DoModal(nullptr);
  }
  EXPECT_EQ(result, IDOK);
  // Written by the setup program just before it ended: there without waiting.
  test::Record seen = test::ReadRecord(record);
  EXPECT_EQ(seen[L"currentdir"], Target());
  // The count includes the program path, so 1 means that no further arguments were passed.
  EXPECT_EQ(seen[L"argc"], L"1");
  EXPECT_EQ(seen[L"arg0"], Target() + L"\\setup.exe");
  // The setup program gets the target as its current folder, while this process must keep its own.
  EXPECT_EQ(test::CurrentFolder(), before);
  EXPECT_FALSE(test::Exists(temp_ / L"unpack"));
  EXPECT_FALSE(UnpackedValueExists());
}

}  // namespace
}  // namespace sfx
