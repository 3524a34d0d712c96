#pragma once

#include <cstdint>
#include <string>

#include "engine/Component.h"

namespace engine {

/// Base of the components that draw in the scene. Drawn while active and enabled. Renderers are sorted
/// by sorting layer (in the project's layer order), then by sorting order, higher on top.
class Renderer : public Component {
public:
    std::int32_t SortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(std::int32_t order) { _sortingOrder = order; }
    const std::string& SortingLayerName() const { return _sortingLayerName; }
    void SetSortingLayerName(std::string name) { _sortingLayerName = std::move(name); }

    void Fields(FieldVisitor& visitor) override;

private:
    std::int32_t _sortingOrder = 0;
    std::string _sortingLayerName = "Default";
};

} // namespace engine
