/*
 * Converts a fingerprint template to text and back, and names and accesses the file that holds it.
 * A malformed line becomes 0 instead of an error.
 */
#include "personnel/TemplateFile.h"

#include <charconv>

#include "support/Files.h"
#include "support/Text.h"

namespace kestrova {

std::string templateFilePath(const ProgramContext& context, std::int32_t person,
                             std::int32_t backup) {
    return context.path(format("Data/Parmak-%d-%d.Piz", person, backup));
}

std::string templateFileText(const TemplateArray& templ) {
    std::string text;
    text.reserve(templ.size() * 6);
    // A 32-bit value needs at most 11 characters, as in -2147483648, so to_chars always fits.
    char digits[16];
    for (const std::int32_t value : templ) {
        text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        text += "\r\n";
    }
    return text;
}

TemplateArray parseTemplateText(std::string_view text) {
    TemplateArray templ{};
    std::size_t line = 0, start = 0;
    // Runs one step past the last character so that an unended last line still counts: "5\r\n7"
    // gives 5, 7 and then zeros.
    for (std::size_t i = 0; i <= text.size() && line < templ.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
        if (i == text.size() && start == i) break;  // no last line after the final break
        templ[line++] = parseInteger(text.substr(start, i - start)).value_or(0);
        // CR LF is one break; otherwise an extra 0 would follow each number.
        if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    return templ;
}

void writeTemplateFile(const std::string& path, const TemplateArray& templ) {
    writeFileAtomically(path, templateFileText(templ));
}

TemplateArray readTemplateFile(const std::string& path) {
    return parseTemplateText(readWholeFile(path));
}

}  // namespace kestrova
