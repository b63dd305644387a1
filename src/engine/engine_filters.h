// Start-up registration of the engine's stages as defaults of every filter
// configuration, and of the deadlock expression for the property compiler.
#pragma once

// Registers "new-transition-filter", "new-successor-filter", "delay-filter"
// and the normalisation filters, and installs the deadlock factory. Safe to
// call more than once; call it before building a configuration.
void registerEngineFilters();
