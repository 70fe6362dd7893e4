/*
 * Checks how the extraction worker finds the folder to clean up, stops while the cancel question
 * is open, and reports failures. Each worker test writes a package, fills in an ExtractionRun with
 * a private registry key and a launch function that only counts, and attaches a window that
 * records the worker's calls. One window opens the hold from inside a progress call, so that test
 * runs the worker on its own thread; the other test calls it directly. The launch counter is
 * shared by the tests and set back to 0 before each run.
 */
#include "stub/extraction_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/folder_chain.h"
#include "common/unique_handle.h"
#include "stub/resource.h"
#include "tests/stub/extraction_test_support.h"

namespace sfx {
namespace {

using test::RawEntry;
using test::RegistryTestRoot;
using test::TempFolder;

TEST(FindCleanupRootTest, FindsTheOutermostFolderThatDidNotExist) {
  TempFolder temp;
  CreateDirectoryW((temp / L"old").c_str(), nullptr);
  test::WriteBytes(temp / L"file.txt", "x");
  // The process id makes it unlikely that this folder exists on the drive, which the case below
  // relies on.
  const std::wstring unique = L"C:\\SfxNoSuchFolder" + std::to_wstring(GetCurrentProcessId());
  struct Case {
    std::wstring folder;
    std::wstring root;
  };
  const Case cases[] = {
      {temp / L"new", temp / L"new"},                      // parent exists
      {temp / L"a\\b\\c", temp / L"a"},                    // several levels are new
      {temp / L"old", temp / L"old"},                      // exists already: itself
      {temp / L"old\\new\\deeper", temp / L"old\\new"},
      {temp / L"file.txt\\sub", temp / L"file.txt"},       // a file is no folder
      {unique + L"\\x\\y", unique},                        // stops below the drive root
      {L"Q", L"Q"},                                        // no backslash at all
  };
  for (const Case& c : cases) EXPECT_EQ(FindCleanupRoot(c.folder), c.root) << c.folder;
}

// The progress window as the worker sees it: on the first movement of the bar
// the cancel question "opens", and the test answers it.
class HoldingWindow : public ExtractionWindow {
 public:
  // A manual-reset event stays signalled, so it does not matter whether the test thread starts
  // waiting before or after the question opens.
  explicit HoldingWindow(ExtractionRun& run) : run_(run), questionOpen_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  void SetProgressRange(int total) override { total_ = total; }
  void SetProgressPosition(int position) override {
    // Setting the bar to its start is no movement and must not open the question.
    if (position == 0) return;
    // Once opened_ is 1 the question does not open again, so later moves are counted, both during
    // the hold and after it.
    if (!run_.hold.IsOpen() && opened_ == 0) {
      EXPECT_TRUE(run_.extractionRunning.load());
      ++opened_;
      // The hold is in force before the event is set, because the test thread takes its first
      // measurement as soon as the event wakes it.
      run_.hold.Open(*run_.job.archive);
      SetEvent(questionOpen_.get());
      return;
    }
    ++movesAfterOpen_;
  }
  void ShowDoneAndHide() override { ++hidden_; }
  void Hide() override { ++hidden_; }
  void ShowError(UINT, const std::vector<std::wstring>&) override { ADD_FAILURE() << "no message expected"; }
  void Finish() override {
    // The worker has to clear extractionRunning before it calls Finish.
    EXPECT_FALSE(run_.extractionRunning.load());
    ++finished_;
  }

  ExtractionRun& run_;
  UniqueKernelHandle questionOpen_;
  int total_ = -1;
  int opened_ = 0;
  // Atomic because the test thread reads it while the worker is still running; the plain counters
  // are read only after the join.
  std::atomic<int> movesAfterOpen_{0};
  int hidden_ = 0;
  int finished_ = 0;
};

std::atomic<int> g_launches{0};
// Reports success without starting a process, so the hand-off goes on as if the setup program had
// run.
BOOL CountingLaunch(const wchar_t*, CommandLineBuffer&, STARTUPINFOW&, bool, DWORD*) {
  ++g_launches;
  return TRUE;
}
DWORD Ticks() { return GetTickCount(); }
// Returns at once, so code that waits through it does not sleep, although Ticks reads the real
// clock.
void Pause(DWORD) {}

// Bytes in the files directly inside `folder`, and how many there are.
std::pair<int, uint64_t> FilesIn(const std::wstring& folder) {
  // The first number is the file count, the second the bytes. A folder that cannot be searched
  // gives 0 and 0.
  std::pair<int, uint64_t> seen{0, 0};
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return seen;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    ++seen.first;
    // The high half is widened before the shift: high 1 and low 0 give 4294967296 bytes.
    seen.second += (uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return seen;
}

// On 4 threads: while the question is open neither the worker nor the
// engine's decoding threads write anything.
TEST(ExtractionWorkerTest, WaitsWhileTheCancelQuestionIsOpen) {
  struct Case {
    bool answerYes;
    HandOffResult result;
    int launches;
  };
  // Answering no lets the run finish: one launch, then the files are removed. Answering yes ends
  // it with no launch.
  for (const Case& c : {Case{false, HandOffResult::kFilesRemoved, 1},
                        Case{true, HandOffResult::kCancelled, 0}}) {
    TempFolder temp;
    RegistryTestRoot runOnce;
    std::vector<RawEntry> entries;
    // The letter and digit together keep the names distinct: k = 0 gives filea0.bin, k = 26 gives
    // filea1.bin and k = 39 gives filen1.bin.
    for (uint32_t k = 0; k < 40; ++k)
      entries.push_back({u"file" + std::u16string(1, u'a' + k % 26) + std::u16string(1, u'0' + k / 26) + u".bin",
                         test::MakeData(100000, k, false)});
    PackageArchive archive(test::WritePackage(temp.path(), L"package.exe", entries));
    archive.SetExtractJobs(4);
    ExtractionRun run;
    run.job.archive = &archive;
    run.job.targetFolder = temp / L"unpack\\Product";
    run.job.cleanupRoot = FindCleanupRoot(run.job.targetFolder);
    run.job.deleteAfterInstall = true;
    run.environment = {CountingLaunch, {runOnce.get(), {Ticks, Pause}, L"test"}};
    HoldingWindow window(run);
    run.window = &window;
    g_launches = 0;

    HandOffResult result = HandOffResult::kFilesKept;
    std::thread worker([&] { result = RunExtractionWorker(run); });
    ASSERT_EQ(WaitForSingleObject(window.questionOpen_.get(), 10000), WAIT_OBJECT_0);
    const std::pair<int, uint64_t> atOpen = FilesIn(run.job.targetFolder);
    // Gives a thread that ignores the hold time to write something, which would show as a
    // difference between the two counts.
    Sleep(300);
    const std::pair<int, uint64_t> beforeAnswer = FilesIn(run.job.targetFolder);
    // Read before the hold closes, since moves after the answer go into the same counter.
    const int movesWhileOpen = window.movesAfterOpen_.load();
    const int launchesWhileOpen = g_launches.load();
    // Cancelling comes before the release; the other way round, the worker could extract more or
    // even launch before it saw the cancellation.
    if (c.answerYes) archive.Cancel();
    run.hold.Close();
    worker.join();

    EXPECT_EQ(beforeAnswer, atOpen) << c.answerYes << ": files and bytes written while the question was open";
    // Shows that the question opened partway. With all 40 files already there, equal counts would
    // prove nothing.
    EXPECT_LT(atOpen.first, 40) << c.answerYes;
    EXPECT_EQ(movesWhileOpen, 0) << c.answerYes;
    EXPECT_EQ(launchesWhileOpen, 0) << c.answerYes;
    EXPECT_EQ(result, c.result) << c.answerYes;
    EXPECT_EQ(g_launches.load(), c.launches) << c.answerYes;
    EXPECT_EQ(window.finished_, 1) << c.answerYes;
    EXPECT_EQ(window.total_, static_cast<int>(archive.GetPackedSize()));
    EXPECT_FALSE(test::Exists(temp / L"unpack")) << c.answerYes;
    // Without a cancellation the bar must move again, which shows that closing the hold really
    // resumed the work.
    if (!c.answerYes) {
      EXPECT_GT(window.movesAfterOpen_.load(), 0);
    }
  }
}

// Runs the worker without the cancel question and notes what it shows.
class PlainWindow : public ExtractionWindow {
 public:
  void SetProgressRange(int) override {}
  void SetProgressPosition(int) override {}
  void ShowDoneAndHide() override {}
  void Hide() override {}
  void ShowError(UINT id, const std::vector<std::wstring>& args) override {
    shownId = id;
    shownArgs = args;
  }
  void Finish() override { ++finished; }
  // Stays 0 when no message was shown, which the intact case checks.
  UINT shownId = 0;
  std::vector<std::wstring> shownArgs;
  int finished = 0;
};

// A damaged stream means a damaged package: said so, without an entry name
// (it once named the entry as "cannot be written"). A file that cannot be
// written is named. Either way nothing is started.
TEST(ExtractionWorkerTest, ADamagedStreamOrAFileNotWrittenStartsNothing) {
  // The first two bytes form a usual zlib header, so the damage lies in the data behind it. The
  // blank after \x9c also ends the hex escape.
  const std::string damaged = "\x78\x9c this is no deflate stream";
  struct Case {
    const char* label;
    std::vector<RawEntry> entries;  // extracted last first
    UINT message;                   // 0: the extraction succeeds
    std::vector<std::wstring> named;
    const wchar_t* inTheWay = nullptr;  // a folder made where this entry's file goes
  };
  const Case cases[] = {
      {"one damaged entry",
       {{u"setup.exe", "setup"}, {u"data\\broken.bin", damaged, true}, {u"Widget1.00.AppNameFile", ""}},
       IDS_DAMAGED, {}},
      {"two damaged entries",
       {{u"setup.exe", damaged, true}, {u"a.bin", "a"}, {u"b.bin", damaged, true}}, IDS_DAMAGED, {}},
      {"a file that cannot be written",
       {{u"setup.exe", "setup"}, {u"a.bin", "a"}}, IDS_EXTRACTION_FAILED, {L"a.bin"}, L"a.bin"},
      {"intact, with a special entry", {{u"setup.exe", "setup"}, {u"Widget1.00.AppNameFile", ""}}, 0, {}},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    RegistryTestRoot runOnce;
    PackageArchive archive(test::WritePackage(temp.path(), L"package.exe", c.entries));
    ExtractionRun run;
    run.job.archive = &archive;
    run.job.targetFolder = temp / L"unpack\\Product";
    run.job.cleanupRoot = FindCleanupRoot(run.job.targetFolder);
    // With the files to be kept, success must give kFilesKept, so a missing folder after a failure
    // is the work of the failure path and not of the normal removal.
    run.job.deleteAfterInstall = false;
    run.environment = {CountingLaunch, {runOnce.get(), {Ticks, Pause}, L"test"}};
    // A folder named a.bin stops a file of that name from being created. It is made after
    // cleanupRoot is found; made earlier, the existing Product folder would become the root and
    // unpack would be left behind.
    if (c.inTheWay) ASSERT_TRUE(CreateFolderChain(run.job.targetFolder + L"\\" + c.inTheWay)) << c.label;
    PlainWindow window;
    run.window = &window;
    g_launches = 0;

    const HandOffResult result = RunExtractionWorker(run);

    EXPECT_EQ(window.finished, 1) << c.label;
    if (c.message == 0) {
      EXPECT_EQ(result, HandOffResult::kFilesKept) << c.label;
      EXPECT_EQ(g_launches.load(), 1) << c.label;
      EXPECT_EQ(window.shownId, 0u) << c.label;
      continue;
    }
    EXPECT_EQ(result, HandOffResult::kExtractionFailed) << c.label;
    EXPECT_EQ(g_launches.load(), 0) << c.label;
    EXPECT_EQ(window.shownId, c.message) << c.label;
    // For damaged packages the expected list is empty, so this also checks that no entry name is
    // passed to the message.
    EXPECT_EQ(window.shownArgs, c.named) << c.label;
    EXPECT_FALSE(test::Exists(temp / L"unpack")) << c.label << ": files kept only after a run";
  }
}

}  // namespace
}  // namespace sfx
