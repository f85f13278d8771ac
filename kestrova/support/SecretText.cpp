#include "support/SecretText.h"

namespace kestrova {

void wipe(void* data, std::size_t size) noexcept {
    // Writes through a volatile pointer are never left out as dead stores.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

}  // namespace kestrova
