/*
 * Turns the JSON values of one component entry into C++ values and stores them as the component's
 * Fields walk names each one. Plain values go through Scalar or List, which write the field only
 * after the whole conversion has succeeded and otherwise report through Mismatch. References
 * become lists of candidate objects, which the field's own assign callback accepts or refuses. A
 * single reference settles at once, while a list with candidates leaves a Trial behind that Finish
 * resolves with two more walks over the component. Find notes the names it finds, which lets
 * Finish spot document fields that were not asked for.
 */
#include "engine/FieldReader.h"

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/JsonValues.h"
#include "engine/NullFieldVisitor.h"

#include <array>
#include <optional>

namespace engine {

namespace {

using nlohmann::json;

// Converts an array of exactly N numbers. Another length, or one element that ToFloat rejects,
// gives nullopt, so a half-filled array is not returned.
template <std::size_t N> std::optional<std::array<float, N>> FloatArray(const json& value) {
    if (!value.is_array() || value.size() != N) {
        return std::nullopt;
    }
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::optional<float> number = jsonvalue::ToFloat(value[i]);
        if (!number) {
            return std::nullopt;
        }
        out[i] = *number;
    }
    return out;
}

// The contains check has to come first, because operator[] on a const json must not be given a
// missing key. A missing member and one that ToFloat rejects both give nullopt.
std::optional<float> FloatMember(const json& value, const char* key) {
    return value.contains(key) ? jsonvalue::ToFloat(value[key]) : std::nullopt;
}

/// Reads back the reference lists a `FieldReader` tried out, so each element can keep the first
/// candidate its field accepted.
class TrialReader final : public NullFieldVisitor {
public:
    explicit TrialReader(std::unordered_map<std::string, std::vector<Object*>>& lists) : _lists(lists) {}
    void ReferenceListField(std::string_view name, std::vector<Object*> current,
                            const std::function<void(const std::vector<Object*>&)>& /*assign*/) override {
        // Only names that Finish has put in the map are taken. The list arrives with null where
        // the field refused a candidate, so positions still match the list that was assigned.
        if (const auto found = _lists.find(std::string(name)); found != _lists.end()) {
            found->second = std::move(current);
        }
    }

private:
    std::unordered_map<std::string, std::vector<Object*>>& _lists;
};

/// Stores the settled reference lists.
class TrialWriter final : public NullFieldVisitor {
public:
    explicit TrialWriter(const std::unordered_map<std::string, std::vector<Object*>>& lists) : _lists(lists) {}
    void ReferenceListField(std::string_view name, std::vector<Object*> /*current*/,
                            const std::function<void(const std::vector<Object*>&)>& assign) override {
        // A list without an entry is not assigned, so lists that were not tried out keep their
        // contents.
        if (const auto found = _lists.find(std::string(name)); found != _lists.end()) {
            assign(found->second);
        }
    }

private:
    const std::unordered_map<std::string, std::vector<Object*>>& _lists;
};

} // namespace

// The JSON fields and the id table are held by reference, so both must outlive the reader, up to
// and including Finish.
FieldReader::FieldReader(const json& fields, std::string location, std::string typeName, const IdTable& ids, Warn warn)
    : _fields(fields), _location(std::move(location)), _typeName(std::move(typeName)), _ids(ids),
      _warn(std::move(warn)) {}

// Returns null when the document has no such field, and callers then leave the value alone. A
// found name is marked as seen before its value is checked, so a field of the wrong shape is not
// reported as unknown as well.
const json* FieldReader::Find(std::string_view name) {
    const std::string key(name);
    const auto found = _fields.find(key);
    if (found == _fields.end()) {
        return nullptr;
    }
    _seen.insert(key);
    return &*found;
}

// For a type "Door" with a field "speed", the key is "Door/speed" and the message starts with the
// location, followed by ".fields.speed: expected a number". The key leaves the location out, so it
// is the same for every Door.
void FieldReader::Mismatch(std::string_view name, const char* expected) {
    _warn(_typeName + "/" + std::string(name), _location + ".fields." + std::string(name) + ": expected " + expected +
                                                   " for this field of " + _typeName + "; it keeps its default");
}

// The convert function returns an optional, and an empty one means the wrong shape. The field is
// written only when there is a converted value.
template <class T, class Convert>
void FieldReader::Scalar(std::string_view name, T& value, const char* expected, Convert convert) {
    const json* found = Find(name);
    if (found == nullptr) {
        return;
    }
    if (auto converted = convert(*found)) {
        value = std::move(*converted);
    } else {
        Mismatch(name, expected);
    }
}

template <class T, class Convert>
void FieldReader::List(std::string_view name, std::vector<T>& value, const char* expected, Convert convert) {
    const json* found = Find(name);
    if (found == nullptr) {
        return;
    }
    if (!found->is_array()) {
        Mismatch(name, expected);
        return;
    }
    // Elements gather in a local list, so one bad element, as in [1, 2, "x"] for numbers, leaves
    // the field's default whole. An empty array is valid and empties the field.
    std::vector<T> list;
    list.reserve(found->size());
    for (const json& element : *found) {
        auto converted = convert(element);
        if (!converted) {
            Mismatch(name, expected);
            return;
        }
        list.push_back(std::move(*converted));
    }
    value = std::move(list);
}

void FieldReader::Field(std::string_view name, bool& value) {
    // Only a JSON boolean counts; the number 1 or the string "true" is a mismatch.
    Scalar(name, value, "true or false",
           [](const json& v) { return v.is_boolean() ? std::optional<bool>(v.get<bool>()) : std::nullopt; });
}

// Enumerations arrive here too, since FieldVisitor passes them on as 32-bit integers.
void FieldReader::Field(std::string_view name, std::int32_t& value) {
    Scalar(name, value, "a 32-bit integer", jsonvalue::ToInt32);
}

void FieldReader::Field(std::string_view name, std::int64_t& value) {
    Scalar(name, value, "a 64-bit integer", jsonvalue::ToInt64);
}

void FieldReader::Field(std::string_view name, float& value) {
    Scalar(name, value, "a number", jsonvalue::ToFloat);
}

void FieldReader::Field(std::string_view name, double& value) {
    Scalar(name, value, "a number", jsonvalue::ToDouble);
}

void FieldReader::Field(std::string_view name, std::string& value) {
    Scalar(name, value, "a string", [](const json& v) {
        return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
    });
}

void FieldReader::Field(std::string_view name, Vector2& value) {
    Scalar(name, value, "[x, y]", [](const json& v) -> std::optional<Vector2> {
        const auto parts = FloatArray<2>(v);
        return parts ? std::optional<Vector2>(Vector2{(*parts)[0], (*parts)[1]}) : std::nullopt;
    });
}

void FieldReader::Field(std::string_view name, Vector3& value) {
    Scalar(name, value, "[x, y, z]", [](const json& v) -> std::optional<Vector3> {
        const auto parts = FloatArray<3>(v);
        return parts ? std::optional<Vector3>(Vector3{(*parts)[0], (*parts)[1], (*parts)[2]}) : std::nullopt;
    });
}

void FieldReader::Field(std::string_view name, Color& value) {
    Scalar(name, value, "a colour [r, g, b, a] or {\"r\", \"g\", \"b\", \"a\"}",
           [](const json& v) -> std::optional<Color> {
               if (v.is_object()) {
                   const auto r = FloatMember(v, "r");
                   const auto g = FloatMember(v, "g");
                   const auto b = FloatMember(v, "b");
                   // Alpha may be left out and is then 1, but an alpha that is present and fails
                   // to convert fails the whole colour.
                   const auto a = v.contains("a") ? FloatMember(v, "a") : std::optional<float>(1.0F);
                   if (r && g && b && a) {
                       return Color{*r, *g, *b, *a};
                   }
                   return std::nullopt;
               }
               if (const auto rgba = FloatArray<4>(v)) {
                   return Color{(*rgba)[0], (*rgba)[1], (*rgba)[2], (*rgba)[3]};
               }
               // Three numbers make an opaque colour: [1, 0, 0] fails the length check for four,
               // passes this one and becomes 1, 0, 0, 1.
               if (const auto rgb = FloatArray<3>(v)) {
                   return Color{(*rgb)[0], (*rgb)[1], (*rgb)[2], 1.0F};
               }
               return std::nullopt;
           });
}

void FieldReader::Field(std::string_view name, Rect& value) {
    Scalar(name, value, "a rectangle {\"x\", \"y\", \"width\", \"height\"} or [x, y, width, height]",
           [](const json& v) -> std::optional<Rect> {
               // Unlike a colour, a rectangle has no optional part: all four members must convert.
               if (v.is_object()) {
                   const auto x = FloatMember(v, "x");
                   const auto y = FloatMember(v, "y");
                   const auto width = FloatMember(v, "width");
                   const auto height = FloatMember(v, "height");
                   if (x && y && width && height) {
                       return Rect{*x, *y, *width, *height};
                   }
                   return std::nullopt;
               }
               if (const auto parts = FloatArray<4>(v)) {
                   return Rect{(*parts)[0], (*parts)[1], (*parts)[2], (*parts)[3]};
               }
               return std::nullopt;
           });
}

void FieldReader::Field(std::string_view name, std::vector<std::string>& value) {
    List(name, value, "an array of strings",
         [](const json& v) { return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt; });
}

void FieldReader::Field(std::string_view name, std::vector<float>& value) {
    List(name, value, "an array of numbers", jsonvalue::ToFloat);
}

void FieldReader::Field(std::string_view name, std::vector<std::int32_t>& value) {
    List(name, value, "an array of 32-bit integers", jsonvalue::ToInt32);
}

// Lists the objects a reference may stand for, in the order they are to be tried. If an object O
// has the components A, C, B, a reference to C gives C, O, A, B, and one to O gives O, A, C, B. An
// unknown id, or one whose entry is null, gives an empty list. The "ref" member is read here
// without a check, so callers test with IsReference first.
std::vector<Object*> FieldReader::Candidates(const json& reference) const {
    const auto found = _ids.find(reference["ref"].get<std::string>());
    if (found == _ids.end() || found->second == nullptr) {
        return {};
    }
    Object* target = found->second;
    std::vector<Object*> candidates{target};
    GameObject* owner = dynamic_cast<GameObject*>(target);
    if (auto* component = dynamic_cast<Component*>(target)) {
        owner = component->GetGameObject();
        candidates.push_back(owner);
    }
    if (owner != nullptr) {
        for (std::size_t i = 0; i < owner->ComponentCount(); ++i) {
            // The target already leads the list, so it is skipped here and not tried twice.
            if (Component* sibling = owner->ComponentAt(i); sibling != target) {
                candidates.push_back(sibling);
            }
        }
    }
    return candidates;
}

void FieldReader::ReferenceField(std::string_view name, Object* /*current*/,
                                 const std::function<bool(Object*)>& assign) {
    const json* found = Find(name);
    if (found == nullptr) {
        return;
    }
    // An explicit null empties the field, whereas a field missing from the document keeps its
    // value.
    if (found->is_null()) {
        assign(nullptr);
        return;
    }
    if (!jsonvalue::IsReference(*found)) {
        Mismatch(name, "a reference {\"ref\": id} or null");
        return;
    }
    const std::vector<Object*> candidates = Candidates(*found);
    // The type check happens inside assign, since only the field knows what it can hold. An
    // accepted candidate is already stored when assign returns true, so the loop must stop there
    // or a later one would replace it.
    for (Object* candidate : candidates) {
        if (assign(candidate)) {
            return;
        }
    }
    // Reached when there were no candidates or all were refused. In the first case nothing has
    // been assigned yet, so this call is what empties the field.
    assign(nullptr);
    const std::string id = (*found)["ref"].get<std::string>();
    const std::string why = candidates.empty() ? "\"" + id + "\" is not part of what was built"
                                               : "\"" + id + "\" has nothing of the type this field holds";
    _warn(_typeName + "/" + std::string(name),
          _location + ".fields." + std::string(name) + ": " + why + "; the field of " + _typeName + " stays empty");
}

void FieldReader::ReferenceListField(std::string_view name, std::vector<Object*> /*current*/,
                                     const std::function<void(const std::vector<Object*>&)>& assign) {
    const json* found = Find(name);
    if (found == nullptr) {
        return;
    }
    if (!found->is_array()) {
        Mismatch(name, "an array of references {\"ref\": id} or null");
        return;
    }
    std::vector<Object*> targets;
    Trial trial{std::string(name), {}, {}};
    // Nothing is assigned until each element has passed the shape check, so one bad element leaves
    // the whole list as it was. The candidates of all elements are laid end to end in targets: an
    // element with three candidates, a null and an element with two give group sizes 3, 0, 2 and
    // five targets.
    for (const json& element : *found) {
        if (!element.is_null() && !jsonvalue::IsReference(element)) {
            Mismatch(name, "an array of references {\"ref\": id} or null");
            return;
        }
        const std::vector<Object*> candidates = element.is_null() ? std::vector<Object*>{} : Candidates(element);
        trial.groupSizes.push_back(candidates.size());
        trial.referenced.push_back(!element.is_null());
        targets.insert(targets.end(), candidates.begin(), candidates.end());
    }
    // Without a single candidate there is nothing to try out, so the field gets its final list at
    // once, with one empty entry per element. An empty array also ends here and clears the field.
    if (targets.empty()) {
        assign(std::vector<Object*>(trial.groupSizes.size(), nullptr));
        return;
    }
    // The list's element type is only known to the component: every candidate goes in once, and
    // `Finish` reads back which ones the field kept.
    assign(targets);
    // Until Finish has run, the field holds an entry per candidate rather than per document
    // element.
    _trials.push_back(std::move(trial));
}

// Needs the same component whose Fields has just run with this reader, because _seen and _trials
// are filled by that walk.
void FieldReader::Finish(Component& component) {
    if (_fields.is_object()) {
        for (const auto& [name, value] : _fields.items()) {
            if (!_seen.contains(name)) {
                _warn(_typeName + "/" + name + "/unknown",
                      _location + ".fields." + name + ": " + _typeName + " has no such field; it is ignored");
            }
        }
    }
    if (_trials.empty()) {
        return;
    }
    std::unordered_map<std::string, std::vector<Object*>> lists;
    for (const Trial& trial : _trials) {
        // Indexing creates an empty entry, without which TrialReader would pass this list over.
        lists[trial.name];
    }
    TrialReader reader(lists);
    component.Fields(reader);
    for (const Trial& trial : _trials) {
        const std::vector<Object*>& kept = lists[trial.name];
        std::vector<Object*> settled;
        // Start of the current element's run within kept. With group sizes 3, 0, 2 and kept
        // holding null, X, Y, null, Z, the runs start at 0, 3 and 3, and the settled list is X,
        // null, Z.
        std::size_t at = 0;
        bool emptied = false;
        for (std::size_t element = 0; element < trial.groupSizes.size(); ++element) {
            const std::size_t size = trial.groupSizes[element];
            Object* chosen = nullptr;
            // The second bound covers a list that reads back shorter than it was assigned, or not
            // at all; elements past its end stay empty.
            for (std::size_t i = at; i < at + size && i < kept.size(); ++i) {
                if (kept[i] != nullptr) {
                    chosen = kept[i];
                    break;
                }
            }
            // A null element in the document is meant to be empty and does not count; only a
            // reference that ended up without an object does. The flag is kept for the whole list,
            // so it gives one warning however many elements are affected.
            emptied = emptied || (chosen == nullptr && trial.referenced[element]);
            settled.push_back(chosen);
            at += size;
        }
        // Replaced only after all runs are read, since kept refers to this same map entry.
        lists[trial.name] = std::move(settled);
        if (emptied) {
            _warn(_typeName + "/" + trial.name, _location + ".fields." + trial.name +
                                                    ": an element has nothing of the type this list of " + _typeName +
                                                    " holds; it stays empty");
        }
    }
    // This last walk stores the settled lists, which brings each field back to one entry per
    // document element, in document order.
    TrialWriter writer(lists);
    component.Fields(writer);
}

} // namespace engine
