#include "launcher/wizard_files.h"

#include <cstdint>

#include "common/resource_bytes.h"
#include "common/text.h"
#include "launcher/launcher_window.h"
#include "launcher/file_output.h"
#include "launcher/own_folder.h"
#include "launcher/path_limit.h"
#include "launcher/resource.h"

namespace sfx {

namespace {

constexpr wchar_t kArchiveName[] = L"\\archive.jar";
constexpr wchar_t kSplashName[] = L"\\archive.gif";

}  // namespace

std::wstring TickText(DWORD tickCount) {
  const int64_t value = static_cast<int32_t>(tickCount);  // the folder name shows it signed
  return value < 0 ? L"-" + DecimalText(static_cast<uint64_t>(-value))
                   : DecimalText(static_cast<uint64_t>(value));
}

WizardFiles PlaceWizardFiles(HMODULE resources, const std::wstring& launcherFolder,
                             const std::wstring& systemTemp, const std::wstring& folderName) {
  WizardFiles files;
  files.archive = launcherFolder + kArchiveName;
  files.splash = launcherFolder + kSplashName;

  ResourceBytes archive;
  if (!FindResourceBytes(resources, RT_RCDATA, MAKEINTRESOURCEW(IDR_WIZARD_ARCHIVE), &archive))
    return files;
  files.extractionFolder = systemTemp + L"\\" + folderName;
  files.archive = files.extractionFolder + kArchiveName;
  // The system's temporary folder is open to every user: the folder must be
  // this run's own before anything goes into it.
  files.held = std::make_shared<HeldTree>();
  if (systemTemp.empty() || !CreateOwnFolder(files.extractionFolder, files.held.get())) {
    files.refused = true;
    return files;
  }
  files.folderMade = true;
  HANDLE folder = files.held->held.get();
  files.archiveWritten = WriteWholeFile(folder, kArchiveName + 1, archive);
  ResourceBytes image;
  if (files.archiveWritten &&
      FindResourceBytes(resources, kLauncherSplash.type, kLauncherSplash.name, &image)) {
    files.splash = files.extractionFolder + kSplashName;
    files.splashWritten = WriteWholeFile(folder, kSplashName + 1, image);
    files.refused = !files.splashWritten;
  }
  files.refused = files.refused || !files.archiveWritten;
  if (files.refused) RemoveWizardFiles(files);
  return files;
}

void RemoveWizardFiles(const WizardFiles& files) {
  // The folder is this run's, closed to others: all in it is what it wrote.
  if (files.folderMade && files.held) RemoveHeldTree(*files.held);
}

}  // namespace sfx
