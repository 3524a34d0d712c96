/*
 * Passes the grid settings to a field visitor.
 */
#include "engine/ui/GridLayoutGroup.h"

#include "engine/Fields.h"

namespace engine {

void GridLayoutGroup::Fields(FieldVisitor& visitor) {
    Component::Fields(visitor);
    visitor.Field("cellSize", _cellSize);
    visitor.Field("spacing", _spacing);
    visitor.Field("constraint", _constraint);
    visitor.Field("constraintCount", _constraintCount);
    // The visitor may have written the member directly; this raises 0 or less to 1.
    SetConstraintCount(_constraintCount);
}

} // namespace engine
