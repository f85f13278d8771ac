#pragma once
// The plain way to write and read the same bytes, as the baseline of the file benchmarks.

#include <string>
#include <string_view>

namespace kestrova::bench {

// write() of the bytes into a new file, then fsync and close.
void rawWriteAndSync(const std::string& path, std::string_view bytes);
// The plain atomic replace: write() into a temporary file beside the target, fsync, rename over
// the target, fsync of the folder.
void rawAtomicReplace(const std::string& path, std::string_view bytes);
// read() of the whole file into a string.
std::string rawRead(const std::string& path);
// A fresh temporary folder for a benchmark, ending in "/".
std::string benchFolder(const std::string& name);

}  // namespace kestrova::bench
