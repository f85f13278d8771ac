#pragma once
// A case of a parameterised test prints as its name, in failure messages and test listings.

#include <ostream>

namespace kestrova::test {

template <class Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

}  // namespace kestrova::test
