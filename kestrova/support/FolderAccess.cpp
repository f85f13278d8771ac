// Access lists of the program folder (Windows). An allowing entry counts when it applies to the
// object itself (not inherit-only) and grants any right that changes what runs: writing or
// appending (a folder: adding files or folders), deleting it or what is in it, changing its access
// list or owner. Denying entries are not subtracted, so a folder is never judged safer than it
// is. The owner can always change the access list, so an owner other than the trusted accounts
// counts as a writer.
#include "support/FolderAccess.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>
#endif

#include <filesystem>

#include "support/Error.h"
#include "support/Files.h"

namespace kestrova {
namespace {

// Both texts end a line of writerList, after the account's name and a space. kYazabilir marks an
// account that an access entry lets write, kSahibi one that owns the object.
constexpr const char* kYazabilir = "yazabilir";
constexpr const char* kSahibi = "klasörün ya da dosyanın sahibi";

// One line for each writer, each begun by a line break so that the list can follow a sentence
// directly: "\n- 'D:\Apps': PC\misafir yazabilir". An entry without an account, as for a junction,
// shows its `what` alone.
std::string writerList(const std::vector<OtherWriter>& writers) {
    std::string list;
    for (const OtherWriter& w : writers)
        list += "\n- '" + w.path + "': " + (w.account.empty() ? w.what : w.account + " " + w.what);
    return list;
}

#ifdef _WIN32

std::string utf8(const std::wstring& text) {
    return fromPath(std::filesystem::path(text));
}

std::string windowsReason(DWORD error) {
    return "Windows hata kodu " + std::to_string(error);
}

// The text form is what trusted() compares. A SID that cannot be converted gives "?", which
// matches no entry of kTrustedSids.
std::wstring sidText(PSID sid) {
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return L"?";
    std::wstring out(text);
    ::LocalFree(text);
    return out;
}

// The current account's SID, in the buffer of its token information.
std::vector<BYTE> currentUser() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        throw Error("Kullanıcı hesabı okunamadı: " + windowsReason(::GetLastError()));
    // Asked twice: the first call has no buffer and only reports the needed size, the second fills
    // a buffer of that size.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    const BOOL ok = ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    // Kept before CloseHandle, which may overwrite the thread's last error.
    const DWORD error = ::GetLastError();
    ::CloseHandle(token);
    if (!ok) throw Error("Kullanıcı hesabı okunamadı: " + windowsReason(error));
    return buffer;
}

// The returned pointer leads into the vector's own storage, so the vector must outlive it. Moving
// the vector keeps the pointer good; a copy's `User.Sid` would still point into the original.
PSID sidOf(std::vector<BYTE>& tokenUser) {
    return reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid;
}

// SYSTEM, Administrators, TrustedInstaller; OWNER RIGHTS (whoever owns it: the owner is judged
// on its own); CREATOR OWNER and CREATOR GROUP, which stand for someone only in what is made
// later and grant nothing on the object itself.
constexpr const wchar_t* kTrustedSids[] = {
    L"S-1-5-18", L"S-1-5-32-544", L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
    L"S-1-3-4",  L"S-1-3-0",      L"S-1-3-1",
};

// `me` is the current account's SID as text, made once by the caller so that a loop over entries
// does not open the process token again.
bool trusted(PSID sid, const std::wstring& me) {
    const std::wstring text = sidText(sid);
    if (text == me) return true;
    for (const wchar_t* t : kTrustedSids)
        if (text == t) return true;
    return false;
}

// "domain\name", or the name alone when the domain is empty, as it is for Everyone. When the
// lookup finds no name, as for a deleted account, the SID's text stands in, so a writer is still
// reported.
std::string accountName(PSID sid) {
    wchar_t name[256], domain[256];
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use;
    if (::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        return utf8(domain[0] ? std::wstring(domain) + L"\\" + name : std::wstring(name));
    return utf8(sidText(sid));
}

// One shared bit is enough to count. A read-and-execute entry (0x1200A9) shares none with this
// mask; a modify entry (0x1301BF) shares writing, appending and DELETE. On a folder the bits of
// FILE_WRITE_DATA and FILE_APPEND_DATA mean adding files and adding subfolders.
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE |
                               WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Keeps one entry for a path and account, the first one given. An account with several allowing
// entries is listed once, and an owner added before the entries are read keeps the owner's
// wording.
void addWriter(std::vector<OtherWriter>& out, OtherWriter writer) {
    for (const OtherWriter& w : out)
        if (w.path == writer.path && w.account == writer.account) return;
    out.push_back(std::move(writer));
}

// Frees a descriptor that Windows allocated with LocalAlloc. Owner and list pointers handed out
// with it lie inside it, so it must live as long as they are used.
struct LocalMemory {
    PSECURITY_DESCRIPTOR p = nullptr;
    ~LocalMemory() {
        if (p) ::LocalFree(p);
    }
};

// The full-control access list of a program folder: the current account, SYSTEM and
// Administrators, each inherited by folders and files below.
class ProgramFolderAcl {
  public:
    // Builds the list from nothing (no old list is passed), so it holds entries for these accounts
    // only. Throws Error when the token cannot be read or the list cannot be built.
    ProgramFolderAcl() : user_(currentUser()) {
        DWORD size = SECURITY_MAX_SID_SIZE;
        ::CreateWellKnownSid(WinLocalSystemSid, nullptr, system_, &size);
        // Set again because the call before wrote the length it used into `size`.
        size = SECURITY_MAX_SID_SIZE;
        ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins_, &size);
        EXPLICIT_ACCESSW entries[3] = {};
        PSID sids[3] = {sidOf(user_), system_, admins_};
        for (int i = 0; i < 3; ++i) {
            entries[i].grfAccessPermissions = FILE_ALL_ACCESS;
            entries[i].grfAccessMode = SET_ACCESS;
            entries[i].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
            entries[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
            entries[i].Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
            // With TRUSTEE_IS_SID this field carries a SID pointer, not text. SetEntriesInAclW
            // copies the SIDs into the new list, so `entries` and `sids` need not outlive the
            // call.
            entries[i].Trustee.ptstrName = static_cast<LPWSTR>(sids[i]);
        }
        if (const DWORD error = ::SetEntriesInAclW(3, entries, nullptr, &acl_))
            throw Error("Erişim listesi oluşturulamadı: " + windowsReason(error));
    }
    ~ProgramFolderAcl() {
        if (acl_) ::LocalFree(acl_);
    }
    // A copy would free `acl_` a second time, and its `user_` would hold a SID pointer into the
    // original's buffer.
    ProgramFolderAcl(const ProgramFolderAcl&) = delete;
    ProgramFolderAcl& operator=(const ProgramFolderAcl&) = delete;

    // Stays owned by this object: valid only while it lives, and not to be freed by the caller.
    PACL acl() const { return acl_; }
    std::wstring me() { return sidText(sidOf(user_)); }

  private:
    std::vector<BYTE> user_;
    BYTE system_[SECURITY_MAX_SID_SIZE] = {};
    BYTE admins_[SECURITY_MAX_SID_SIZE] = {};
    PACL acl_ = nullptr;
};

struct Handle {
    // CreateFileW reports failure by INVALID_HANDLE_VALUE, not by null, so this is the empty
    // state.
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};

// Opens the folder itself (never what a junction points at); without delete sharing, so that it
// cannot be renamed or removed while the handle is open.
HANDLE openFolder(const std::wstring& path, DWORD access) {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    // FILE_FLAG_OPEN_REPARSE_POINT makes the handle stand for the junction itself, so that
    // protectProgramFolder can recognise one.
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
}

// Only A to Z are lowered, which is enough for the two extensions compared: "Kur.EXE" counts, and
// the result does not depend on the locale.
bool isProgramFile(const std::filesystem::path& path) {
    std::string ext = fromPath(path.extension());
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".exe" || ext == ".dll";
}

#endif

// Takes off every separator at the end but keeps a root whole: "D:\Apps\\" becomes "D:\Apps",
// while "C:\" stays, since "C:" would mean the current folder of that drive. A lone "/" stays too.
std::string withoutTrailingSeparator(std::string path) {
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') &&
           path[path.size() - 2] != ':')
        path.pop_back();
    return path;
}

}  // namespace

#ifdef _WIN32

std::vector<OtherWriter> otherWriters(const std::string& path) {
    const std::wstring wide = toPath(path).wstring();
    // A missing path has no writers to report and is no error.
    if (::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
    PSID owner = nullptr;
    PACL dacl = nullptr;
    LocalMemory descriptor;
    const DWORD error = ::GetNamedSecurityInfoW(
        wide.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &owner, nullptr, &dacl, nullptr, &descriptor.p);
    if (error != ERROR_SUCCESS)
        throw Error("'" + path + "' erişim listesi okunamadı: " + windowsReason(error));
    std::vector<BYTE> user = currentUser();
    const std::wstring me = sidText(sidOf(user));
    std::vector<OtherWriter> out;
    // Judged before the entries, so that addWriter keeps the owner's wording if the same account
    // also has an allowing entry.
    if (owner && !trusted(owner, me)) addWriter(out, {path, accountName(owner), kSahibi});
    // No list is not the same as an empty one: an empty list grants nothing, and the loop below
    // then adds no one.
    if (!dacl) {  // no access list: everyone may do everything
        addWriter(out, {path, "Everyone", kYazabilir});
        return out;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE &&
            header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            continue;
        // A callback entry has its mask and SID at the same places as a plain one, so one cast
        // serves both. Its condition is not evaluated: it counts as if it held.
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // The SID is stored in the entry itself from this field on; the pointer leads into
        // `descriptor`.
        PSID sid = &allowed->SidStart;
        if ((allowed->Mask & kWriteRights) != 0 && !trusted(sid, me))
            addWriter(out, {path, accountName(sid), kYazabilir});
    }
    return out;
}

// Judges the folder, then each .exe and .dll directly in it, since a file may have an owner or
// entries that the folder lacks. Subfolders are not entered. Throws Error when an access list
// cannot be read.
std::vector<OtherWriter> otherWritersOfProgramFolder(const std::string& folder) {
    const std::string path = withoutTrailingSeparator(folder);
    const DWORD attributes = ::GetFileAttributesW(toPath(path).wstring().c_str());
    // A link is answered at once, without judging any access list. The empty account makes
    // writerList print the explanation alone.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return {{path, "",
                 "bir klasör değil, başka bir yere bağlantı (junction): gösterdiği yer "
                 "değiştirilebilir"}};
    std::vector<OtherWriter> out = otherWriters(path);
    std::vector<std::string> names;
    fileSystem().list(path, names);  // a folder that cannot be read has no programs to judge
    for (const std::string& name : names) {
        const std::filesystem::path program = toPath(path) / toPath(name);
        if (!isProgramFile(program)) continue;
        for (OtherWriter& w : otherWriters(fromPath(program))) out.push_back(std::move(w));
    }
    return out;
}

// Creates the folder with its access list already on it, or, when it exists, checks what it is and
// who owns it before replacing the list. An Error does not leave this method: it becomes Failed.
// `why` is set for every result except Protected, which leaves it as it was.
FolderProtection protectProgramFolder(const std::string& folder, std::string& why) {
    const std::string path = withoutTrailingSeparator(folder);
    const std::wstring wide = toPath(path).wstring();
    try {
        ProgramFolderAcl acl;
        std::error_code ec;
        // Folders above get ordinary inherited access, not this list. The error is not looked at
        // because a missing parent makes CreateDirectoryW fail below. `path` must have lost its
        // trailing separator: the parent of "D:\Apps\" is "D:\Apps", which would be created here
        // without the list.
        std::filesystem::create_directories(toPath(path).parent_path(), ec);
        SECURITY_DESCRIPTOR descriptor;
        ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        ::SetSecurityDescriptorDacl(&descriptor, TRUE, acl.acl(), FALSE);
        ::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        // Passing the list at creation leaves no moment at which the folder exists with inherited
        // entries. SE_DACL_PROTECTED keeps the parent's inheritable entries out.
        SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
        if (::CreateDirectoryW(wide.c_str(), &attributes)) return FolderProtection::Protected;
        // The same code comes back when a file has this name, hence the check for a folder further
        // down.
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            why = "'" + path + "' klasörü oluşturulamadı: " + windowsReason(::GetLastError());
            return FolderProtection::Failed;
        }
        // An existing folder: judged and changed through handles that keep it in place.
        Handle look;
        look.h = openFolder(wide, READ_CONTROL | FILE_READ_ATTRIBUTES);
        if (look.h == INVALID_HANDLE_VALUE) {
            why = "'" + path + "' açılamadı: " + windowsReason(::GetLastError());
            return FolderProtection::Failed;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        ::GetFileInformationByHandle(look.h, &info);
        // Comes before the check for a folder because a junction carries the directory attribute
        // too and would pass that one.
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            why = "'" + path + "' bir klasör değil, başka bir yere bağlantı (junction)";
            return FolderProtection::ReparsePoint;
        }
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            why = "'" + path + "' bir dosya, klasör değil";
            return FolderProtection::NotAFolder;
        }
        PSID owner = nullptr;
        LocalMemory ownerDescriptor;
        DWORD error = ::GetSecurityInfo(look.h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                        nullptr, nullptr, nullptr, &ownerDescriptor.p);
        if (error != ERROR_SUCCESS) {
            why = "'" + path + "' klasörünün sahibi okunamadı: " + windowsReason(error);
            return FolderProtection::Failed;
        }
        // Another owner could change the list back at any time, so setting it would settle
        // nothing.
        if (owner && !trusted(owner, acl.me())) {
            why = "'" + path + "' klasörünü başka bir hesap oluşturmuş (sahibi " +
                  accountName(owner) + ")";
            return FolderProtection::OtherOwner;
        }
        Handle change;
        // WRITE_DAC is asked for only now: a folder whose list this account may not change still
        // gets the more exact answers above.
        change.h = openFolder(wide, READ_CONTROL | WRITE_DAC);
        // The two calls report differently: CreateFileW through GetLastError, SetSecurityInfo by
        // its return value. PROTECTED_DACL_SECURITY_INFORMATION cuts off inheritance from the
        // parent, as at creation.
        error =
            change.h == INVALID_HANDLE_VALUE
                ? ::GetLastError()
                : ::SetSecurityInfo(change.h, SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, acl.acl(), nullptr);
        if (error != ERROR_SUCCESS) {
            why =
                "'" + path + "' klasörünün erişim listesi değiştirilemedi: " + windowsReason(error);
            return FolderProtection::Failed;
        }
        return FolderProtection::Protected;
    } catch (const Error& e) {
        why = e.what();
        return FolderProtection::Failed;
    }
}

#else

// Access lists are judged on Windows only; the empty result here means nothing was looked at.
std::vector<OtherWriter> otherWriters(const std::string&) {
    return {};
}

std::vector<OtherWriter> otherWritersOfProgramFolder(const std::string&) {
    return {};
}

// Creates and changes nothing here: the result is Failed with the reason in `why`.
FolderProtection protectProgramFolder(const std::string& folder, std::string& why) {
    why =
        "'" + withoutTrailingSeparator(folder) + "': erişim listeleri yalnızca Windows'ta verilir";
    return FolderProtection::Failed;
}

#endif

// Returns quietly when otherWritersOfProgramFolder finds no one, which is every call elsewhere
// than on Windows. Otherwise throws Error: the caller's `refused` sentence first, then the writers
// and how to put the folder right. An Error from reading an access list goes on to the caller
// unchanged, without `refused`.
void requireOnlyOurs(const std::string& folder, const std::string& refused) {
    const std::vector<OtherWriter> writers = otherWritersOfProgramFolder(folder);
    if (writers.empty()) return;
    throw Error(refused +
                " Başka hesaplar bu klasördeki programları değiştirebilir; değiştirilen bir "
                "program sizin hesabınızla, oturum kapalıyken de çalışır:" +
                writerList(writers) +
                "\nKlasörün Özellikler > Güvenlik sekmesinde yazma iznini yalnızca sizin "
                "hesabınıza, SYSTEM'e ve Administrators'a bırakın ya da Kestrova'yı yeniden "
                "kurun (kurulum klasöre bu izinleri verir)");
}

}  // namespace kestrova
