// What every command reports and stops on: a message for the person who ran the tool.
#pragma once

#include <stdexcept>
#include <string>

namespace rurtool {

class ToolError : public std::runtime_error {
  public:
    explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace rurtool
