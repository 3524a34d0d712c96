/*
 * Gives the component empty bodies, so its per-frame update does nothing.
 */
#include "core/IncludeEverything.h"

void IncludeEverything::Include() {}

void IncludeEverything::Start() {}

void IncludeEverything::Update() {}
