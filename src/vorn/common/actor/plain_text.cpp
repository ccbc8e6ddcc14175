/*
 * Turns a JSON value into the text the library writes. plain_text handles scalars directly.
 * printed_form builds the bracketed form of lists and maps, quotes strings inside them with
 * runtime::repr, and goes back through plain_text for other scalars.
 */
#include "vorn/common/actor/plain_text.hpp"

#include "vorn/runtime/text.hpp"

namespace vorn::actor::detail {

namespace {

std::string printed_form(const runtime::Json& value) {
    // A string inside a list or map is quoted, unlike a top-level string.
    if (value.is_string()) return runtime::repr(value.get_ref<const std::string&>());
    if (value.is_array()) {
        std::string text = "[";
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0) text += ", ";
            text += printed_form(value[i]);
        }
        return text + "]";
    }
    if (value.is_object()) {
        std::string text = "{";
        bool first = true;
        // Keys appear in the order that items() yields them.
        for (const auto& [key, item] : value.items()) {
            if (!first) text += ", ";
            first = false;
            text += runtime::repr(key) + ": " + printed_form(item);
        }
        return text + "}";
    }
    // Other scalars take their plain_text form, so [1, null] prints as [1, None].
    return plain_text(value);
}

}  // namespace

std::string plain_text(const runtime::Json& value) {
    switch (value.type()) {
        case runtime::Json::value_t::string:
            // A top-level string is returned as it is, unquoted.
            return value.get_ref<const std::string&>();
        case runtime::Json::value_t::null:
            return "None";
        case runtime::Json::value_t::boolean:
            return value.get<bool>() ? "True" : "False";
        case runtime::Json::value_t::number_float:
            return runtime::float_text(value.get<double>());
        case runtime::Json::value_t::number_integer:
        case runtime::Json::value_t::number_unsigned:
            // Integers use dump's decimal text, while floats go through runtime::float_text.
            return value.dump();
        default:
            return printed_form(value);
    }
}

}  // namespace vorn::actor::detail
