#pragma once
// A password held in memory only as long as it is needed: never copied (moved only, which takes
// its buffer along), and its bytes overwritten when it goes.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

// Overwrites `size` bytes at `data` with zeros, in a way that the compiler keeps.
void wipe(void* data, std::size_t size) noexcept;

class SecretText {
  public:
    SecretText() = default;
    SecretText(const char* data, std::size_t size) : bytes_(data, data + size) {}
    explicit SecretText(std::string_view text) : SecretText(text.data(), text.size()) {}
    SecretText(SecretText&& other) noexcept = default;
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            wipe(bytes_.data(), bytes_.size());
            bytes_ = std::move(other.bytes_);
        }
        return *this;
    }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() { wipe(bytes_.data(), bytes_.size()); }

    std::string_view view() const { return {bytes_.data(), bytes_.size()}; }
    bool empty() const { return bytes_.empty(); }

  private:
    std::vector<char> bytes_;
};

}  // namespace kestrova
