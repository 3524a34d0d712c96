#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

enum class GridConstraint {
    /// As many columns as fit the rectangle.
    Flexible,
    FixedColumnCount,
    FixedRowCount,
};

/// Lays its children out on a grid of equal cells (applied by a front end's layout pass).
class GridLayoutGroup : public Component {
public:
    /// In canvas units.
    Vector2 CellSize() const { return _cellSize; }
    void SetCellSize(Vector2 size) { _cellSize = size; }
    /// Gap between neighbouring cells, in canvas units.
    Vector2 Spacing() const { return _spacing; }
    void SetSpacing(Vector2 spacing) { _spacing = spacing; }
    GridConstraint Constraint() const { return _constraint; }
    void SetConstraint(GridConstraint constraint) { _constraint = constraint; }
    /// Columns or rows of a fixed constraint; at least 1.
    std::int32_t ConstraintCount() const { return _constraintCount; }
    void SetConstraintCount(std::int32_t count) { _constraintCount = count > 1 ? count : 1; }

    void Fields(FieldVisitor& visitor) override;

private:
    Vector2 _cellSize{100, 100};
    Vector2 _spacing;
    GridConstraint _constraint = GridConstraint::Flexible;
    std::int32_t _constraintCount = 2;
};

} // namespace engine
