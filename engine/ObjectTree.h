#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/Result.h"

namespace engine {

class GameObject;
class Scene;
class TypeRegistry;

/// A parsed, validated object-tree document: a template (one root) or the content of a scene (any
/// number of roots). Immutable and shareable; instantiating it never changes it. The format is
/// documented in docs/object-tree-format.md.
class Template {
public:
    /// Parses and validates the document; the error names `sourceName` and the offending member.
    static Result<std::shared_ptr<const Template>> Parse(std::string_view json, std::string sourceName);
    ~Template();

    const std::string& SourceName() const { return _sourceName; }
    std::size_t RootCount() const;
    /// The name of the first root object (the template's name as instances get it); empty when none.
    std::string RootName() const;
    /// Fails naming the first component type of the document that `types` does not know.
    Status CheckTypes(const TypeRegistry& types) const;

    struct Node;

private:
    Template();
    friend class TemplateBuilder;
    /// Logs a warning about the document once per `key` for the life of the template, so a scene
    /// with a hundred copies of a component does not repeat the same complaint a hundred times.
    void WarnOnce(const std::string& key, std::string_view message) const;

    std::string _sourceName;
    std::vector<std::unique_ptr<Node>> _roots;
    mutable std::unordered_set<std::string> _warned;
};

/// Builds the first root of `source` (with its subtree) as the last child of `parent`, or as a root of
/// the active scene when `parent` is null. The whole tree is created and every field set, references
/// inside the tree resolved, before any component wakes; then Awake/OnEnable run in tree order. Fails,
/// creating nothing, when the document names a component type the registry does not know.
Result<GameObject*> Instantiate(const Template& source, GameObject* parent = nullptr);

/// Builds every root of `source` into `scene` (scene loading), or under `parent` when given.
Result<std::vector<GameObject*>> InstantiateRoots(const Template& source, GameObject* parent, Scene* scene);

/// Deep copy of a live object tree with its components and their fields (see `FieldVisitor`).
/// References to objects inside the copied tree are remapped to their copies; references to objects
/// outside it are kept. The copy is named like the original plus "(Clone)", placed under `parent`
/// (or at the root of the original's scene) with the original's local placement. Components whose
/// type is not registered are skipped with a warning.
GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr);

/// Writes a live object tree as an object-tree document (one root).
std::string WriteTemplate(const GameObject& root);

} // namespace engine
