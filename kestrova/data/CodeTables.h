#pragma once
// The value lists that the windows show in place of stored codes.

#include <cstdint>
#include <string_view>

namespace kestrova {

struct CodeText {
    std::int32_t code;
    std::string_view text;
};

// Connection type of a device (BaglantiTipi).
inline constexpr CodeText kBaglantiTipleri[] = {
    {1, "Ethernet"}, {2, "Comm Port"}, {3, "USB Bağlantısı"}};

// Entry/exit mode of a device (GCTip).
inline constexpr CodeText kGCTipleri[] = {{0, "Giriş / Çıkış"}, {1, "Giriş"}, {2, "Çıkış"}};

// Privilege of a person on the terminals (Yetki).
inline constexpr CodeText kYetkiler[] = {
    {0, "Kullanıcı"}, {1, "Tam Yetkili Admin"}, {2, "Kayıtçı"}, {3, "Admin"}};

// Permission state of a person (IzinDurum).
inline constexpr CodeText kIzinDurumlari[] = {{0, "İzinsiz"}, {1, "İzinli"}};

}  // namespace kestrova
