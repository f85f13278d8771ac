// The operator's text for each way the device-control component can fail to start or stop.
#include <gtest/gtest.h>

#include "device/ControlErrors.h"

namespace kestrova {
namespace {

// `says` is a part of the message, not the whole, so the wording around it may change without
// breaking the case.
struct CreationCase {
    std::uint32_t code;
    const char* says;
};

TEST(ControlErrors, EachCauseHasItsOwnAdvice) {
    // The last code has no text of its own: it gets the general message, which shows the number
    // and only suggests that the component may not be registered.
    const CreationCase cases[] = {
        {hresult::kClassNotRegistered,
         "bu bilgisayarda kayıtlı değil (hata 0x80040154): "
         "bileşenin dosyalarını (sbxpc.ocx ve DLL'leri) Kestrova kurulum programının yanına"},
        {hresult::kNotLicensed, "lisanslı değil (hata 0x80040112)"},
        {hresult::kModuleNotFound, "gerektirdiği bir DLL eksik (hata 0x8007007E)"},
        {hresult::kDllNotFound, "gerektirdiği bir DLL eksik"},
        {hresult::kServerExecFailure,
         "COM vekil süreci (dllhost.exe) başlatılamadı (hata 0x80080005)"},
        {hresult::kBadExeFormat, "bu Windows için değil"},
        {0x80004005,
         "oluşturulamadı (hata 0x80004005). Bileşen bu bilgisayarda kayıtlı olmayabilir"},
    };
    for (const auto& c : cases)
        EXPECT_NE(controlCreationMessage(c.code).find(c.says), std::string::npos)
            << controlCreationMessage(c.code);
}

// Each of the four codes means that the other side of the COM connection is gone. The codes in the
// second loop come from a component that could not be created or that reported an error itself,
// and must not count as a lost process.
TEST(ControlErrors, OnlyTheCodesOfAGoneProcessDropTheComponent) {
    for (std::uint32_t code : {hresult::kDisconnected, hresult::kServerUnavailable,
                               hresult::kCallFailed, hresult::kCallFailedNotExecuted})
        EXPECT_TRUE(controlProcessLost(code)) << std::hex << code;
    for (std::uint32_t code :
         {hresult::kClassNotRegistered, 0x80020009u /*DISP_E_EXCEPTION*/, 0x80004005u})
        EXPECT_FALSE(controlProcessLost(code)) << std::hex << code;
    EXPECT_EQ(controlStoppedMessage(hresult::kDisconnected),
              "Cihaz denetim bileşeni çalışmayı durdurdu (hata 0x80010108); bir sonraki işlemde "
              "yeniden başlatılacak");
}

}  // namespace
}  // namespace kestrova
