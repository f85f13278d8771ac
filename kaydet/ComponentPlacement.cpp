/*
 * Chooses the target folder and registry view from plain strings and a flag, and turns an exit
 * code into Turkish text. The results depend on the arguments alone.
 */
#include "ComponentPlacement.h"

namespace kaydet {
namespace {

std::wstring withSeparator(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

// An empty text gives npos as well, so it counts as blank just as spaces do.
bool blank(const std::wstring& text) {
    return text.find_first_not_of(L' ') == std::wstring::npos;
}

}  // namespace

ComponentPlacement placeComponent(const std::wstring& systemFolder,
                                  const std::wstring& system32BitFolder, bool control64Bit) {
    if (control64Bit) return {withSeparator(systemFolder), RegistryView::Bits64};
    // Reached by 32-bit controls only; a blank folder falls through to the 32-bit Windows case.
    if (!blank(system32BitFolder)) return {withSeparator(system32BitFolder), RegistryView::Bits32};
    // 32-bit Windows: its only system folder and registry are 32-bit.
    return {withSeparator(systemFolder), RegistryView::Bits32};
}

std::wstring regsvr32Failure(unsigned long exitCode) {
    switch (exitCode) {
        case 0:
            return {};
        case 1:
            return L"regsvr32 komut satırını kabul etmedi (çıkış kodu 1)";
        case 2:
            return L"regsvr32 OLE'yi başlatamadı (çıkış kodu 2)";
        case 3:
            return L"regsvr32 denetimi yükleyemedi; dosya bozuk ya da bir DLL'i eksik (çıkış kodu "
                   L"3)";
        case 4:
            return L"denetimde DllRegisterServer bulunamadı (çıkış kodu 4)";
        case 5:
            return L"denetimin DllRegisterServer işlevi hata verdi (çıkış kodu 5)";
        default:
            return L"regsvr32 başarısız oldu (çıkış kodu " + std::to_wstring(exitCode) + L")";
    }
}

}  // namespace kaydet
