// The program folder's access list against Windows' own security functions: the installer's
// protection of a new and an existing folder, and the check before a run with the operator's
// stored password, on folders made with and without other accounts' rights.
//
// What Wine cannot show: it keeps a file's access list as its Unix mode (the owner's and
// everyone's rights, SYSTEM always), so an access list cut from the folder above, the
// Administrators' entry, a group's or another user's rights, an owner of another account and a
// junction in place of the folder are judged from Microsoft's documentation of the functions
// used (CreateDirectory with a security descriptor, SetSecurityInfo with
// PROTECTED_DACL_SECURITY_INFORMATION and its propagation to what is in the folder,
// GetSecurityInfo of the owner, FILE_FLAG_OPEN_REPARSE_POINT).
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../core/NamedCase.h"
#include "../core/TestFolder.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/FolderAccess.h"
#include "transfer/Schedule.h"
#include "transfer/ScheduledTask.h"

namespace kestrova {
namespace {

using test::PrintTo;
using test::TestFolder;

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

// The access list of `path` as SDDL.
std::wstring accessOf(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    std::wstring name = wide(path);
    EXPECT_EQ(GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &dacl, nullptr, &descriptor),
              ERROR_SUCCESS);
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

TEST(ProgramFolderAccess, ANewFolderGetsFullControlForTheOperatorAndNoOtherWriter) {
    TestFolder base;
    const std::string folder = base.file("Yeni/Kestrova");
    std::string why;
    ASSERT_EQ(protectProgramFolder(folder, why), FolderProtection::Protected) << why;
    const std::wstring access = accessOf(folder);
    EXPECT_NE(access.find(L"(A;OICI;FA;;;" + currentUserSid() + L")"), std::wstring::npos);
    touch(folder + "\\kestrova-otomatik.exe");
    EXPECT_EQ(accounts(otherWritersOfProgramFolder(folder)), "");
    EXPECT_NO_THROW(requireOnlyOurs(folder, "Reddedildi."));
}

// An existing folder of the operator's that every account may write is cut from that.
TEST(ProgramFolderAccess, AnExistingFolderLosesOtherAccountsRights) {
    TestFolder base;
    const std::string folder = base.file("Kestrova");
    std::filesystem::create_directories(toPath(folder));
    setAccess(folder, ownAccess(L"(A;OICI;0x1301bf;;;WD)"));
    EXPECT_NE(accounts(otherWriters(folder)).find(folder + " | "), std::string::npos);
    std::string why;
    ASSERT_EQ(protectProgramFolder(folder, why), FolderProtection::Protected) << why;
    EXPECT_EQ(accounts(otherWriters(folder)), "");
}

TEST(ProgramFolderAccess, AFileInPlaceOfTheFolderIsRefused) {
    TestFolder base;
    touch(base.file("Kestrova"));
    std::string why;
    EXPECT_EQ(protectProgramFolder(base.file("Kestrova"), why), FolderProtection::NotAFolder);
    EXPECT_NE(why.find("klasör değil"), std::string::npos) << why;
}

// Entries of Everyone (Wine keeps a file's access list as its Unix mode, which holds the owner's
// and everyone's rights only; what a group or another user may do, an owner of another account
// and a junction are shown on Windows itself).
struct Grant {
    const char* name;
    const wchar_t* onFolder;  // an entry added to the folder's own list
    const char* file;         // a file in the folder
    const wchar_t* onFile;    // an entry added to the file's own list
    const char* flagged;      // the path named: "" none, "." the folder, "file" the file
};

constexpr Grant kGrants[] = {
    {"own_only", L"", "kestrova-otomatik.exe", L"", ""},
    {"everyone_may_add_files", L"(A;;0x2;;;WD)", "kestrova-otomatik.exe", L"", "."},
    {"read_and_run_for_everyone", L"(A;OICI;0x1200a9;;;WD)", "kestrova-otomatik.exe",
     L"(A;;0x1200a9;;;WD)", ""},
    {"a_program_everyone_may_write", L"", "kestrova-otomatik.exe", L"(A;;0x2;;;WD)", "file"},
    {"a_dll_everyone_may_write", L"", "Yardimci.DLL", L"(A;;0x2;;;WD)", "file"},
    {"a_data_file_everyone_may_write", L"", "Ayarlar.ini", L"(A;;0x2;;;WD)", ""},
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
    EXPECT_NE(named.find(path + " | Everyone | yazabilir"), std::string::npos) << named;
    try {
        requireOnlyOurs(folder, "Reddedildi.");
        ADD_FAILURE() << "not refused";
    } catch (const Error& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Reddedildi.", 0), 0u) << text;
        EXPECT_NE(text.find("'" + path + "': Everyone yazabilir"), std::string::npos) << text;
        EXPECT_NE(text.find("Güvenlik"), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Grants, ProgramFolderGrants, testing::ValuesIn(kGrants),
                         [](const auto& info) { return std::string(info.param.name); });

// A task with the operator's password is not registered for a program folder that every account
// may write; without the password (it then runs only in the operator's session) it is.
TEST(ProgramFolderAccess, NoPasswordTaskForAFolderOthersMayWrite) {
    TestFolder folder;
    const ProgramContext context(folder.path());
    setAccess(folder.path().substr(0, folder.path().size() - 1),
              ownAccess(L"(A;OICI;0x1301bf;;;WD)"));
    TransferSchedule daily;
    daily.enabled = true;
    removeSchedule(context);
    try {
        installSchedule(context, daily, SecretText("parola"));
        ADD_FAILURE() << "registered with the password";
    } catch (const Error& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Otomatik aktarım Windows parolanızla kaydedilmedi.", 0), 0u) << text;
        EXPECT_NE(text.find("Everyone yazabilir"), std::string::npos) << text;
    }
    EXPECT_FALSE(readScheduledTask(scheduledTaskName(context)).has_value());
    installSchedule(context, daily, std::nullopt);
    EXPECT_TRUE(readScheduledTask(scheduledTaskName(context)).has_value());
    removeSchedule(context);
}

// The folder that the installer made (wine_tests.sh, step product, names it in
// KESTROVA_INSTALLED_FOLDER): its own access list only, and nothing in it that another account
// can write.
TEST(ProgramFolderAccess, DISABLED_TheInstalledFolderIsOnlyTheOperators) {
    const char* installed = std::getenv("KESTROVA_INSTALLED_FOLDER");
    ASSERT_NE(installed, nullptr) << "KESTROVA_INSTALLED_FOLDER names the installed folder";
    const std::wstring access = accessOf(installed);
    EXPECT_NE(access.find(L"(A;OICI;FA;;;" + currentUserSid() + L")"), std::wstring::npos);
    EXPECT_EQ(accounts(otherWritersOfProgramFolder(installed)), "");
    EXPECT_TRUE(
        std::filesystem::exists(toPath(std::string(installed) + "\\kestrova-otomatik.exe")));
}

}  // namespace
}  // namespace kestrova
