#pragma once

#include <map>
#include <string>

#include "core/Notify.h"

/// Settings and event properties handed to SDK adapters: text keys to text values, walked in key order.
using SDKInfo = std::map<std::string, std::string>;

/// Event properties whose values are untyped (the shell passes texts and real numbers).
using SDKEventInfo = std::map<std::string, PayloadValue>;
