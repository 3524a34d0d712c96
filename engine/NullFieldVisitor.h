#pragma once

#include "engine/Fields.h"

namespace engine {

/// A visitor that touches no field; derived visitors override only the kinds they care about.
class NullFieldVisitor : public FieldVisitor {
public:
    using FieldVisitor::Field;

    void Field(std::string_view /*name*/, bool& /*value*/) override {}
    void Field(std::string_view /*name*/, std::int32_t& /*value*/) override {}
    void Field(std::string_view /*name*/, std::int64_t& /*value*/) override {}
    void Field(std::string_view /*name*/, float& /*value*/) override {}
    void Field(std::string_view /*name*/, double& /*value*/) override {}
    void Field(std::string_view /*name*/, std::string& /*value*/) override {}
    void Field(std::string_view /*name*/, Vector2& /*value*/) override {}
    void Field(std::string_view /*name*/, Vector3& /*value*/) override {}
    void Field(std::string_view /*name*/, Color& /*value*/) override {}
    void Field(std::string_view /*name*/, Rect& /*value*/) override {}
    void Field(std::string_view /*name*/, std::vector<std::string>& /*value*/) override {}
    void Field(std::string_view /*name*/, std::vector<float>& /*value*/) override {}
    void Field(std::string_view /*name*/, std::vector<std::int32_t>& /*value*/) override {}
    void ReferenceField(std::string_view /*name*/, Object* /*current*/,
                        const std::function<bool(Object*)>& /*assign*/) override {}
    void ReferenceListField(std::string_view /*name*/, std::vector<Object*> /*current*/,
                            const std::function<void(const std::vector<Object*>&)>& /*assign*/) override {}
};

} // namespace engine
