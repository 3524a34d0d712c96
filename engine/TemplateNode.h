#pragma once

#include "engine/Math.h"
#include "engine/ObjectTree.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace engine {

/// One object of a parsed object-tree document, validated: every member has the right shape and every
/// reference names an id of the document. Private to the engine (the JSON library is not exported).
struct Template::Node {
    struct ComponentEntry {
        std::string path; ///< where it sits in the document, for messages: "objects[0].components[1]"
        std::string type;
        std::string id;
        bool enabled = true;
        nlohmann::json fields = nlohmann::json::object();
    };

    std::string path; ///< "objects[0].children[2]"
    std::string name = "GameObject";
    std::string id;
    bool active = true;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale = Vector3::One();
    std::vector<ComponentEntry> components;
    std::vector<std::unique_ptr<Node>> children;
};

} // namespace engine
