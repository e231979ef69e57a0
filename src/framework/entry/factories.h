#pragma once
// The table the export hands to the host: one entry a top-level script object, in this order.

#include "dorodaz/jsapi.h"

#include <span>

struct FactoryEntry
{
    const char* key; // the bare object name; script sees "ZuvEvazedazo." + key
    JsApiObjFactory factory;
};

std::span<const FactoryEntry> objectFactories();
