#include "data/SchemaCheck.h"

#include <set>

namespace data {

using nlohmann::json;

namespace {

// The schema's name for the kind of a value; a whole number is both an integer and a number.
bool isType(const json& v, const std::string& type) {
    if (type == "object") return v.is_object();
    if (type == "array") return v.is_array();
    if (type == "string") return v.is_string();
    if (type == "boolean") return v.is_boolean();
    if (type == "null") return v.is_null();
    if (type == "number") return v.is_number();
    if (type == "integer")
        return v.is_number_integer() ||
               (v.is_number_float() && v.get<double>() == double(std::int64_t(v.get<double>())));
    return false;
}

std::string kindOf(const json& v) {
    if (v.is_object()) return "an object";
    if (v.is_array()) return "a list";
    if (v.is_string()) return "a string";
    if (v.is_boolean()) return "true or false";
    if (v.is_null()) return "null";
    if (v.is_number_integer() || v.is_number_unsigned()) return "a whole number";
    return "a number";
}

std::string wanted(const std::string& type) {
    if (type == "object") return "an object";
    if (type == "array") return "a list";
    if (type == "string") return "a string";
    if (type == "boolean") return "true or false";
    if (type == "integer") return "a whole number";
    if (type == "number") return "a number";
    return type;
}

std::string at(const std::string& path) {
    return path.empty() ? "(the file)" : path;
}

std::string field(const std::string& path, const std::string& name) {
    return path.empty() ? name : path + "." + name;
}

// A number as a player wrote it: 75, 1.5.
std::string shown(const json& v) {
    return v.dump();
}

} // namespace

std::optional<std::string> SchemaCheck::firstProblem(const json& doc) const {
    return check(doc, schema_, "");
}

const json& SchemaCheck::resolve(const json& schema) const {
    const json* s = &schema;
    // "#/$defs/name", possibly through another reference; a reference to nowhere checks nothing.
    for (int depth = 0; depth < 8 && s->is_object() && s->contains("$ref"); ++depth) {
        const std::string ref = (*s)["$ref"].get<std::string>();
        const std::string prefix = "#/$defs/";
        static const json kNothing = json::object();
        if (ref.rfind(prefix, 0) != 0 || !schema_.contains("$defs") ||
            !schema_["$defs"].contains(ref.substr(prefix.size())))
            return kNothing;
        s = &schema_["$defs"][ref.substr(prefix.size())];
    }
    return *s;
}

std::optional<std::string> SchemaCheck::check(const json& value, const json& given,
                                              const std::string& path) const {
    // A "$ref" beside other words: both apply.
    if (given.is_object() && given.contains("$ref") && given.size() > 1) {
        json rest = given;
        rest.erase("$ref");
        if (auto p = check(value, resolve(given), path)) return p;
        return check(value, rest, path);
    }
    const json& schema = resolve(given);
    if (!schema.is_object()) return std::nullopt;

    if (schema.contains("type")) {
        const json& t = schema["type"];
        bool ok = false;
        std::string names;
        for (const json& one : t.is_array() ? t : json::array({t})) {
            ok = ok || isType(value, one.get<std::string>());
            names += (names.empty() ? "" : " or ") + wanted(one.get<std::string>());
        }
        if (!ok) return at(path) + ": should be " + names + ", is " + kindOf(value);
    }
    if (schema.contains("enum")) {
        bool ok = false;
        std::string names;
        for (const json& one : schema["enum"]) {
            ok = ok || one == value;
            names += (names.empty() ? "" : ", ") + one.dump();
        }
        if (!ok) return at(path) + ": " + value.dump() + " is not one of " + names;
    }
    if (value.is_number()) {
        const double v = value.get<double>();
        if (schema.contains("minimum") && v < schema["minimum"].get<double>())
            return at(path) + ": " + shown(value) + " is less than " + shown(schema["minimum"]);
        if (schema.contains("maximum") && v > schema["maximum"].get<double>())
            return at(path) + ": " + shown(value) + " is more than " + shown(schema["maximum"]);
    }
    if (value.is_string()) {
        const std::size_t n = value.get<std::string>().size();
        if (schema.contains("minLength") && n < schema["minLength"].get<std::size_t>())
            return at(path) + ": is shorter than " + shown(schema["minLength"]) + " characters";
        if (schema.contains("maxLength") && n > schema["maxLength"].get<std::size_t>())
            return at(path) + ": is longer than " + shown(schema["maxLength"]) + " characters";
    }
    if (value.is_array()) {
        if (schema.contains("minItems") && value.size() < schema["minItems"].get<std::size_t>())
            return at(path) + ": has " + std::to_string(value.size()) + " entries, fewer than " +
                   shown(schema["minItems"]);
        if (schema.contains("maxItems") && value.size() > schema["maxItems"].get<std::size_t>())
            return at(path) + ": has " + std::to_string(value.size()) + " entries, more than " +
                   shown(schema["maxItems"]);
        if (schema.value("uniqueItems", false)) {
            std::set<std::string> seen;
            for (const json& item : value)
                if (!seen.insert(item.dump()).second) return at(path) + ": holds " + item.dump() + " twice";
        }
        if (schema.contains("items"))
            for (std::size_t i = 0; i < value.size(); ++i)
                if (auto p = check(value[i], schema["items"], at(path) + "[" + std::to_string(i) + "]"))
                    return p;
    }
    if (value.is_object()) {
        if (schema.contains("required"))
            for (const json& name : schema["required"])
                if (!value.contains(name.get<std::string>()))
                    return field(path, name.get<std::string>()) + ": missing";
        const json empty = json::object();
        const json& props = schema.contains("properties") ? schema["properties"] : empty;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (props.contains(it.key())) {
                if (auto p = check(it.value(), props[it.key()], field(path, it.key()))) return p;
            } else if (schema.contains("additionalProperties") && schema["additionalProperties"] == false) {
                return field(path, it.key()) + ": not a field " + (path.empty() ? "of a level" : "here");
            }
        }
    }
    return std::nullopt;
}

} // namespace data
