#include "launcher/wizard_files.h"

#include <cstdint>

#include "common/folder_chain.h"
#include "common/resource_bytes.h"
#include "desktop/splash_window.h"
#include "launcher/file_output.h"
#include "launcher/path_limit.h"
#include "launcher/resource.h"

namespace sfx {

namespace {

constexpr wchar_t kArchiveName[] = L"\\archive.jar";
constexpr wchar_t kSplashName[] = L"\\archive.gif";

// Creates the run's folder; false when it cannot be used. The name is
// predictable and the system's temporary folder is open to every user, so a
// link found in its place is not written through.
bool PrepareExtractionFolder(const std::wstring& folder) {
  return FitsPathBuffer(folder) && CreateFolderChain(folder) && !IsLink(folder);
}

}  // namespace

std::wstring TickText(DWORD tickCount) {
  return std::to_wstring(static_cast<int32_t>(tickCount));
}

WizardFiles PlaceWizardFiles(HMODULE resources, const std::wstring& launcherFolder,
                             const std::wstring& systemTemp, const std::wstring& tickText) {
  WizardFiles files;
  files.archive = launcherFolder + kArchiveName;
  files.splash = launcherFolder + kSplashName;

  ResourceBytes archive;
  if (!FindResourceBytes(resources, RT_RCDATA, MAKEINTRESOURCEW(IDR_WIZARD_ARCHIVE), &archive))
    return files;
  files.extractionFolder = systemTemp + L"\\" + tickText;
  files.archive = files.extractionFolder + kArchiveName;
  files.archiveWritten = !systemTemp.empty() && PrepareExtractionFolder(files.extractionFolder) &&
                         WriteWholeFile(files.archive, archive);
  if (!files.archiveWritten) return files;

  ResourceBytes image;
  if (FindResourceBytes(resources, SplashWindow::kImageType, SplashWindow::kImageName, &image)) {
    files.splash = files.extractionFolder + kSplashName;
    files.splashWritten = WriteWholeFile(files.splash, image);
  }
  return files;
}

void RemoveWizardFiles(const WizardFiles& files) {
  if (!files.archiveWritten) return;
  DeleteFileW(files.archive.c_str());
  if (files.splashWritten) DeleteFileW(files.splash.c_str());
  RemoveDirectoryW(files.extractionFolder.c_str());  // stays when something else is in it
}

}  // namespace sfx
