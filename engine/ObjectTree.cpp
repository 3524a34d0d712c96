/*
 * Turns documents into live object trees, copies live trees and writes them back as documents,
 * handing each job to a parser, builder, copier or writer. Parse yields the shared template that
 * the building functions take, or an error and no template.
 */
#include "engine/ObjectTree.h"

#include "engine/Log.h"
#include "engine/TemplateBuilder.h"
#include "engine/TemplateNode.h"
#include "engine/TemplateParser.h"
#include "engine/TemplateWriter.h"
#include "engine/TreeCopier.h"

namespace engine {

Template::Template() = default;
// Defined here, where Node is a complete type, because destroying the unique_ptr roots needs its
// destructor.
Template::~Template() = default;

Result<std::shared_ptr<const Template>> Template::Parse(std::string_view json, std::string sourceName) {
    TemplateParser parser(sourceName);
    auto roots = parser.Parse(json);
    if (!roots) {
        return Result<std::shared_ptr<const Template>>::Fail(roots.Error());
    }
    // The constructor is private, so make_shared could not call it.
    std::shared_ptr<Template> parsed(new Template());
    parsed->_sourceName = std::move(sourceName);
    parsed->_roots = std::move(roots).Value();
    return Result<std::shared_ptr<const Template>>::Ok(std::move(parsed));
}

std::size_t Template::RootCount() const {
    return _roots.size();
}

std::string Template::RootName() const {
    return _roots.empty() ? std::string() : _roots.front()->name;
}

Status Template::CheckTypes(const TypeRegistry& types) const {
    for (const auto& root : _roots) {
        if (Status checked = TemplateBuilder::CheckTypes(*this, *root, types); !checked) {
            return checked;
        }
    }
    return Succeeded();
}

void Template::WarnOnce(const std::string& key, std::string_view message) const {
    // The insertion succeeds only for a new key, so a later message under the same key is dropped
    // even when its text differs.
    if (_warned.insert(key).second) {
        Log::Warning(message);
    }
}

Result<GameObject*> Instantiate(const Template& source, GameObject* parent) {
    if (source.RootCount() == 0) {
        return Result<GameObject*>::Fail(source.SourceName() + ": the document has no object to instantiate");
    }
    // Builds only the first root; the check above rules out an empty document, which would leave
    // no first element to return.
    auto built = TemplateBuilder(source).Build(1, parent, nullptr);
    if (!built) {
        return Result<GameObject*>::Fail(built.Error());
    }
    return Result<GameObject*>::Ok(built.Value().front());
}

Result<std::vector<GameObject*>> InstantiateRoots(const Template& source, GameObject* parent, Scene* scene) {
    return TemplateBuilder(source).Build(source.RootCount(), parent, scene);
}

GameObject* Instantiate(const GameObject& original, GameObject* parent) {
    return TreeCopier().Copy(original, parent);
}

std::string WriteTemplate(const GameObject& root) {
    return TemplateWriter().Write(root);
}

} // namespace engine
