#pragma once
// The one error type of the program: its text is Turkish and is shown to the operator as it is.

#include <stdexcept>
#include <string>

namespace kestrova {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The standard error box ends its text with a full stop; adds one unless the text has it already.
std::string withFullStop(std::string text);

// The system's reason for a failed file call (errno value), in Turkish.
std::string systemReason(int errnoValue);

}  // namespace kestrova
