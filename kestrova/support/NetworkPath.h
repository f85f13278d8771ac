#pragma once
// Paths on network drives. A drive letter mapped to a share (Z: for \\sunucu\Bordro) exists only
// in the logon session that mapped it: the scheduled run with the operator's stored password has
// no such mapping and would not find the file. The share's own path (UNC) reaches it from any
// session.

#include <functional>
#include <optional>
#include <string>

namespace kestrova {

// `path` with a mapped drive letter replaced by the share's UNC path (\\server\share\...), as
// WNetGetUniversalName gives it; any other path (a local drive, a UNC path already, a drive that
// is not mapped) as it is. Elsewhere than Windows `path` as it is. Never throws.
std::string universalPath(const std::string& path);

// The drive ("Z:") when `path` starts with the letter of a network drive, or of a drive that this
// session does not have; none for a local drive, a UNC path, and elsewhere than Windows.
std::optional<std::string> sessionOnlyDriveOf(const std::string& path);

// Tests only: the lookup that gives a mapped path's UNC path (none when it is not on a mapped
// drive); an empty function restores the system's.
void setUniversalPathLookupForTests(
    std::function<std::optional<std::string>(const std::string&)> lookup);

}  // namespace kestrova
