// A small writer of JSON documents: commas, nesting and string escapes taken care of.
#pragma once

#include <string>
#include <vector>

namespace rurtool {

// text as a JSON string literal. Bytes that are no valid UTF-8 become U+FFFD, so that the
// document stays valid whatever a file name holds.
std::string json_string(const std::string& text);

class JsonWriter {
  public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // In an object: the name of the next value.
    void key(const std::string& name);
    void value(const std::string& text);
    void value(const char* text) { value(std::string(text)); }
    void value(long number);
    void value(int number) { value(static_cast<long>(number)); }
    void value(bool flag);
    void null_value();

    const std::string& text() const { return out_; }

  private:
    void before_value();

    std::string out_;
    // One entry for each open object or array: whether it has a member yet.
    std::vector<bool> has_member_;
    bool after_key_ = false;
};

}  // namespace rurtool
