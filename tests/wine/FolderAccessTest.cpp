// The program folder's access list against Windows' own security functions: the installer's
// protection of a new and an existing folder, and the check before a run with the operator's
// stored password, on folders made with and without other accounts' rights.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../core/TestFolder.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/FolderAccess.h"

namespace kestrova {
namespace {

using test::TestFolder;

constexpr const wchar_t* kUsers = L"S-1-5-32-545";
constexpr const wchar_t* kAuthenticatedUsers = L"S-1-5-11";

std::wstring wide(const std::string& path) {
    return toPath(path).wstring();
}

std::wstring currentUserSid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    BYTE buffer[256];
    DWORD size = sizeof buffer;
    GetTokenInformation(token, TokenUser, buffer, size, &size);
    CloseHandle(token);
    LPWSTR text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
    std::wstring out(text);
    LocalFree(text);
    return out;
}

// Gives `path` the access list of an SDDL text, as an administrator's tools would.
void setAccess(const std::string& path, const std::wstring& sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    std::wstring name = wide(path);
    const DWORD error =
        SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    ASSERT_EQ(error, ERROR_SUCCESS) << path;
}

void setOwner(const std::string& path, const wchar_t* sidText) {
    PSID sid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(sidText, &sid));
    std::wstring name = wide(path);
    const DWORD error = SetNamedSecurityInfoW(
        name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, sid, nullptr, nullptr, nullptr);
    LocalFree(sid);
    ASSERT_EQ(error, ERROR_SUCCESS) << path;
}

// The folder's access list as SDDL, and whether it is cut from what lies above it.
std::wstring accessOf(const std::string& path, bool& isProtected) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    std::wstring name = wide(path);
    EXPECT_EQ(GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &dacl, nullptr, &descriptor),
              ERROR_SUCCESS);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    isProtected = (control & SE_DACL_PROTECTED) != 0;
    LPWSTR text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &text, nullptr);
    std::wstring out(text ? text : L"");
    LocalFree(text);
    LocalFree(descriptor);
    return out;
}

void touch(const std::string& path) {
    std::ofstream(toPath(path), std::ios::binary) << "MZ";
}

std::string accounts(const std::vector<OtherWriter>& writers) {
    std::string out;
    for (const OtherWriter& w : writers) out += w.path + " | " + w.account + " | " + w.what + "\n";
    return out;
}

// Full control for the current account, SYSTEM and Administrators, and what else `extra` adds.
std::wstring ownAccess(const std::wstring& extra = L"") {
    return L"D:P(A;OICI;FA;;;" + currentUserSid() + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)" + extra;
}

TEST(ProgramFolderAccess, ANewFolderGetsOnlyTheOperatorSystemAndAdministrators) {
    TestFolder base;
    const std::string folder = base.file("Yeni/Kestrova");
    std::string why;
    ASSERT_EQ(protectProgramFolder(folder, why), FolderProtection::Protected) << why;
    bool isProtected = false;
    const std::wstring access = accessOf(folder, isProtected);
    EXPECT_TRUE(isProtected) << "inherits from the folder above";
    for (const std::wstring& sid : {currentUserSid(), std::wstring(L"SY"), std::wstring(L"BA")})
        EXPECT_NE(access.find(L";FA;;;" + sid + L")"), std::wstring::npos);
    EXPECT_EQ(std::count(access.begin(), access.end(), L'('), 3);
    touch(folder + "\\kestrova-otomatik.exe");
    EXPECT_EQ(accounts(otherWritersOfProgramFolder(folder)), "");
    EXPECT_NO_THROW(requireOnlyOurs(folder, "Reddedildi."));
}

// An existing folder that inherited Modify for every signed-in account (as a folder made in C:\
// does) is cut from it, and so are the programs already in it.
TEST(ProgramFolderAccess, AnExistingFolderOfTheOperatorLosesWhatItInherited) {
    TestFolder base;
    const std::string folder = base.file("Kestrova");
    std::filesystem::create_directories(toPath(folder));
    setAccess(folder, ownAccess(std::wstring(L"(A;OICI;0x1301bf;;;") + kAuthenticatedUsers + L")"));
    touch(folder + "\\kestrova.exe");
    const std::string before = accounts(otherWritersOfProgramFolder(folder));
    EXPECT_NE(before.find(folder + " |"), std::string::npos) << before;
    EXPECT_NE(before.find("kestrova.exe |"), std::string::npos) << before;
    std::string why;
    ASSERT_EQ(protectProgramFolder(folder, why), FolderProtection::Protected) << why;
    EXPECT_EQ(accounts(otherWriters(folder)), "");
    EXPECT_EQ(accounts(otherWritersOfProgramFolder(folder)), "");
}

TEST(ProgramFolderAccess, AFolderThatAnotherAccountOwnsIsRefused) {
    TestFolder base;
    const std::string folder = base.file("Baskasinin");
    std::filesystem::create_directories(toPath(folder));
    setOwner(folder, kUsers);
    std::string why;
    EXPECT_EQ(protectProgramFolder(folder, why), FolderProtection::OtherOwner);
    EXPECT_NE(why.find("başka bir hesap"), std::string::npos) << why;
    EXPECT_NE(why.find("Users"), std::string::npos) << why;
    EXPECT_NE(accounts(otherWriters(folder)).find("sahibi"), std::string::npos);
}

TEST(ProgramFolderAccess, AFileInPlaceOfTheFolderIsRefused) {
    TestFolder base;
    touch(base.file("Kestrova"));
    std::string why;
    EXPECT_EQ(protectProgramFolder(base.file("Kestrova"), why), FolderProtection::NotAFolder);
}

struct Grant {
    const char* name;
    const wchar_t* onFolder;  // an entry added to the folder's own list
    const char* file;         // a file in the folder
    const wchar_t* onFile;    // an entry added to the file's own list
    const char* flagged;      // the path that is named ("" none): "." the folder, or the file
};

constexpr Grant kGrants[] = {
    {"own_only", L"", "kestrova-otomatik.exe", L"", ""},
    {"users_may_add_files", L"(A;;0x2;;;BU)", "kestrova-otomatik.exe", L"", "."},
    {"everyone_may_delete_in_it", L"(A;;0x40;;;WD)", "kestrova-otomatik.exe", L"", "."},
    {"users_may_change_its_access_list", L"(A;;WD;;;BU)", "kestrova-otomatik.exe", L"", "."},
    {"read_and_run_for_users", L"(A;OICI;0x1200a9;;;BU)", "kestrova-otomatik.exe", L"", ""},
    {"inherit_only_for_creator_owner", L"(A;OICIIO;FA;;;CO)", "kestrova-otomatik.exe", L"", ""},
    {"a_program_users_may_write", L"", "kestrova-otomatik.exe", L"(A;;0x2;;;BU)", "file"},
    {"a_dll_everyone_may_replace", L"", "Yardimci.DLL", L"(A;;SD;;;WD)", "file"},
    {"a_data_file_users_may_write", L"", "Ayarlar.ini", L"(A;;FA;;;BU)", ""},
};

class ProgramFolderGrants : public testing::TestWithParam<Grant> {};

TEST_P(ProgramFolderGrants, OtherAccountsThatCanWriteAreNamed) {
    const Grant& grant = GetParam();
    TestFolder base;
    const std::string folder = base.file("Kestrova");
    std::filesystem::create_directories(toPath(folder));
    const std::string file = folder + "\\" + grant.file;
    touch(file);
    setAccess(folder, ownAccess(grant.onFolder));
    setAccess(file, ownAccess(grant.onFile));
    const std::string named = accounts(otherWritersOfProgramFolder(folder));
    const std::string flagged = grant.flagged;
    if (flagged.empty()) {
        EXPECT_EQ(named, "");
        EXPECT_NO_THROW(requireOnlyOurs(folder, "Reddedildi."));
        return;
    }
    const std::string path = flagged == "." ? folder : file;
    EXPECT_NE(named.find(path + " | "), std::string::npos) << named;
    try {
        requireOnlyOurs(folder, "Reddedildi.");
        ADD_FAILURE() << "not refused";
    } catch (const Error& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Reddedildi.", 0), 0u) << text;
        EXPECT_NE(text.find("'" + path + "'"), std::string::npos) << text;
        EXPECT_NE(text.find("Güvenlik"), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Grants, ProgramFolderGrants, testing::ValuesIn(kGrants),
                         [](const auto& info) { return std::string(info.param.name); });

// The folder that the installer made (wine_tests.sh, step product, names it in
// KESTROVA_INSTALLED_FOLDER): its own access list only, and nothing in it that another account
// can write.
TEST(ProgramFolderAccess, DISABLED_TheInstalledFolderIsOnlyTheOperators) {
    const char* installed = std::getenv("KESTROVA_INSTALLED_FOLDER");
    ASSERT_NE(installed, nullptr) << "KESTROVA_INSTALLED_FOLDER names the installed folder";
    bool isProtected = false;
    const std::wstring access = accessOf(installed, isProtected);
    EXPECT_TRUE(isProtected) << "inherits from C:\\";
    EXPECT_EQ(std::count(access.begin(), access.end(), L'('), 3);
    EXPECT_EQ(accounts(otherWritersOfProgramFolder(installed)), "");
    EXPECT_TRUE(
        std::filesystem::exists(toPath(std::string(installed) + "\\kestrova-otomatik.exe")));
}

}  // namespace
}  // namespace kestrova
