#include "device/DispatchDevice.h"

#ifdef _WIN32

#include <oaidl.h>
#include <objbase.h>
#include <windows.h>

#include <vector>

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

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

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
    explicit TemplateVariant(const TemplateArray& values) {
        VariantInit(&holder_);
        SAFEARRAYBOUND bound{static_cast<ULONG>(kTemplateLength), 0};
        holder_.vt = VT_ARRAY | VT_I4;
        holder_.parray = SafeArrayCreate(VT_I4, 1, &bound);
        if (!holder_.parray) throw DeviceError("Parmak izi dizisi oluşturulamadı");
        for (LONG i = 0; i < kTemplateLength; ++i) {
            LONG value = values[static_cast<std::size_t>(i)];
            SafeArrayPutElement(holder_.parray, &i, &value);
        }
    }
    ~TemplateVariant() { VariantClear(&holder_); }
    TemplateVariant(const TemplateVariant&) = delete;
    TemplateVariant& operator=(const TemplateVariant&) = delete;

    VARIANTARG argument() {
        VARIANTARG v;
        VariantInit(&v);
        v.vt = VT_BYREF | VT_VARIANT;
        v.pvarVal = &holder_;
        return v;
    }

    // Elements 0 to 353 as whole numbers, whatever element type the control left in it.
    TemplateArray values() const {
        TemplateArray out{};
        const VARTYPE type = holder_.vt & VT_TYPEMASK;
        if (!(holder_.vt & VT_ARRAY) || !holder_.parray) return out;
        for (LONG i = 0; i < kTemplateLength; ++i) {
            VARIANT element;
            VariantInit(&element);
            if (type == VT_VARIANT) {
                if (FAILED(SafeArrayGetElement(holder_.parray, &i, &element))) continue;
            } else {
                LONG value = 0;
                if (type != VT_I4 || FAILED(SafeArrayGetElement(holder_.parray, &i, &value)))
                    continue;
                element.vt = VT_I4;
                element.lVal = value;
            }
            if (SUCCEEDED(VariantChangeType(&element, &element, 0, VT_I4)))
                out[static_cast<std::size_t>(i)] = element.lVal;
            VariantClear(&element);
        }
        return out;
    }

  private:
    VARIANT holder_;
};

}  // namespace

DispatchDevice::DispatchDevice(unsigned long classContext) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    comInitialized_ = SUCCEEDED(init);
    CLSID classId;
    HRESULT result = CLSIDFromString(kControlClassId, &classId);
    if (SUCCEEDED(result))
        result = CoCreateInstance(classId, nullptr, classContext, IID_IDispatch,
                                  reinterpret_cast<void**>(&dispatch_));
    if (FAILED(result)) {
        if (comInitialized_) CoUninitialize();
        throw Error(
            format("Cihaz denetim bileşeni (sbxpc.ocx) oluşturulamadı (hata 0x%08lX). Bileşen bu "
                   "bilgisayarda kayıtlı değil: programın klasöründeki Kaydet programını yönetici "
                   "olarak bir kez çalıştırın",
                   static_cast<unsigned long>(result)));
    }
}

DispatchDevice::~DispatchDevice() {
    if (dispatch_) dispatch_->Release();
    if (comInitialized_) CoUninitialize();
}

namespace {

// Calls a method by DispID with the arguments in their order; the Boolean result, false when
// the method gives none. A failure of the call layer is thrown with the control's own text.
bool invoke(IDispatch* dispatch, DISPID id, std::vector<VARIANTARG> arguments,
            WORD flags = DISPATCH_METHOD) {
    std::vector<VARIANTARG> reversed(arguments.rbegin(), arguments.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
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
        if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
        std::string text = utf8(exception.bstrDescription);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrHelpFile);
        if (text.empty()) text = format("Cihaz bileşeni hata bildirdi (kod %ld)", exception.scode);
        throw DeviceError(text);
    }
    if (FAILED(hr))
        throw DeviceError(format("Cihaz bileşeni çağrısı başarısız (DispID %ld, hata 0x%08lX)",
                                 static_cast<long>(id), static_cast<unsigned long>(hr)));
    bool answer = false;
    if (result.vt != VT_EMPTY && SUCCEEDED(VariantChangeType(&result, &result, 0, VT_BOOL)))
        answer = result.boolVal != VARIANT_FALSE;
    VariantClear(&result);
    return answer;
}

}  // namespace

bool DispatchDevice::ConnectNetwork(std::int32_t m, const std::string& ip, std::int32_t port,
                                    std::int32_t password) {
    BSTR address = SysAllocString(wide(ip).c_str());
    VARIANTARG addressArg;
    VariantInit(&addressArg);
    addressArg.vt = VT_BYREF | VT_BSTR;
    addressArg.pbstrVal = &address;
    struct Free {
        BSTR& text;
        ~Free() { SysFreeString(text); }
    } free{address};
    return invoke(dispatch_, kConnectNetwork,
                  {byValue(m), addressArg, byValue(port), byValue(password)});
}

bool DispatchDevice::ConnectSerial(std::int32_t m, std::int32_t port, std::int32_t baudRate) {
    return invoke(dispatch_, kConnectSerial, {byValue(m), byValue(port), byValue(baudRate)});
}

void DispatchDevice::Disconnect() {
    invoke(dispatch_, kDisconnect, {});
}

bool DispatchDevice::EnableDevice(std::int32_t m, std::int32_t enable) {
    return invoke(dispatch_, kEnableDevice, {byValue(m), byValue(enable)});
}

bool DispatchDevice::GetDeviceStatus(std::int32_t m, std::int32_t index, std::int32_t& value) {
    LONG out = value;
    const bool ok =
        invoke(dispatch_, kGetDeviceStatus, {byValue(m), byValue(index), byReference(&out)});
    value = out;
    return ok;
}

bool DispatchDevice::LoadLogRecords(std::int32_t m) {
    return invoke(dispatch_, kLoadLogRecords, {byValue(m)});
}

bool DispatchDevice::FetchLogRecord(std::int32_t m, LogRecord& record) {
    LONG out[10] = {};
    std::vector<VARIANTARG> arguments{byValue(m)};
    for (LONG& value : out) arguments.push_back(byReference(&value));
    const bool ok = invoke(dispatch_, kFetchLogRecord, std::move(arguments));
    record = {out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8], out[9]};
    return ok;
}

bool DispatchDevice::ClearLogRecords(std::int32_t m) {
    return invoke(dispatch_, kClearLogRecords, {byValue(m)});
}

bool DispatchDevice::LoadUserList(std::int32_t m) {
    return invoke(dispatch_, kLoadUserList, {byValue(m)});
}

bool DispatchDevice::FetchUser(std::int32_t m, UserEntry& user) {
    LONG out[5] = {0, m, 0, 0, 0};
    std::vector<VARIANTARG> arguments{byValue(m)};
    for (LONG& value : out) arguments.push_back(byReference(&value));
    const bool ok = invoke(dispatch_, kFetchUser, std::move(arguments));
    user = {out[0], out[1], out[2], out[3], out[4]};
    return ok;
}

bool DispatchDevice::SetUserPrivilege(std::int32_t m, std::int32_t person,
                                      std::int32_t machineNumber, std::int32_t backup,
                                      std::int32_t privilege) {
    return invoke(
        dispatch_, kSetUserPrivilege,
        {byValue(m), byValue(person), byValue(machineNumber), byValue(backup), byValue(privilege)});
}

bool DispatchDevice::GetDeviceTime(std::int32_t m, DeviceTime& time) {
    LONG out[7] = {};
    std::vector<VARIANTARG> arguments{byValue(m)};
    for (LONG& value : out) arguments.push_back(byReference(&value));
    const bool ok = invoke(dispatch_, kGetDeviceTime, std::move(arguments));
    time = {out[0], out[1], out[2], out[3], out[4], out[5], out[6]};
    return ok;
}

bool DispatchDevice::SetDeviceTime(std::int32_t m) {
    return invoke(dispatch_, kSetDeviceTime, {byValue(m)});
}

bool DispatchDevice::ReadEnrollment(std::int32_t m, std::int32_t person, std::int32_t m2,
                                    std::int32_t backup, std::int32_t& privilege,
                                    TemplateArray& templ, std::int32_t& password) {
    TemplateVariant array(templ);
    LONG privilegeOut = privilege, passwordOut = password;
    const bool ok =
        invoke(dispatch_, kReadEnrollment,
               {byValue(m), byValue(person), byValue(m2), byValue(backup),
                byReference(&privilegeOut), array.argument(), byReference(&passwordOut)});
    privilege = privilegeOut;
    password = passwordOut;
    if (ok) templ = array.values();
    return ok;
}

bool DispatchDevice::WriteEnrollment(std::int32_t m, std::int32_t person, std::int32_t m2,
                                     std::int32_t backup, std::int32_t privilege,
                                     const TemplateArray& templ, std::int32_t password) {
    TemplateVariant array(templ);
    return invoke(dispatch_, kWriteEnrollment,
                  {byValue(m), byValue(person), byValue(m2), byValue(backup), byValue(privilege),
                   array.argument(), byValue(password)});
}

void DispatchDevice::SetReadMark(bool value) {
    VARIANTARG flag;
    VariantInit(&flag);
    flag.vt = VT_BOOL;
    flag.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    invoke(dispatch_, kReadMark, {flag}, DISPATCH_PROPERTYPUT);
    readMark_ = value;
}

}  // namespace kestrova

#endif
