#pragma once
// The one error every reader of outside data raises when its input is truncated, inconsistent,
// nested too deeply or larger than it can hold. Readers catch it at their entry point, discard
// what they built, and report the failure; nothing below an entry point reports partly read data.
//
// Thread safety: an error is a plain value; its const functions may run on several threads at once.

#include <stdexcept>
#include <string>

inline constexpr const char* kDamagedFileMessage = "The file is damaged or not a Plindoria document.";

class DamagedDataError : public std::runtime_error {
public:
    DamagedDataError() : std::runtime_error(kDamagedFileMessage) {}
    // detail says what was wrong, for logs and tests; the user sees the common message.
    explicit DamagedDataError(const std::string& detail)
        : std::runtime_error(kDamagedFileMessage), detail_(detail) {}
    const std::string& detail() const noexcept { return detail_; }

private:
    std::string detail_;
};
