/*
 * Builds the operator's Turkish messages from COM result codes and tells which codes mean that the
 * component's process is gone. The codes are only compared and printed, with no call to Windows.
 * One code, kServerUnavailable, counts on both sides: during creation the surrogate did not start,
 * on a later call it has gone.
 */
#include "device/ControlErrors.h"

#include "support/Text.h"

namespace kestrova {

namespace {

// Kaydet lives where only administrators can write, beside the component's files that the
// installer found: the operator reaches it through the installer or its Start-menu shortcut.
constexpr const char* kKaydetAdvice =
    "bileşenin dosyalarını (sbxpc.ocx ve DLL'leri) Kestrova kurulum programının yanına koyup "
    "kurulumu yeniden çalıştırın ya da Başlat menüsündeki \"Kaydet (bileşen kurulumu)\" "
    "kısayolunu yönetici olarak bir kez çalıştırın";

}  // namespace

std::string controlCreationMessage(std::uint32_t result) {
    // %08X prints eight hexadecimal digits, as in 0x80040154, so the exact code reaches the
    // operator whichever text is chosen.
    const std::string code = format(" (hata 0x%08X)", static_cast<unsigned>(result));
    const std::string component = "Cihaz denetim bileşeni (sbxpc.ocx)";
    switch (result) {
        case hresult::kClassNotRegistered:
            return component + " bu bilgisayarda kayıtlı değil" + code + ": " + kKaydetAdvice;
        case hresult::kNotLicensed:
            return component + " bu bilgisayarda lisanslı değil" + code +
                   ": bileşeni üreticinin kurulumuyla ya da Kaydet ile yeniden kurun";
        // A missing module, DLL or entry point has one remedy here, so the three codes share a
        // text that lists the DLLs to look for.
        case hresult::kModuleNotFound:
        case hresult::kDllNotFound:
        case hresult::kProcedureNotFound:
            return component + " yüklenemedi, gerektirdiği bir DLL eksik" + code +
                   " (SBPCCOMM.DLL, SBXPCDLL.dll, GEN_FONT.dll): " + kKaydetAdvice;
        case hresult::kBadExeFormat:
            return component + " yüklenemedi, dosyası bozuk ya da bu Windows için değil" + code +
                   ": bileşeni Kaydet ile yeniden kurun";
        case hresult::kServerExecFailure:
        case hresult::kServerStopping:
        case hresult::kServerUnavailable:
            return component + " için COM vekil süreci (dllhost.exe) başlatılamadı" + code +
                   ": Kaydet programını yönetici olarak yeniden çalıştırın; sorun sürerse "
                   "bilgisayarı yeniden başlatın";
        case hresult::kAccessDenied:
            return component + " oluşturulamadı, erişim reddedildi" + code +
                   ": Kaydet programını yönetici olarak yeniden çalıştırın";
        // For a code not listed the cause is unknown, so missing registration is only offered as a
        // possibility and the printed code carries the detail.
        default:
            return component + " oluşturulamadı" + code +
                   ". Bileşen bu bilgisayarda kayıtlı olmayabilir: " + kKaydetAdvice;
    }
}

// Other failure codes give false, kServerStopping and kServerExecFailure among them, although
// creation treats those two like kServerUnavailable.
bool controlProcessLost(std::uint32_t result) {
    return result == hresult::kDisconnected || result == hresult::kServerUnavailable ||
           result == hresult::kCallFailed || result == hresult::kCallFailedNotExecuted;
}

std::string controlStoppedMessage(std::uint32_t result) {
    return format(
        "Cihaz denetim bileşeni çalışmayı durdurdu (hata 0x%08X); bir sonraki işlemde "
        "yeniden başlatılacak",
        static_cast<unsigned>(result));
}

}  // namespace kestrova
