/*
 * Supplies the wording around Error: Turkish reasons for errno values and the closing full stop.
 * The reasons carry no stop themselves, so callers can put them at the end of a longer message.
 */
#include "support/Error.h"

#include <cerrno>
#include <cstring>

namespace kestrova {

// Looks at the last character only; an empty text becomes a single full stop.
std::string withFullStop(std::string text) {
    // A sentence that ends in '!' or '?' has its stop.
    if (text.empty() || (text.back() != '.' && text.back() != '!' && text.back() != '?'))
        text += '.';
    return text;
}

std::string systemReason(int errnoValue) {
    switch (errnoValue) {
        case ENOENT:
            return "Dosya ya da klasör bulunamadı";
        case EACCES:
        case EPERM:
            return "Erişim engellendi";
        case EROFS:
            return "Disk yalnızca okunabilir";
        case ENOSPC:
            return "Diskte yer kalmadı";
        case EISDIR:
            return "Bu bir klasör";
        case ENOTDIR:
            return "Yolun bir parçası klasör değil";
        case ENAMETOOLONG:
            return "Dosya adı çok uzun";
        case EEXIST:
            return "Dosya zaten var";
        case EBUSY:
            return "Dosya başka bir program tarafından kullanılıyor";
        case EIO:
            return "Giriş/çıkış hatası";
        default:
            // A number without a text of its own keeps its value and the C library's description,
            // so that it can still be identified.
            return std::string("Sistem hatası ") + std::to_string(errnoValue) + " (" +
                   std::strerror(errnoValue) + ")";
    }
}

}  // namespace kestrova
