/*
 * Gives a value's printed form in Python's style: None, True and False, quoted strings from repr,
 * and floats from float_text. Arrays and objects are printed by recursion with ", " between
 * members and ": " after each key.
 */
#include "vorn/runtime/printed_form.hpp"

#include "vorn/runtime/text.hpp"

namespace vorn::runtime {

std::string printed_form(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        // A discarded value prints as None, the same as null.
        case Json::value_t::discarded:
            return "None";
        case Json::value_t::boolean:
            return value.get<bool>() ? "True" : "False";
        case Json::value_t::string:
            return repr(value.get_ref<const std::string&>());
        case Json::value_t::number_float:
            return float_text(value.get<double>());
        case Json::value_t::array: {
            std::string out = "[";
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (it != value.begin()) out += ", ";
                out += printed_form(*it);
            }
            return out + "]";
        }
        case Json::value_t::object: {
            std::string out = "{";
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (it != value.begin()) out += ", ";
                out += repr(it.key()) + ": " + printed_form(it.value());
            }
            return out + "}";
        }
        default:
            // Integers and unsigned numbers print as Json's own dump gives them.
            return value.dump();
    }
}

}  // namespace vorn::runtime
