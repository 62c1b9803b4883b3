#pragma once

#include "engine/VellumEngine.h"

#include <cstddef>
#include <string>

// The engine library (libvellumengine.so, with poppler, the palette search and LibreOffice
// behind it), loaded only when the tool converts a document alone: through an engine
// service the tool needs none of it, and neither loads nor starts it.
namespace EngineLibrary {

// Why the engine could not be loaded: one line.
struct Failure {
    std::string cause;
};

// Loads the engine from the folder this program itself was started from (never from
// anywhere else: the staged copy beside the tool), once, and hands it what the tool has set
// up for pages: their permission bits and where the staging folder being written is noted
// (see DocumentPages). Throws Failure.
const vellumengine::ToolCalls& load(char* stagingNote, std::size_t size);

// The engine once loaded, otherwise nullptr. Safe from any thread.
const vellumengine::ToolCalls* loaded();

} // namespace EngineLibrary
