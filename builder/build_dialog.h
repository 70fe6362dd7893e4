// The builder's only window: reads the list file while it initialises,
// starts the build at its first paint, shows the compression progress, asks
// before stopping, and closes when the package has been written.
//
// The build runs inside the dialog's own command handler; BuildProgress keeps
// the window alive by dispatching messages from inside the engine's callback,
// so every handler here may run nested in the build. The archive and the
// dialog stay valid until BuildPackage has returned, and the build runs once.
#pragma once
#include <cstdint>
#include <string>

#include "builder/exit_code.h"
#include "engine/list_file.h"
#include "builder/resource.h"
#include "engine/package_archive.h"
#include "framework/dialog.h"

namespace sfx {

class BuildDialog : public Dialog {
 public:
  enum { IDD = IDD_BUILD };

  explicit BuildDialog(const BuilderPaths& paths);

  // What the run came to, for the program's exit code.
  BuildExitCode Outcome() const { return outcome_; }

  // --- For BuildProgress, inside the engine's callback ----------------------
  // Dispatches every waiting message (the dialog's keys included).
  void PumpMessages();
  // True while the stop question is open.
  bool IsPaused() const { return paused_; }
  // `consumed` source bytes of the total measured before the build.
  void ShowSourceBytes(int64_t consumed);

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int code, HWND control) override;
  void OnOk() override;
  void OnCancel() override;
  void OnPaint() override;

 private:
  enum class Stage { kNotStarted, kBuilding, kFinished };

  void ReadList();
  void RunBuild();
  void SetProgressRange(int64_t total);
  void ShowListMessage(UINT stringId);
  // `path` fills %1 and `secondPath` %2 of the text.
  void ShowListMessage(UINT stringId, const std::wstring& path,
                       const std::wstring& secondPath = {});
  // Shows why the list cannot be packed and closes the dialog unbuilt.
  void RefuseList(const ListOutcome& list);

  BuilderPaths paths_;
  PackageArchive archive_;
  std::wstring targetPath_;
  std::wstring title_;
  bool startPending_ = false;
  Stage stage_ = Stage::kNotStarted;
  bool paused_ = false;
  ListFileStatus listStatus_ = ListFileStatus::kRead;
  // The bar counts source bytes >> progressShift_, so that the total fits an int.
  int progressShift_ = 0;
  int progressRange_ = 0;
  int progressStep_ = 1;
  int shownPosition_ = 0;
  BuildExitCode outcome_ = kExitCancelled;
};

}  // namespace sfx
