/*
 * One process-wide call sets the default DLL search on Windows; elsewhere the body is empty.
 */
#include "support/LibrarySearch.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrova {

void restrictLibrarySearch() noexcept {
#ifdef _WIN32
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
#endif
}

}  // namespace kestrova
