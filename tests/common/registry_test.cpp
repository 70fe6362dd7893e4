/*
 * Exercises the registry helpers on the live registry. The tests change it through
 * CreateRegistryKeyPath, SetRegistryString and DeleteRegistryValue, then read the outcome back
 * with plain Win32 calls, so that a mistake in a helper is not repeated by its check. The helpers
 * take one path whose last level is the value name, while ReadValue takes key and name apart.
 */
#include "common/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/unique_handle.h"

namespace sfx {
namespace {

// Each test works below its own key under HKEY_CURRENT_USER, opened as the
// root that the helpers receive, and removes it afterwards.
class RegistryTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on an open
  // root.
  void SetUp() override {
    // Process id and tick count keep concurrent test processes apart. Two tests of one process may
    // start within the same tick and share a path, so TearDown has to leave nothing behind.
    path_ = L"Software\\SfxDesktopTests\\registry-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount());
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    root_.reset(key);
  }
  void TearDown() override {
    // Closed before the deletions, because a deleted key lingers until its last handle is closed.
    root_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\SfxDesktopTests");  // only once empty
  }

  HKEY root() const { return root_.get(); }
  bool KeyExists(const std::wstring& path) const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root(), path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  // RegCreateKeyW also creates missing levels in between, so one call sets up P\Q\R. A failed
  // ASSERT leaves only this helper, not the test that called it.
  void MakeKey(const std::wstring& path) const {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(root(), path.c_str(), &key));
    RegCloseKey(key);
  }
  struct Value {
    bool exists = false;
    DWORD type = 0;
    std::vector<BYTE> data;
  };
  Value ReadValue(const std::wstring& key, const std::wstring& name) const {
    Value v;
    DWORD size = 0;
    // The first call has no buffer and only learns the size; a missing key or value ends here with
    // exists still false. RRF_NOEXPAND is there because RRF_RT_ANY would otherwise expand
    // REG_EXPAND_SZ data.
    if (RegGetValueW(root(), key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &v.type, nullptr,
                     &size) != ERROR_SUCCESS) {
      return v;
    }
    v.data.resize(size);
    v.exists = RegGetValueW(root(), key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &v.type,
                            v.data.data(), &size) == ERROR_SUCCESS;
    // The size asked for in advance may allow for an extra terminator; the second call reports the
    // bytes really copied, which an exact comparison needs.
    v.data.resize(size);
    return v;
  }
  // The terminator counts as data: "yes" gives (3 + 1) * 2 = 8 bytes.
  static std::vector<BYTE> Sz(const std::wstring& text) {
    const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(p, p + (text.size() + 1) * sizeof(wchar_t));
  }

  std::wstring path_;
  UniqueRegKey root_;
};

TEST_F(RegistryTest, CreateKeyPathCreatesEveryMissingLevel) {
  static const struct {
    std::vector<std::wstring> existing;
    std::wstring path;
  } kCases[] = {
      {{L"A"}, L"A\\B\\C"},
      {{}, L"X\\Y\\Z"},
      {{L"P\\Q\\R"}, L"P\\Q\\R"},  // all there: nothing to do
      {{L"M"}, L"M\\N"},
      {{}, L"Single"},
  };
  // The rows share one root and nothing is removed between them, so each starts at a first level
  // of its own.
  for (const auto& c : kCases) {
    for (const auto& k : c.existing) MakeKey(k);
    CreateRegistryKeyPath(root(), c.path);
    EXPECT_TRUE(KeyExists(c.path)) << c.path;
  }
}

TEST_F(RegistryTest, CreateKeyPathLeavesExistingValuesAlone) {
  MakeKey(L"A\\B");
  SetRegistryString(root(), L"A\\B\\Kept", L"yes");
  CreateRegistryKeyPath(root(), L"A\\B");
  CreateRegistryKeyPath(root(), L"A\\B\\C");
  EXPECT_EQ(Sz(L"yes"), ReadValue(L"A\\B", L"Kept").data);
}

TEST_F(RegistryTest, SetStringWritesNulTerminatedRegSz) {
  static const struct {
    std::wstring valuePath;
    std::wstring text;
    std::wstring key;
    std::wstring name;
  } kCases[] = {
      {L"SOFTWARE\\Run\\DeleteUnpacked", L"cmd.exe /C  RD /S /Q \"C:\\t\"", L"SOFTWARE\\Run",
       L"DeleteUnpacked"},
      {L"InRoot", L"value of the root key itself", L"", L"InRoot"},
      {L"Empty\\Text", L"", L"Empty", L"Text"},
      {L"Deep\\Er\\Still\\V", L"\u00e4\u4e2d", L"Deep\\Er\\Still", L"V"},
  };
  // The path splits at its last backslash. InRoot has none, so its key is empty and the value
  // lands in the root itself; Deep\Er\Still\V needs three new keys first.
  for (const auto& c : kCases) {
    SetRegistryString(root(), c.valuePath, c.text);
    Value v = ReadValue(c.key, c.name);
    ASSERT_TRUE(v.exists) << c.valuePath;
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), v.type) << c.valuePath;
    EXPECT_EQ(Sz(c.text), v.data) << c.valuePath;  // empty text: the 2-byte terminator alone
  }
}

TEST_F(RegistryTest, SetStringTwiceKeepsTheSecondText) {
  SetRegistryString(root(), L"K\\V", L"first, longer text");
  // The second text is shorter, 14 bytes against 38, so leftovers of the first would show up in
  // the comparison.
  SetRegistryString(root(), L"K\\V", L"second");
  EXPECT_EQ(Sz(L"second"), ReadValue(L"K", L"V").data);
}

TEST_F(RegistryTest, DeleteValueRemovesOnlyThatValueAndKeepsTheKey) {
  SetRegistryString(root(), L"K\\Gone", L"x");
  SetRegistryString(root(), L"K\\Other", L"y");
  DeleteRegistryValue(root(), L"K\\Gone");
  EXPECT_FALSE(ReadValue(L"K", L"Gone").exists);
  EXPECT_EQ(Sz(L"y"), ReadValue(L"K", L"Other").data);

  DeleteRegistryValue(root(), L"K\\Other");
  EXPECT_TRUE(KeyExists(L"K"));  // left empty, still there
}

TEST_F(RegistryTest, DeleteOfMissingValueOrBelowMissingKeyChangesNothing) {
  SetRegistryString(root(), L"K\\Stay", L"z");
  DeleteRegistryValue(root(), L"K\\NotThere");
  DeleteRegistryValue(root(), L"NoKey\\Deeper\\V");
  EXPECT_EQ(Sz(L"z"), ReadValue(L"K", L"Stay").data);
  // Deleting must not create the levels it fails to find.
  EXPECT_FALSE(KeyExists(L"NoKey"));
}

TEST_F(RegistryTest, RootThatRefusesEveryOpenEndsQuietly) {
  // A deleted key still has a handle but opens nothing below it, not even
  // itself: the climb towards the root must stop instead of recursing on.
  MakeKey(L"Doomed");
  HKEY doomed = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(root(), L"Doomed", 0, KEY_ALL_ACCESS, &doomed));
  UniqueRegKey owner(doomed);
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(root(), L"Doomed"));
  HKEY probe = nullptr;
  // Confirms the precondition: without a handle that refuses even itself, the calls below would
  // prove nothing.
  ASSERT_NE(ERROR_SUCCESS, RegOpenKeyExW(doomed, L"", 0, KEY_WRITE, &probe));

  CreateRegistryKeyPath(doomed, L"A\\B\\C");
  SetRegistryString(doomed, L"A\\V", L"x");
  // With no backslash in the path, the value is aimed at the deleted key itself, not at a key
  // below it.
  SetRegistryString(doomed, L"V", L"x");
  DeleteRegistryValue(doomed, L"A\\V");
  EXPECT_FALSE(KeyExists(L"Doomed"));
}

}  // namespace
}  // namespace sfx
