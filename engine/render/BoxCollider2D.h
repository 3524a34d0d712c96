#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

/// A box for 2D hit tests, centred on its object's position plus `Offset`, in the object's local units.
class BoxCollider2D : public Component {
public:
    Vector2 Size() const { return _size; }
    void SetSize(Vector2 size) { _size = size; }
    Vector2 Offset() const { return _offset; }
    void SetOffset(Vector2 offset) { _offset = offset; }

    void Fields(FieldVisitor& visitor) override;

private:
    Vector2 _size{1, 1};
    Vector2 _offset;
};

} // namespace engine
