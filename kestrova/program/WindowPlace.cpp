/*
 * Turns the window's place into one settings text and back, so saveWindowPlace must write the
 * exact form that readWindowPlace's scan accepts.
 */
#include "program/WindowPlace.h"

#include <cstdio>
#include <string>

namespace kestrova {
namespace {

constexpr std::string_view kPencereSection = "Pencere";
constexpr std::string_view kAnaPencereKey = "AnaPencere";

}  // namespace

std::optional<WindowPlace> readWindowPlace(const ProgramContext& context) {
    const std::string text = context.Settings.readString(kPencereSection, kAnaPencereKey, "");
    WindowPlace place;
    int maximized = 0;
    char rest = 0;
    // The %c catches anything after the fifth number: "10,20,800,600,1" gives 5 items, the same
    // text with "x" behind it gives 6 and "10,20,800,600" gives 4, so the last two are refused.
    // Negative left and top are accepted.
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d,%d%c", &place.left, &place.top, &place.width,
                    &place.height, &maximized, &rest) != 5 ||
        place.width <= 0 || place.height <= 0 || (maximized != 0 && maximized != 1))
        return std::nullopt;
    place.maximized = maximized == 1;
    return place;
}

void saveWindowPlace(const ProgramContext& context, const WindowPlace& place) {
    const std::string text = std::to_string(place.left) + "," + std::to_string(place.top) + "," +
                             std::to_string(place.width) + "," + std::to_string(place.height) +
                             "," + (place.maximized ? "1" : "0");
    KaydetSTR(context, kPencereSection, kAnaPencereKey, text);
}

}  // namespace kestrova
