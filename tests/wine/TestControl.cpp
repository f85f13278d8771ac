// A test control of our own, never shipped: an in-process COM server with the class identifier
// of the vendor's device-control component, answering every DispID of its dispatch interface
// from the simulated terminals, so that the COM path is tested against the same terminals as
// everything else. The simulator file is named by HKCU\Software\KestrovaTest\SimulatorFile,
// else by KESTROVA_SIMULATOR, else it is SanalCihazlar.json beside this DLL.
// Like many real controls it refuses calls until a container has called
// IPersistStreamInit::InitNew, and its registration deletes and rewrites its class key.
// HKCU\Software\KestrovaTest\TemplateShape makes ReadEnrollment hand back its template in
// another form: "i2", "ui1", "i8", "variant", "lbound1" (the same numbers), "short", "twodim",
// "bstr" (not a template). With HKCU\Software\KestrovaTest\OnlyInSurrogateOrHost = "1" it
// cannot be loaded into any process but the COM surrogate and the terminal host, as the vendor's
// 32-bit control loads only into those two on Windows (the 32-bit surrogate, the 32-bit host) and
// never into the 64-bit programs.

#include <oaidl.h>
#include <objbase.h>
#include <ocidl.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "device/SimulatedDevice.h"
#include "support/Environment.h"
#include "support/Error.h"

using namespace kestrova;

namespace {

const CLSID kClassId = {
    0x2894E36D, 0x6941, 0x48E0, {0xAB, 0xF9, 0x0D, 0x38, 0x24, 0x18, 0x84, 0xFB}};
// The same identifier as kClassId, in the form the registry uses. DllGetClassObject compares the
// binary one and registration writes this one, so the two must change together.
constexpr const wchar_t* kClassIdText = L"{2894E36D-6941-48E0-ABF9-0D38241884FB}";

// The handle of this DLL, set by DllMain. A null handle would make GetModuleFileNameW name the
// running program instead, and the folder and the registered path would be wrong.
HMODULE module = nullptr;
std::atomic<long> liveObjects{0};
// Counts the LockServer calls still open. Together with liveObjects, which Control's constructor
// and destructor keep, it decides whether DllCanUnloadNow lets the DLL go.
std::atomic<long> locks{0};

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    // With the length given as -1 the count includes the terminator, which the resize below takes
    // off again: for "ş" n is 3 and the result has 2 bytes.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

std::wstring wide(const std::string& text) {
    // An empty text needs no special case: n is 1 for the terminator alone, and the resize leaves
    // nothing.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

// The result keeps its closing separator, so a file name can be appended directly. If the path had
// no separator, find_last_of would give npos, npos + 1 wraps to 0, and the folder would be empty.
std::wstring moduleFolder() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// Gives an empty string when the key or the value is missing or the text does not fit the buffer,
// so callers cannot tell an unset value from an empty one. The registry is read at every call, so
// a test can change a setting between calls.
std::wstring testSetting(const wchar_t* name) {
    wchar_t value[1024];
    // The size is in bytes, not characters: 2048 for these 1024 wide characters.
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\KestrovaTest", name, RRF_RT_REG_SZ, nullptr,
                     value, &size) == ERROR_SUCCESS)
        return value;
    return {};
}

// Called from Control's constructor, so a changed setting reaches the next control created and not
// one that already exists.
std::string simulatorFile() {
    if (const std::wstring chosen = testSetting(L"SimulatorFile"); !chosen.empty())
        return utf8(chosen);
    if (const auto chosen = environmentVariable("KESTROVA_SIMULATOR")) return *chosen;
    return utf8(moduleFolder() + L"SanalCihazlar.json");
}

// Thrown when an argument is not of the type that the interface passes there, or when their
// number is not the operation's.
struct BadArgument {};
// Both are caught in Invoke, where BadArgument becomes DISP_E_TYPEMISMATCH and BadCount becomes
// DISP_E_BADPARAMCOUNT.
struct BadCount {};

// As strict as the vendor's control: integers are VT_I4 by value, outputs VT_I4 by reference,
// the IP address a BSTR by reference, the template a VARIANT by reference holding a
// one-dimensional VT_I4 array, ReadMark a VT_BOOL; nothing is converted.
class Arguments {
  public:
    // Keeps only the pointer, so an Arguments object must not outlive the Invoke call that made
    // it.
    explicit Arguments(DISPPARAMS* params) : params_(params) {}
    std::size_t count() const { return params_->cArgs; }
    void expect(std::size_t n) const {
        if (count() != n) throw BadCount{};
    }
    // COM passes the arguments in reverse order, while the indexes here follow the order of the
    // signature: with three arguments, at(0) is rgvarg[2] and at(2) is rgvarg[0].
    VARIANTARG& at(std::size_t i) {
        if (i >= count()) throw BadCount{};
        return params_->rgvarg[count() - 1 - i];
    }
    LONG in(std::size_t i) {
        VARIANTARG& v = at(i);
        if (v.vt != VT_I4) throw BadArgument{};
        return v.lVal;
    }
    // The reference leads into the caller's own variable, so assigning to it is what hands the
    // result back.
    LONG& out(std::size_t i) {
        VARIANTARG& v = at(i);
        if (v.vt != (VT_BYREF | VT_I4)) throw BadArgument{};
        return *v.plVal;
    }
    bool flag(std::size_t i) {
        VARIANTARG& v = at(i);
        if (v.vt != VT_BOOL) throw BadArgument{};
        return v.boolVal != VARIANT_FALSE;
    }
    std::string text(std::size_t i) {
        VARIANTARG& v = at(i);
        if (v.vt != (VT_BYREF | VT_BSTR)) throw BadArgument{};
        // A null BSTR is a valid empty string in COM and must not reach the std::wstring
        // constructor.
        return utf8(*v.pbstrVal ? *v.pbstrVal : L"");
    }
    // Returns the caller's own array, not a copy, so writeArray on it changes what the caller
    // sees. The outer type is tested first, because pvarVal means something only once it matches.
    SAFEARRAY* array(std::size_t i) {
        VARIANTARG& v = at(i);
        if (v.vt != (VT_BYREF | VT_VARIANT) || v.pvarVal->vt != (VT_ARRAY | VT_I4) ||
            !v.pvarVal->parray || SafeArrayGetDim(v.pvarVal->parray) != 1)
            throw BadArgument{};
        return v.pvarVal->parray;
    }

  private:
    DISPPARAMS* params_;
};

// How many arguments each operation takes; -1 for an unknown DispID.
int argumentCount(DISPID id) {
    // The counts include the outputs: DispID 14 takes the machine number and ten record fields, so
    // 11. DispID 3 is left out because its count depends on whether the property is read or set;
    // Invoke deals with it.
    switch (id) {
        case 52:
            return 0;
        case 13:
        case 36:
        case 29:
        case 25:
            return 1;
        case 22:
            return 2;
        case 50:
        case 19:
            return 3;
        case 51:
            return 4;
        case 28:
            return 5;
        case 30:
            return 6;
        case 6:
        case 8:
            return 7;
        case 24:
            return 8;
        case 14:
            return 11;
        default:
            return -1;
    }
}

// Starts from zeros, and SafeArrayGetElement writes nothing for an index outside the array's
// bounds, so such an element stays 0.
TemplateArray readArray(SAFEARRAY* array) {
    TemplateArray values{};
    for (LONG i = 0; i < kTemplateLength; ++i) SafeArrayGetElement(array, &i, &values[i]);
    return values;
}

void writeArray(SAFEARRAY* array, const TemplateArray& values) {
    for (LONG i = 0; i < kTemplateLength; ++i) {
        LONG value = values[static_cast<std::size_t>(i)];
        SafeArrayPutElement(array, &i, &value);
    }
}

// The template in the form that TemplateShape asks for, in place of the VT_I4 array.
void reshape(VARIANT& holder, const TemplateArray& values, const std::wstring& shape) {
    // The type stays VT_I4 for "lbound1", "short" and "twodim", which change only the bounds, and
    // for a shape that is not known.
    VARTYPE type = VT_I4;
    if (shape == L"i2") type = VT_I2;
    if (shape == L"ui1") type = VT_UI1;
    if (shape == L"i8") type = VT_I8;
    if (shape == L"variant") type = VT_VARIANT;
    if (shape == L"bstr") type = VT_BSTR;
    // The second bound counts only for "twodim"; otherwise SafeArrayCreate is told of one
    // dimension and ignores it.
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(kTemplateLength), shape == L"lbound1" ? 1 : 0},
                                {2, 0}};
    if (shape == L"short") bounds[0].cElements = kTemplateLength - 1;
    SAFEARRAY* array = SafeArrayCreate(type, shape == L"twodim" ? 2 : 1, bounds);
    for (LONG i = 0; i < static_cast<LONG>(bounds[0].cElements); ++i) {
        // The index is moved by the lower bound, so with "lbound1" values[0] goes to index 1. The
        // second index is used only for "twodim" and stays 0, leaving the other elements as
        // SafeArrayCreate cleared them.
        LONG index[2] = {i + bounds[0].lLbound, 0};
        VARIANT element;
        VariantInit(&element);
        element.vt = VT_I4;
        element.lVal = values[static_cast<std::size_t>(i)];
        if (type == VT_VARIANT) {
            // An array of VARIANT takes a pointer to the whole VARIANT, not to the number inside
            // it.
            SafeArrayPutElement(array, index, &element);
        } else if (type == VT_BSTR) {
            SafeArrayPutElement(array, index, SysAllocString(L"x"));
        } else {
            VariantChangeType(&element, &element, 0, type);
            // The members of the union share one address, so &element.llVal points at the
            // converted number whether it is one, two, four or eight bytes wide.
            SafeArrayPutElement(array, index, &element.llVal);
        }
    }
    // This destroys the array the holder had, so a SAFEARRAY pointer taken from it earlier must
    // not be used again. The new array then belongs to the holder, and the caller frees it with
    // the VARIANT.
    VariantClear(&holder);
    holder.vt = VT_ARRAY | type;
    holder.parray = array;
}

// Turns COM calls into calls on a SimulatedDevice. Both interfaces belong to one object with one
// reference count, and Invoke refuses to work until InitNew or Load has been called through the
// other interface.
class Control : public IDispatch, public IPersistStreamInit {
  public:
    // The count goes up only after device_ has been built. If its constructor throws, no
    // destructor of Control runs and the count stays right.
    Control() : device_(simulatorFile()) { ++liveObjects; }
    virtual ~Control() { --liveObjects; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        // IUnknown is answered with the IDispatch pointer every time, since COM compares IUnknown
        // pointers to tell whether two interfaces belong to one object.
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        if (iid == IID_IPersistStreamInit || iid == IID_IPersist) {
            *object = static_cast<IPersistStreamInit*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    // IPersistStreamInit: only InitNew matters here.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
        *id = kClassId;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    // Counts as initialization just as InitNew does; the stream is not read.
    HRESULT STDMETHODCALLTYPE Load(LPSTREAM) override {
        initialized_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(LPSTREAM, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override {
        size->QuadPart = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InitNew() override {
        initialized_ = true;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because the object, and references_ with it, is gone
        // after the delete.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        // Names are never resolved and no type information is offered, so a caller must already
        // know the DispIDs.
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT*) override {
        // Comes before any look at the arguments, so a container that skipped initialization gets
        // this error for every DispID, even an unknown one.
        if (!initialized_) return E_UNEXPECTED;
        Arguments a(params);
        try {
            // Setting ReadMark takes one argument and reading it none. For other DispIDs the
            // number is checked before the device is touched; an unknown one passes here and ends
            // in the default branch below.
            if (id == 3)  // ReadMark
                a.expect(flags & DISPATCH_PROPERTYPUT ? 1 : 0);
            else if (argumentCount(id) >= 0)
                a.expect(static_cast<std::size_t>(argumentCount(id)));
            bool answer = false;
            switch (id) {
                case 3:
                    if (flags & DISPATCH_PROPERTYPUT) {
                        device_.SetReadMark(a.flag(0));
                        return S_OK;
                    }
                    answer = device_.ReadMark();
                    break;
                case 51:
                    // All four arguments are read, and their types checked, before the device is
                    // called, so a wrong type leaves the connection as it was.
                    answer = device_.ConnectNetwork(a.in(0), a.text(1), a.in(2), a.in(3));
                    break;
                case 50:
                    answer = device_.ConnectSerial(a.in(0), a.in(1), a.in(2));
                    break;
                case 52:
                    device_.Disconnect();
                    return S_OK;
                case 22:
                    answer = device_.EnableDevice(a.in(0), a.in(1));
                    break;
                case 19: {
                    // Starts from the caller's own value, so if the device does not set it, the
                    // caller gets back what it passed in. Reading it first also rejects a wrong
                    // output type before the device is asked.
                    std::int32_t value = a.out(2);
                    answer = device_.GetDeviceStatus(a.in(0), a.in(1), value);
                    a.out(2) = value;
                    break;
                }
                case 13:
                    answer = device_.LoadLogRecords(a.in(0));
                    break;
                case 14: {
                    LogRecord r;
                    answer = device_.FetchLogRecord(a.in(0), r);
                    const std::int32_t values[10] = {r.terminalMachineNumber,
                                                     r.person,
                                                     r.enrolMachineNumber,
                                                     r.verifyCode,
                                                     r.year,
                                                     r.month,
                                                     r.day,
                                                     r.hour,
                                                     r.minute,
                                                     r.second};
                    // Outputs are written only on success, so the caller's variables stay as they
                    // were when no record is fetched. Argument 0 is the machine number, which is
                    // why values[0] goes to argument 1 and values[9] to argument 10.
                    if (answer)
                        for (std::size_t i = 0; i < 10; ++i) a.out(i + 1) = values[i];
                    break;
                }
                case 36:
                    answer = device_.ClearLogRecords(a.in(0));
                    break;
                case 29:
                    answer = device_.LoadUserList(a.in(0));
                    break;
                case 30: {
                    UserEntry u;
                    answer = device_.FetchUser(a.in(0), u);
                    if (answer) {
                        a.out(1) = u.person;
                        a.out(2) = u.machineNumber;
                        a.out(3) = u.backup;
                        a.out(4) = u.privilege;
                        a.out(5) = u.enabled;
                    }
                    break;
                }
                case 28:
                    answer = device_.SetUserPrivilege(a.in(0), a.in(1), a.in(2), a.in(3), a.in(4));
                    break;
                case 24: {
                    DeviceTime t;
                    answer = device_.GetDeviceTime(a.in(0), t);
                    const std::int32_t values[7] = {t.year,   t.month,  t.day,      t.hour,
                                                    t.minute, t.second, t.dayOfWeek};
                    if (answer)
                        for (std::size_t i = 0; i < 7; ++i) a.out(i + 1) = values[i];
                    break;
                }
                case 25:
                    answer = device_.SetDeviceTime(a.in(0));
                    break;
                case 6: {
                    std::int32_t privilege = 0, password = 0;
                    SAFEARRAY* array = a.array(5);
                    // The caller's numbers are the starting content of the template handed to the
                    // device, not just a place for its result.
                    TemplateArray templ = readArray(array);
                    answer = device_.ReadEnrollment(a.in(0), a.in(1), a.in(2), a.in(3), privilege,
                                                    templ, password);
                    if (answer) {
                        a.out(4) = privilege;
                        a.out(6) = password;
                        writeArray(array, templ);
                        // The setting is read at each successful call, so a test can switch forms
                        // on a live control. It must come after writeArray, because reshape
                        // destroys the array that the local pointer refers to.
                        if (const std::wstring shape = testSetting(L"TemplateShape");
                            !shape.empty())
                            reshape(*a.at(5).pvarVal, templ, shape);
                    }
                    break;
                }
                case 8:
                    answer = device_.WriteEnrollment(a.in(0), a.in(1), a.in(2), a.in(3), a.in(4),
                                                     readArray(a.array(5)), a.in(6));
                    break;
                default:
                    return DISP_E_MEMBERNOTFOUND;
            }
            // A refusal by the device is still S_OK, with VARIANT_FALSE as the result; error codes
            // are kept for bad calls and thrown errors. The caller may pass no result when it does
            // not want the answer.
            if (result) {
                VariantInit(result);
                result->vt = VT_BOOL;
                result->boolVal = answer ? VARIANT_TRUE : VARIANT_FALSE;
            }
            return S_OK;
        } catch (const BadArgument&) {
            return DISP_E_TYPEMISMATCH;
        } catch (const BadCount&) {
            return DISP_E_BADPARAMCOUNT;
        } catch (const Error& e) {
            // The error's text travels to the caller in bstrDescription, converted from UTF-8 so
            // that Turkish letters survive. The caller owns both strings and frees them. It may
            // also pass no EXCEPINFO, and then gets only the code.
            if (exception) {
                *exception = EXCEPINFO{};
                exception->scode = E_FAIL;
                exception->bstrSource = SysAllocString(L"SBXPC");
                exception->bstrDescription = SysAllocString(wide(e.what()).c_str());
            }
            return DISP_E_EXCEPTION;
        }
    }

  private:
    // Starts at 1, the reference held by whoever called new; CreateInstance gives it up again.
    std::atomic<ULONG> references_{1};
    bool initialized_ = false;
    SimulatedDevice device_;
};

// There is a single static factory, never deleted, so AddRef and Release return fixed numbers and
// QueryInterface counts nothing. It does not add to liveObjects; a client that wants the DLL kept
// loaded uses LockServer.
class Factory : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* control = new Control;
        const HRESULT hr = control->QueryInterface(iid, object);
        // Gives up the reference from new. After a successful QueryInterface the count goes from 2
        // to 1, which is the caller's; after a failed one it goes from 1 to 0 and the control
        // deletes itself.
        static_cast<IDispatch*>(control)->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        lock ? ++locks : --locks;
        return S_OK;
    }
};

Factory factory;

// Creates the key and any missing parents, then writes one text; a null name writes the key's
// default value. It returns 0 on success, which lets DllRegisterServer chain the calls with || and
// stop at the first failure.
LONG setString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle;
    LONG status =
        RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return status;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) module = instance;
    return TRUE;
}

// Looks at the program that loaded this DLL: the null handle asks for the executable's path,
// unlike moduleFolder, which asks for the DLL's. Only the file name counts, in any letter case, so
// C:\windows\system32\dllhost.exe passes.
bool inSurrogateOrHost() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring exe(path, n);
    const std::wstring name = exe.substr(exe.find_last_of(L"\\/") + 1);
    return lstrcmpiW(name.c_str(), L"dllhost.exe") == 0 ||
           lstrcmpiW(name.c_str(), L"kestrova-cihaz.exe") == 0;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID iid, void** object) {
    if (classId != kClassId) return CLASS_E_CLASSNOTAVAILABLE;
    if (testSetting(L"OnlyInSurrogateOrHost") == L"1" && !inSurrogateOrHost()) {
        *object = nullptr;
        // The code Windows gives when a DLL's bitness does not fit the process. The DLL itself is
        // loaded by then; refusing the class object is what makes the creation fail.
        return HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT);
    }
    return factory.QueryInterface(iid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    // Both counts must be 0: a living control or an open lock alone keeps the code in memory.
    return liveObjects == 0 && locks == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(module, path, MAX_PATH);
    const std::wstring key = std::wstring(L"CLSID\\") + kClassIdText;
    // As many controls do: the class key is deleted and written anew, with every value that
    // someone else had put there.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    // The default value of InprocServer32 is the path COM loads the DLL from. "Apartment" has COM
    // call each control on the thread of the apartment it was created in.
    if (setString(HKEY_CLASSES_ROOT, key, nullptr, L"SBXPC Control (Kestrova test)") ||
        setString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", nullptr, path) ||
        setString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"ThreadingModel", L"Apartment"))
        return E_FAIL;
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    // The result is ignored, so unregistering a control that was not registered succeeds as well.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kClassIdText).c_str());
    return S_OK;
}
