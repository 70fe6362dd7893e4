#include "desktop/security_api_table.h"

#include "common/unique_handle.h"

namespace sfx {

namespace {

template <typename Fn>
void Resolve(HMODULE module, const char* name, Fn* entry) {
  if (module == nullptr) return;
  // Through the generic function type, which the compiler accepts as the
  // neutral point between unrelated function pointer types.
  *entry = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Owns the two modules for the life of the process.
class ProcessSecurityModules {
 public:
  ProcessSecurityModules() {
    advapi32_.reset(LoadLibraryW(L"advapi32.dll"));
    if (advapi32_) user32_.reset(LoadLibraryW(L"user32.dll"));
    table_ = ResolveSecurityApi(advapi32_.get(), user32_.get());
  }
  ~ProcessSecurityModules() {
    advapi32_.reset();  // in this order, as they were loaded
    user32_.reset();
  }
  ProcessSecurityModules(const ProcessSecurityModules&) = delete;
  ProcessSecurityModules& operator=(const ProcessSecurityModules&) = delete;

  const SecurityApiTable& table() const { return table_; }

 private:
  UniqueModule advapi32_;
  UniqueModule user32_;
  SecurityApiTable table_;
};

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
  // Built on first use so that no static initialiser can see it half made;
  // the reference below makes that first use happen during static
  // initialisation, before the program's entry function and any second
  // thread, so the guard needs no lock (this file is built with
  // -fno-threadsafe-statics, which keeps the thread layer out).
  static const ProcessSecurityModules modules;
  return modules.table();
}

namespace {
[[maybe_unused]] const SecurityApiTable& g_loadedAtStartUp = ProcessSecurityApiTable();
}  // namespace

}  // namespace sfx
