#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace data {

// Checks a JSON document against a JSON Schema, as far as the level files' schema uses it: type,
// enum, required, properties, additionalProperties (false), items, minItems, maxItems, uniqueItems,
// minimum, maximum, minLength, maxLength and local "$ref"s into "$defs". Words it does not know
// (title, description, $id) are left alone.
class SchemaCheck {
  public:
    explicit SchemaCheck(nlohmann::json schema) : schema_(std::move(schema)) {}

    // The first field that breaks the schema, as "field: reason" (a dotted path such as
    // "time_limit.seconds" or "look.ground_tint[1]"), or none when the document keeps it.
    std::optional<std::string> firstProblem(const nlohmann::json& doc) const;

  private:
    std::optional<std::string> check(const nlohmann::json& value, const nlohmann::json& schema,
                                     const std::string& path) const;
    const nlohmann::json& resolve(const nlohmann::json& schema) const;

    nlohmann::json schema_;
};

} // namespace data
