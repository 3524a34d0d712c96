/*
 * Adds the shown texture region to the fields `Graphic` visits.
 */
#include "engine/ui/RawImage.h"

#include "engine/Fields.h"

namespace engine {

void RawImage::Fields(FieldVisitor& visitor) {
    Graphic::Fields(visitor);
    visitor.Field("uvRect", _uvRect);
}

} // namespace engine
