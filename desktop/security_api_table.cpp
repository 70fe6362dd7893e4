#include "desktop/security_api_table.h"

#include <new>

#include "common/dll_search.h"

namespace sfx {

namespace {

template <typename Fn>
void Resolve(HMODULE module, const char* name, Fn* entry) {
  if (module == nullptr) return;
  // Through the generic function type, which the compiler accepts as the
  // neutral point between unrelated function pointer types.
  *entry = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The two modules, loaded from the system folder only, and their table.
struct ProcessSecurityModules {
  ProcessSecurityModules() {
    advapi32 = LoadSystemDll(L"advapi32.dll");
    if (advapi32 != nullptr) user32 = LoadSystemDll(L"user32.dll");
    table = ResolveSecurityApi(advapi32, user32);
  }
  HMODULE advapi32 = nullptr;
  HMODULE user32 = nullptr;
  SecurityApiTable table;
};

// Published once by the first caller; constant-initialised, so no code runs
// for it before the program's entry function.
ProcessSecurityModules* g_processModules = nullptr;

// For a process that cannot even allocate the table: every entry null, which
// callers report as a missing function.
const SecurityApiTable kNoSecurityApi{};

}  // namespace

SecurityApiTable ResolveSecurityApi(HMODULE advapi32, HMODULE user32) {
  SecurityApiTable t;
  t.advapi32 = advapi32;
  t.user32 = user32;
  Resolve(advapi32, "GetTokenInformation", &t.getTokenInformation);
  Resolve(advapi32, "GetLengthSid", &t.getLengthSid);
  Resolve(advapi32, "CopySid", &t.copySid);
  Resolve(advapi32, "InitializeSecurityDescriptor", &t.initializeSecurityDescriptor);
  Resolve(advapi32, "GetSecurityDescriptorDacl", &t.getSecurityDescriptorDacl);
  Resolve(advapi32, "SetSecurityDescriptorDacl", &t.setSecurityDescriptorDacl);
  Resolve(advapi32, "GetAclInformation", &t.getAclInformation);
  Resolve(advapi32, "InitializeAcl", &t.initializeAcl);
  Resolve(advapi32, "GetAce", &t.getAce);
  Resolve(advapi32, "AddAce", &t.addAce);
  Resolve(advapi32, "AddAccessAllowedAce", &t.addAccessAllowedAce);
  Resolve(advapi32, "OpenProcessToken", &t.openProcessToken);
  Resolve(advapi32, "ImpersonateLoggedOnUser", &t.impersonateLoggedOnUser);
  Resolve(advapi32, "RevertToSelf", &t.revertToSelf);
  Resolve(user32, "GetUserObjectSecurity", &t.getUserObjectSecurity);
  Resolve(user32, "SetUserObjectSecurity", &t.setUserObjectSecurity);
  Resolve(user32, "OpenWindowStationW", &t.openWindowStation);
  Resolve(user32, "CloseWindowStation", &t.closeWindowStation);
  Resolve(user32, "OpenDesktopW", &t.openDesktop);
  Resolve(user32, "CloseDesktop", &t.closeDesktop);
  Resolve(user32, "GetProcessWindowStation", &t.getProcessWindowStation);
  Resolve(user32, "SetProcessWindowStation", &t.setProcessWindowStation);
  return t;
}

const SecurityApiTable& ProcessSecurityApiTable() {
  // Made on first use, by whichever thread comes first, without a lock (the
  // programs run on systems without one-time initialisation): a thread that
  // loses the race to publish frees its own copy. The published one stays,
  // with its modules loaded, for the life of the process, since any thread
  // may be using the table until the end.
  PVOID volatile* slot = reinterpret_cast<PVOID volatile*>(&g_processModules);
  if (PVOID published = InterlockedCompareExchangePointer(slot, nullptr, nullptr))
    return static_cast<ProcessSecurityModules*>(published)->table;
  auto* made = new (std::nothrow) ProcessSecurityModules();
  if (made == nullptr) return kNoSecurityApi;
  if (PVOID published = InterlockedCompareExchangePointer(slot, made, nullptr)) {
    if (made->user32 != nullptr) FreeLibrary(made->user32);
    if (made->advapi32 != nullptr) FreeLibrary(made->advapi32);
    delete made;
    return static_cast<ProcessSecurityModules*>(published)->table;
  }
  return made->table;
}

}  // namespace sfx
