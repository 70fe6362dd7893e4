// The system functions for tokens, security descriptors, window stations and
// desktops, looked up by name instead of bound at link time, so that a system
// without one of them still runs the program and the start reports the gap as
// an error value. Tests build their own table with fakes in it.
#pragma once
#include <windows.h>

namespace sfx {

struct SecurityApiTable {
  HMODULE advapi32 = nullptr;  // not owned by the table
  HMODULE user32 = nullptr;

  // advapi32.dll
  decltype(&::GetTokenInformation) getTokenInformation = nullptr;
  decltype(&::GetLengthSid) getLengthSid = nullptr;
  decltype(&::CopySid) copySid = nullptr;
  decltype(&::InitializeSecurityDescriptor) initializeSecurityDescriptor = nullptr;
  decltype(&::GetSecurityDescriptorDacl) getSecurityDescriptorDacl = nullptr;
  decltype(&::SetSecurityDescriptorDacl) setSecurityDescriptorDacl = nullptr;
  decltype(&::GetAclInformation) getAclInformation = nullptr;
  decltype(&::InitializeAcl) initializeAcl = nullptr;
  decltype(&::GetAce) getAce = nullptr;
  decltype(&::AddAce) addAce = nullptr;
  decltype(&::AddAccessAllowedAce) addAccessAllowedAce = nullptr;
  decltype(&::OpenProcessToken) openProcessToken = nullptr;
  decltype(&::ImpersonateLoggedOnUser) impersonateLoggedOnUser = nullptr;
  decltype(&::RevertToSelf) revertToSelf = nullptr;
  // user32.dll
  decltype(&::GetUserObjectSecurity) getUserObjectSecurity = nullptr;
  decltype(&::SetUserObjectSecurity) setUserObjectSecurity = nullptr;
  decltype(&::OpenWindowStationW) openWindowStation = nullptr;
  decltype(&::CloseWindowStation) closeWindowStation = nullptr;
  decltype(&::OpenDesktopW) openDesktop = nullptr;
  decltype(&::CloseDesktop) closeDesktop = nullptr;
  decltype(&::GetProcessWindowStation) getProcessWindowStation = nullptr;
  decltype(&::SetProcessWindowStation) setProcessWindowStation = nullptr;
};

// Fills a table from already loaded modules; an entry stays null when its
// module is null or does not export the name.
SecurityApiTable ResolveSecurityApi(HMODULE advapi32, HMODULE user32);

// The process's own table: advapi32.dll and user32.dll loaded from the
// system folder (user32.dll only when advapi32.dll loaded) and looked up at
// the first call, from any thread; read-only afterwards, the modules kept
// loaded until the process ends.
const SecurityApiTable& ProcessSecurityApiTable();

}  // namespace sfx
