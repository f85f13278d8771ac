/*
 * Carries out each device operation as an IDispatch::Invoke on an ActiveX control: the methods
 * pack their arguments into VARIANTs, call() obtains the control and invokes it, and results come
 * back through by-reference LONGs that are copied to the caller. Fingerprint templates travel
 * separately, as a SAFEARRAY inside a VARIANT that is checked before it is accepted. When the
 * process behind the control is lost, call() drops the pointer and control() creates a new
 * component at the next call. COM is initialised as apartment threaded by the constructor, so an
 * object belongs to the thread that made it and must be destroyed there.
 */
#include "device/DispatchDevice.h"

#ifdef _WIN32

#include <oaidl.h>
#include <objbase.h>
#include <ocidl.h>
#include <windows.h>

#include <vector>

#include "device/ControlErrors.h"
#include "support/Text.h"

namespace kestrova {
namespace {

// DispIDs of the control's dispatch interface.
enum : DISPID {
    kReadMark = 3,
    kReadEnrollment = 6,
    kWriteEnrollment = 8,
    kLoadLogRecords = 13,
    kFetchLogRecord = 14,
    kGetDeviceStatus = 19,
    kEnableDevice = 22,
    kGetDeviceTime = 24,
    kSetDeviceTime = 25,
    kSetUserPrivilege = 28,
    kLoadUserList = 29,
    kFetchUser = 30,
    kClearLogRecords = 36,
    kConnectSerial = 50,
    kConnectNetwork = 51,
    kDisconnect = 52,
};

// The first conversion only measures. The length is passed explicitly, so n leaves out the
// terminator, which the wstring supplies itself.
std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// Length -1 makes the conversion include the terminating null, which the resize takes off again:
// "abc" gives n = 4 and a string of 3.
std::string utf8(const wchar_t* text) {
    if (!text || !*text) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n > 0 ? n - 1 : 0));
    return out;
}

VARIANTARG byValue(LONG value) {
    VARIANTARG v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// Stores only the address, so the LONG must stay alive and in place until Invoke has returned.
VARIANTARG byReference(LONG* value) {
    VARIANTARG v;
    VariantInit(&v);
    v.vt = VT_BYREF | VT_I4;
    v.plVal = value;
    return v;
}

// A one-dimensional SAFEARRAY of VT_I4 with bounds 0 and 353 in a VARIANT.
class TemplateVariant {
  public:
    // Copies the values into an array owned by holder_, so the caller's template is not touched by
    // whatever the control writes.
    explicit TemplateVariant(const TemplateArray& values) {
        VariantInit(&holder_);
        // The bound is an element count followed by the lowest index, hence 354 and 0 for indexes
        // 0 to 353.
        SAFEARRAYBOUND bound{static_cast<ULONG>(kTemplateLength), 0};
        holder_.vt = VT_ARRAY | VT_I4;
        holder_.parray = SafeArrayCreate(VT_I4, 1, &bound);
        if (!holder_.parray) throw DeviceError("Parmak izi dizisi oluşturulamadı");
        for (LONG i = 0; i < kTemplateLength; ++i) {
            LONG value = values[static_cast<std::size_t>(i)];
            SafeArrayPutElement(holder_.parray, &i, &value);
        }
    }
    // Frees whatever the holder contains by then, be it the array made above or one the control
    // put in its place.
    ~TemplateVariant() { VariantClear(&holder_); }
    TemplateVariant(const TemplateVariant&) = delete;
    TemplateVariant& operator=(const TemplateVariant&) = delete;

    // Passes the holder itself by reference, so the control can fill the array or replace it with
    // another; this object must therefore outlive the call, and values() reads the holder
    // afterwards.
    VARIANTARG argument() {
        VARIANTARG v;
        VariantInit(&v);
        v.vt = VT_BYREF | VT_VARIANT;
        v.pvarVal = &holder_;
        return v;
    }

    // The control's template as whole numbers. Any integer element type, or VARIANTs holding
    // numbers, is converted; anything but one dimension of 354 elements is an error, so that a
    // template of zeros is never taken for the terminal's.
    TemplateArray values() const {
        const VARIANT& v = (holder_.vt & VT_BYREF) && holder_.pvarVal ? *holder_.pvarVal : holder_;
        if (!(v.vt & VT_ARRAY))
            throw DeviceError(
                format("Cihaz bileşeni parmak izi şablonunu dizi olarak vermedi (tür %u)",
                       static_cast<unsigned>(v.vt)));
        // A by-reference array is a pointer to the array pointer. Null at either level ends as a
        // null array, which the next check refuses.
        SAFEARRAY* array = (v.vt & VT_BYREF) ? (v.pparray ? *v.pparray : nullptr) : v.parray;
        // These starting values make the length in the error message 0 when no bounds could be
        // read: -1 - 0 + 1.
        LONG lower = 0, upper = -1;
        if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
            FAILED(SafeArrayGetUBound(array, 1, &upper)) || upper - lower + 1 != kTemplateLength)
            throw DeviceError(format(
                "Cihaz bileşeni parmak izi şablonunu beklenmeyen boyutta verdi (%u boyut, %ld "
                "öğe; beklenen: tek boyut, %d öğe)",
                array ? SafeArrayGetDim(array) : 0u, static_cast<long>(upper - lower + 1),
                kTemplateLength));
        TemplateArray out{};
        // Removes the array and by-reference flags, leaving the element type: VT_ARRAY | VT_I2
        // becomes VT_I2.
        const VARTYPE type = v.vt & VT_TYPEMASK;
        for (LONG i = 0; i < kTemplateLength; ++i) {
            // Counts from the array's own lower bound: with a bound of 1, indexes 1 to 354 fill
            // out[0] to out[353].
            LONG index = lower + i;
            VARIANT element;
            VariantInit(&element);
            HRESULT hr = S_OK;
            if (type == VT_VARIANT) {
                // An array of VARIANTs yields a full copy of the element, its type included, which
                // the VariantClear calls below must release.
                hr = SafeArrayGetElement(array, &index, &element);
            } else if (type == VT_I1 || type == VT_UI1 || type == VT_I2 || type == VT_UI2 ||
                       type == VT_I4 || type == VT_UI4 || type == VT_INT || type == VT_UINT ||
                       type == VT_I8 || type == VT_UI8) {
                element.vt = type;  // the value's bytes land in the union, at its start
                hr = SafeArrayGetElement(array, &index, &element.llVal);
            } else {
                throw DeviceError(format(
                    "Cihaz bileşeni parmak izi şablonunu tamsayı olmayan öğelerle verdi (tür %u)",
                    static_cast<unsigned>(type)));
            }
            // Converts in place, so every accepted type ends in lVal. An unsigned or 64-bit value
            // that does not fit a LONG fails here and is reported, not cut short.
            if (SUCCEEDED(hr)) hr = VariantChangeType(&element, &element, 0, VT_I4);
            if (FAILED(hr)) {
                // VARIANT has no destructor, so the element is cleared by hand before the throw.
                VariantClear(&element);
                throw DeviceError(
                    format("Parmak izi şablonunun %ld. öğesi okunamadı (hata 0x%08lX)",
                           static_cast<long>(i), static_cast<unsigned long>(hr)));
            }
            out[static_cast<std::size_t>(i)] = element.lVal;
            VariantClear(&element);
        }
        return out;
    }

  private:
    VARIANT holder_;
};

}  // namespace

DispatchDevice::DispatchDevice(unsigned long classContext) : classContext_(classContext) {
    // Success includes S_FALSE, for a thread already initialised in this mode, and that too must
    // be balanced by CoUninitialize. A thread in another mode gives a failure: COM is usable
    // there, but it is not this object's to uninitialise.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    comInitialized_ = SUCCEEDED(init);
    try {
        create();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the
        // initialisation is undone here.
        if (comInitialized_) CoUninitialize();
        throw;
    }
}

DispatchDevice::~DispatchDevice() {
    // The interface must be released while COM is still initialised on this thread.
    drop();
    if (comInitialized_) CoUninitialize();
}

// Works on a local pointer and sets dispatch_ only once the control is fully ready, so a failure
// leaves dispatch_ null and a later call tries again.
void DispatchDevice::create() {
    CLSID classId;
    HRESULT result = CLSIDFromString(kControlClassId, &classId);
    IDispatch* created = nullptr;
    if (SUCCEEDED(result))
        result = CoCreateInstance(classId, nullptr, classContext_, IID_IDispatch,
                                  reinterpret_cast<void**>(&created));
    if (FAILED(result)) throw Error(controlCreationMessage(static_cast<std::uint32_t>(result)));
    // As a control container does: a control that keeps persistent state sets its defaults in
    // InitNew, and some refuse calls until then.
    IPersistStreamInit* persist = nullptr;
    // A control without this interface is used as it is.
    if (SUCCEEDED(
            created->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
        result = persist->InitNew();
        persist->Release();
        // E_NOTIMPL only says that the control has no defaults to set, so it does not count as a
        // failure.
        if (FAILED(result) && result != E_NOTIMPL) {
            // Nothing else owns the control yet: dispatch_ is still unset, so drop() would not
            // release it.
            created->Release();
            throw Error(format("Cihaz denetim bileşeni (sbxpc.ocx) başlatılamadı (hata 0x%08lX)",
                               static_cast<unsigned long>(result)));
        }
    }
    dispatch_ = created;
}

// Clearing the pointer is what makes control() create the component again; a second drop() does
// nothing.
void DispatchDevice::drop() noexcept {
    if (dispatch_) dispatch_->Release();
    dispatch_ = nullptr;
}

// Every call fetches the pointer here and must not keep it, since a lost process makes drop()
// release it.
IDispatch* DispatchDevice::control() {
    if (!dispatch_) {
        create();
        // The new component starts with its own default; the program's choice is restored.
        if (!readMark_) SetReadMark(false);
    }
    return dispatch_;
}

namespace {

// The component's process (the COM surrogate) has gone.
struct ControlProcessLost {
    // The code from Invoke, from which call() makes the operator's message.
    HRESULT result;
};

// Calls a method by DispID with the arguments in their order; the Boolean result, false when
// the method gives none. A failure of the call layer is thrown with the control's own text.
bool invoke(IDispatch* dispatch, DISPID id, std::vector<VARIANTARG> arguments,
            WORD flags = DISPATCH_METHOD) {
    // Invoke takes its arguments last first: machine, address, port, password is sent as password,
    // port, address, machine.
    std::vector<VARIANTARG> reversed(arguments.rbegin(), arguments.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // A property put must label its new value with this special DispID, or IDispatch does not
    // recognise it as the value to set.
    DISPID named = DISPID_PROPERTYPUT;
    if (flags == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    UINT badArgument = 0;
    const HRESULT hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                        flags == DISPATCH_PROPERTYPUT ? nullptr : &result,
                                        &exception, &badArgument);
    if (hr == DISP_E_EXCEPTION) {
        // A control may postpone filling in the error details; they have to be asked for before
        // the description is read.
        if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
        std::string text = utf8(exception.bstrDescription);
        // The caller of Invoke owns these three strings. The description has been copied into text
        // by now, and SysFreeString accepts null.
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrHelpFile);
        if (text.empty()) text = format("Cihaz bileşeni hata bildirdi (kod %ld)", exception.scode);
        throw DeviceError(text);
    }
    // Tested before the general failure below, which would turn it into an ordinary DeviceError
    // and leave call() holding a dead pointer.
    if (controlProcessLost(static_cast<std::uint32_t>(hr))) throw ControlProcessLost(hr);
    if (FAILED(hr))
        throw DeviceError(format("Cihaz bileşeni çağrısı başarısız (DispID %ld, hata 0x%08lX)",
                                 static_cast<long>(id), static_cast<unsigned long>(hr)));
    // Converting to VT_BOOL lets a control answer with a number as well: 0 is false, any other
    // value true. An answer that cannot be converted counts as false.
    bool answer = false;
    if (result.vt != VT_EMPTY && SUCCEEDED(VariantChangeType(&result, &result, 0, VT_BOOL)))
        answer = result.boolVal != VARIANT_FALSE;
    VariantClear(&result);
    return answer;
}

}  // namespace

bool DispatchDevice::call(long id, std::vector<VARIANTARG> arguments, unsigned short flags) {
    // Outside the try block, so an Error from creating the component reaches the caller unchanged.
    IDispatch* dispatch = control();
    try {
        return invoke(dispatch, static_cast<DISPID>(id), std::move(arguments), flags);
    } catch (const ControlProcessLost& lost) {
        // Every later call would fail the same way: the component is created again at the
        // next call, and this one fails with the reason.
        drop();
        throw DeviceError(controlStoppedMessage(static_cast<std::uint32_t>(lost.result)));
    }
}

// The address goes by reference, as a pointer to a BSTR, and the other arguments by value.
bool DispatchDevice::ConnectNetwork(std::int32_t m, const std::string& ip, std::int32_t port,
                                    std::int32_t password) {
    BSTR address = SysAllocString(wide(ip).c_str());
    VARIANTARG addressArg;
    VariantInit(&addressArg);
    addressArg.vt = VT_BYREF | VT_BSTR;
    addressArg.pbstrVal = &address;
    struct Free {
        // A reference, so that the string freed is the one held after the call, even if the
        // control has replaced it; the destructor also runs when call() throws.
        BSTR& text;
        ~Free() { SysFreeString(text); }
    } free{address};
    return call(kConnectNetwork, {byValue(m), addressArg, byValue(port), byValue(password)});
}

bool DispatchDevice::ConnectSerial(std::int32_t m, std::int32_t port, std::int32_t baudRate) {
    return call(kConnectSerial, {byValue(m), byValue(port), byValue(baudRate)});
}

// Ignores the control's answer but goes through call(), so it can throw like the other operations.
void DispatchDevice::Disconnect() {
    call(kDisconnect, {});
}

bool DispatchDevice::EnableDevice(std::int32_t m, std::int32_t enable) {
    return call(kEnableDevice, {byValue(m), byValue(enable)});
}

bool DispatchDevice::GetDeviceStatus(std::int32_t m, std::int32_t index, std::int32_t& value) {
    // LONG is a different type from int32_t, so the control writes to a local that is copied back.
    // It starts with the caller's value, which therefore survives if the control writes nothing.
    LONG out = value;
    const bool ok = call(kGetDeviceStatus, {byValue(m), byValue(index), byReference(&out)});
    value = out;
    return ok;
}

bool DispatchDevice::LoadLogRecords(std::int32_t m) {
    return call(kLoadLogRecords, {byValue(m)});
}

bool DispatchDevice::FetchLogRecord(std::int32_t m, LogRecord& record) {
    // Ten outputs follow the machine number, in the order of LogRecord's fields; changing either
    // order would mix up the values. The record is overwritten even when the answer is false, with
    // zeros where the control wrote nothing.
    LONG out[10] = {};
    std::vector<VARIANTARG> arguments{byValue(m)};
    for (LONG& value : out) arguments.push_back(byReference(&value));
    const bool ok = call(kFetchLogRecord, std::move(arguments));
    record = {out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8], out[9]};
    return ok;
}

bool DispatchDevice::ClearLogRecords(std::int32_t m) {
    return call(kClearLogRecords, {byValue(m)});
}

bool DispatchDevice::LoadUserList(std::int32_t m) {
    return call(kLoadUserList, {byValue(m)});
}

bool DispatchDevice::FetchUser(std::int32_t m, UserEntry& user) {
    // The second slot goes in holding m, the others zero; all five are copied to user whatever the
    // answer.
    LONG out[5] = {0, m, 0, 0, 0};
    std::vector<VARIANTARG> arguments{byValue(m)};
    for (LONG& value : out) arguments.push_back(byReference(&value));
    const bool ok = call(kFetchUser, std::move(arguments));
    user = {out[0], out[1], out[2], out[3], out[4]};
    return ok;
}

bool DispatchDevice::SetUserPrivilege(std::int32_t m, std::int32_t person,
                                      std::int32_t machineNumber, std::int32_t backup,
                                      std::int32_t privilege) {
    return call(kSetUserPrivilege, {byValue(m), byValue(person), byValue(machineNumber),
                                    byValue(backup), byValue(privilege)});
}

bool DispatchDevice::GetDeviceTime(std::int32_t m, DeviceTime& time) {
    // As in FetchLogRecord, the slots follow the field order of the structure they are copied to,
    // here DeviceTime.
    LONG out[7] = {};
    std::vector<VARIANTARG> arguments{byValue(m)};
    for (LONG& value : out) arguments.push_back(byReference(&value));
    const bool ok = call(kGetDeviceTime, std::move(arguments));
    time = {out[0], out[1], out[2], out[3], out[4], out[5], out[6]};
    return ok;
}

bool DispatchDevice::SetDeviceTime(std::int32_t m) {
    return call(kSetDeviceTime, {byValue(m)});
}

bool DispatchDevice::ReadEnrollment(std::int32_t m, std::int32_t person, std::int32_t m2,
                                    std::int32_t backup, std::int32_t& privilege,
                                    TemplateArray& templ, std::int32_t& password) {
    // The caller's present template goes in as the array's initial content.
    TemplateVariant array(templ);
    LONG privilegeOut = privilege, passwordOut = password;
    const bool ok = call(kReadEnrollment,
                         {byValue(m), byValue(person), byValue(m2), byValue(backup),
                          byReference(&privilegeOut), array.argument(), byReference(&passwordOut)});
    privilege = privilegeOut;
    password = passwordOut;
    // Privilege and password are copied back whatever the answer, but the template only after a
    // true one. If values() throws because the array is malformed, templ keeps its old content.
    if (ok) templ = array.values();
    return ok;
}

bool DispatchDevice::WriteEnrollment(std::int32_t m, std::int32_t person, std::int32_t m2,
                                     std::int32_t backup, std::int32_t privilege,
                                     const TemplateArray& templ, std::int32_t password) {
    // A temporary copy that lives until the call has returned. The argument order is that of
    // ReadEnrollment, with privilege and password passed by value.
    TemplateVariant array(templ);
    return call(kWriteEnrollment, {byValue(m), byValue(person), byValue(m2), byValue(backup),
                                   byValue(privilege), array.argument(), byValue(password)});
}

void DispatchDevice::SetReadMark(bool value) {
    VARIANTARG flag;
    VariantInit(&flag);
    flag.vt = VT_BOOL;
    // Automation's true is -1, not 1, hence the named constants.
    flag.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    call(kReadMark, {flag}, DISPATCH_PROPERTYPUT);
    // Recorded only after the control has accepted it, so a call that throws leaves the earlier
    // choice as the one control() restores.
    readMark_ = value;
}

}  // namespace kestrova

#endif
