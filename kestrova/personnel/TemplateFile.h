#pragma once
// One fingerprint template on the PC: Data/Parmak-<person>-<backup>.Piz in the program folder,
// 354 lines of one signed decimal integer each, every line ended by CR LF.

#include <string>

#include "device/DeviceControl.h"
#include "program/ProgramContext.h"

namespace kestrova {

std::string templateFilePath(const ProgramContext& context, std::int32_t person,
                             std::int32_t backup);

// Replaces the file atomically. Throws Error when it cannot be written.
void writeTemplateFile(const std::string& path, const TemplateArray& templ);

// Reads the first 354 lines (ending in CR LF, LF or CR); a line that is missing, empty or no
// whole number gives 0; further lines are ignored. Throws Error when the file cannot be read.
TemplateArray readTemplateFile(const std::string& path);

// The text of a template file.
std::string templateFileText(const TemplateArray& templ);
TemplateArray parseTemplateText(std::string_view text);

}  // namespace kestrova
